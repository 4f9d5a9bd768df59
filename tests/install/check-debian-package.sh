#!/usr/bin/env bash
# check-debian-package.sh BUILD_DIR WORK_DIR - makes the Debian package of a built tree (`cpack -G DEB`)
# and checks it as dpkg and a user see it: its control fields and dependencies (dpkg-deb -I), its file
# list (dpkg-deb -c), its unpacked contents (dpkg -x: launchers naming /usr, programs that find
# libmacplatform in the package without LD_LIBRARY_PATH, every ELF file stripped with RPATHs that stay
# inside the package, one libmacplatform), lintian without errors, and, run as root, an
# install into a scratch root (dpkg --root) whose removal takes every file and leaves a user's
# preferences.
set -uo pipefail
build=$(cd "$1" && pwd)
work=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
if ! cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" > "$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack -G DEB"
    exit 1
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$work/out/keyvane_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work/out"; echo "FAIL: no $deb"; exit 1; }
echo "made $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

# --- Control fields: the libraries the programs link (dpkg-shlibdeps), the programs the plug-ins start.
dpkg-deb -I "$deb" > "$work/info.txt" || fail "dpkg-deb -I"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = keyvane ] || fail "package name: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version: $(field Version)"
depends=$(field Depends)
for library in libc6 libstdc++6 libglib2.0-0 libgtk-3-0 libplist3 libx11-6; do
    grep -qE "(^|, )${library//+/\\+}( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
grep -q xdg-utils <<<"$(field Recommends)" || fail "Recommends lacks xdg-utils: $(field Recommends)"
for control in conffiles prerm shlibs; do
    grep -qE "^ +[0-9]+ bytes, +[0-9]+ lines +\*? *$control( |$)" "$work/info.txt" || fail "no $control in the control area"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles 2>/dev/null | grep -qx /etc/xdg/autostart/org.macplatform.login-items.desktop \
    || fail "the autostart entry is not a conffile"

# --- The file list.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$work/files.txt"
app=/usr/lib/keyvane/Keyvane.app
agent_bundle=$app/Contents/MacOS/KeyvaneAgent32.app
# Plug-ins are code: the system's Contextual Menu Items folder is in the architecture's library folder.
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
plugins=/usr/lib/${triplet:+$triplet/}contextual-menu-items
quillpick=$app/Contents/Resources/InstallQLPK.pkg/Contents/Payload/Quillpick/Quillpick.bundle/Contents/MacOS
for file in /usr/bin/keyvane /usr/bin/keyvane-menu \
            "$app/Contents/Info.plist" "$app/Contents/MacOS/Keyvane" "$app/Contents/MacOS/keyvane-stop" \
            "$agent_bundle/Contents/MacOS/KeyvaneAgent" "$agent_bundle/Contents/MacOS/keyvane-menu" \
            /usr/lib/libmacplatform.so.1 /usr/lib/macplatform/macplatform-login-items /usr/lib/macplatform/macplatform-installer \
            "$plugins/FileActions.plugin/Contents/MacOS/FileActions" "$plugins/FileActions.plugin/Contents/Info.plist" \
            "$plugins/TextActions.plugin/Contents/MacOS/TextActions" "$plugins/TextActions.plugin/Contents/Info.plist" \
            "$plugins/FileManagerActions.plugin/Contents/MacOS/FileManagerActions" \
            "$plugins/TextScripts.plugin/Contents/MacOS/TextScripts" "$quillpick/libquillpick.so" "$quillpick/libmacplatform.so.1" \
            /etc/xdg/autostart/org.macplatform.login-items.desktop /usr/share/applications/keyvane.desktop \
            /usr/share/lintian/overrides/keyvane; do
    grep -qxF "$file" "$work/files.txt" || fail "not in the package: $file"
done
# Outside /usr and /etc, the hand install's uninstaller and the Thunar and Dolphin plug-ins have no place here.
grep -vE '^/(usr|etc)(/|$)' "$work/files.txt" | grep -vx / > "$work/stray.txt"
grep -E '/usr/local/|/share/keyvane/(uninstall\.sh|install_manifest\.txt)|thunarx|keyvane-dolphin|/usr/share/contextual-menu-items' \
    "$work/files.txt" >> "$work/stray.txt"
[ -s "$work/stray.txt" ] && fail "files that do not belong in the package: $(head -5 "$work/stray.txt")"

# --- The unpacked contents.
root="$work/root"
dpkg -x "$deb" "$root" || fail "dpkg -x"
grep -qx 'Exec="/usr/bin/keyvane"' "$root/usr/share/applications/keyvane.desktop" \
    || fail "the launcher's Exec line: $(grep ^Exec "$root/usr/share/applications/keyvane.desktop")"
grep -qx 'Exec="/usr/lib/macplatform/macplatform-login-items"' "$root/etc/xdg/autostart/org.macplatform.login-items.desktop" \
    || fail "the autostart entry's Exec line: $(grep ^Exec "$root/etc/xdg/autostart/org.macplatform.login-items.desktop")"
[ "$(readlink -f "$root/usr/bin/keyvane")" = "$root$app/Contents/MacOS/Keyvane" ] || fail "/usr/bin/keyvane leads elsewhere"
for elf in "$app/Contents/MacOS/Keyvane" "$agent_bundle/Contents/MacOS/KeyvaneAgent" "$agent_bundle/Contents/MacOS/keyvane-menu" \
           "$plugins/FileActions.plugin/Contents/MacOS/FileActions" "$plugins/TextActions.plugin/Contents/MacOS/TextActions" \
           "$plugins/FileManagerActions.plugin/Contents/MacOS/FileManagerActions" \
           "$plugins/TextScripts.plugin/Contents/MacOS/TextScripts" /usr/lib/macplatform/macplatform-installer; do
    libraries=$(env -u LD_LIBRARY_PATH ldd "$root$elf" 2>&1)
    grep -q "not found" <<<"$libraries" && fail "$elf misses libraries: $(grep 'not found' <<<"$libraries")"
    resolved=$(awk '/libmacplatform/ {print $3}' <<<"$libraries")
    [ "$(readlink -f "$resolved")" = "$(readlink -f "$root/usr/lib/libmacplatform.so.1")" ] \
        || fail "$elf loads libmacplatform from ${resolved:-nowhere}, not from the package"
done
# Every ELF file: stripped, RPATHs that stay inside the package, one libmacplatform (the helper's payload
# links to it by its full path, since the payload is copied into the home).
elf_faults=$(bash "$(dirname "$0")/check-installed-elf.sh" "$root" "$build" stripped) || fail "the package's ELF files: $elf_faults"
# The Nautilus extension and the PCManFM module, where the build has them, in the folders their file
# managers read: no GTK 3 in a GTK 4 or a GTK 2 process.
# check_gtk_free_module NAME BUILT-MODULE PACKAGED-PATH ENTRY...
check_gtk_free_module() {
    local name=$1 built=$2 packaged=$3
    shift 3
    [ -f "$build/$built" ] || return 0
    if grep -qxF "$packaged" "$work/files.txt"; then
        module_faults=$(bash "$(dirname "$0")/check-gtk-free-module.sh" "$root$packaged" "$@") \
            || fail "the package's $name module: $module_faults"
    else
        fail "not in the package: $packaged"
    fi
}
check_gtk_free_module Nautilus filemanagers/nautilus/keyvane-nautilus.so \
    "/usr/lib/${triplet:+$triplet/}nautilus/extensions-4/keyvane-nautilus.so" \
    nautilus_module_initialize nautilus_module_list_types nautilus_module_shutdown
check_gtk_free_module PCManFM filemanagers/pcmanfm/keyvane-pcmanfm.so \
    "/usr/lib/${triplet:+$triplet/}pcmanfm/keyvane-pcmanfm.so" \
    module_tab_page_status_version module_name fm_module_init_tab_page_status
# The Nemo extension, where the build has it, in Nemo's folder, exporting Nemo's entry points only; the
# package depends on the extension library it links.
if [ -f "$build/filemanagers/nemo/keyvane-nemo.so" ]; then
    packaged="/usr/lib/${triplet:+$triplet/}nemo/extensions-3.0/keyvane-nemo.so"
    if grep -qxF "$packaged" "$work/files.txt"; then
        module_faults=$(bash "$(dirname "$0")/check-module-exports.sh" "$root$packaged" \
            nemo_module_initialize nemo_module_list_types nemo_module_shutdown) \
            || fail "the package's Nemo extension: $module_faults"
    else
        fail "not in the package: $packaged"
    fi
    grep -qE "(^|, )libnemo-extension1( |,|$)" <<<"$depends" || fail "Depends lacks libnemo-extension1: $depends"
fi
[ "$(readlink "$root$quillpick/libmacplatform.so.1")" = /usr/lib/libmacplatform.so.1 ] \
    || fail "the helper's libmacplatform is not a link to /usr/lib/libmacplatform.so.1: $(ls -l "$root$quillpick")"

# --- lintian: no errors (the overrides, with their reasons, are in packaging/debian/lintian-overrides).
if command -v lintian > /dev/null; then
    lintian --fail-on error --tag-display-limit 0 "$deb" > "$work/lintian.txt" 2>&1 \
        || fail "lintian: $(grep -E '^E:' "$work/lintian.txt" || cat "$work/lintian.txt")"
    grep -c '^W:' "$work/lintian.txt" | xargs -I{} echo "lintian: {} warning(s), see $work/lintian.txt"
else
    fail "lintian is not installed (scripts/install-deps.sh installs it)"
fi

# --- Installed and removed by dpkg in a scratch root; a user's preferences there outlive the removal.
if [ "$(id -u)" = 0 ]; then
    dpkg_root="$work/dpkg-root"
    mkdir -p "$dpkg_root/var/lib/dpkg/updates" "$dpkg_root/var/lib/dpkg/info" "$dpkg_root/home/user/.config/preferences"
    touch "$dpkg_root/var/lib/dpkg/status" "$dpkg_root/var/lib/dpkg/available"
    preferences="$dpkg_root/home/user/.config/preferences/org.keyvane.Keyvane.plist"
    echo '<plist version="1.0"><dict><key>Kept</key><true/></dict></plist>' > "$preferences"
    cp "$preferences" "$work/preferences-before"
    # Its dependencies are not in the scratch database; the maintainer scripts run outside a chroot
    # (the scratch root holds no shell).
    scratch_dpkg() { dpkg --root="$dpkg_root" --log=/dev/null --force-depends --force-script-chrootless "$@"; }
    if scratch_dpkg -i "$deb" > "$work/dpkg-install.log" 2>&1; then
        dpkg-query --admindir="$dpkg_root/var/lib/dpkg" -W -f='${Status}' keyvane | grep -q "install ok installed" \
            || fail "dpkg --root did not record the package as installed"
        [ -x "$dpkg_root$agent_bundle/Contents/MacOS/KeyvaneAgent" ] || fail "dpkg --root did not install the agent"
        # Removed, it keeps only its configuration file (the autostart entry); purged, nothing.
        scratch_dpkg -r keyvane > "$work/dpkg-remove.log" 2>&1 || fail "dpkg -r: $(cat "$work/dpkg-remove.log")"
        left=$(cd "$dpkg_root" && find usr etc ! -type d 2>/dev/null)
        [ "$left" = etc/xdg/autostart/org.macplatform.login-items.desktop ] || fail "left after dpkg -r: $left"
        scratch_dpkg -P keyvane > "$work/dpkg-purge.log" 2>&1 || fail "dpkg -P: $(cat "$work/dpkg-purge.log")"
        left=$(cd "$dpkg_root" && find usr etc ! -type d 2>/dev/null)
        [ -z "$left" ] || fail "left after dpkg -P: $left"
        cmp -s "$preferences" "$work/preferences-before" || fail "the removal changed the user's preferences"
    else
        fail "dpkg --root -i: $(cat "$work/dpkg-install.log")"
    fi
else
    echo "not root: the install with dpkg --root is left out"
fi

if ((failures)); then
    echo "$failures check(s) failed; logs in $work"
    exit 1
fi
echo "the Debian package is sound: $deb"
