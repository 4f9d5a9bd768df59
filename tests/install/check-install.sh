#!/usr/bin/env bash
# check-install.sh BUILD_DIR WORK_DIR - installs the build tree as a user does (prefix ~/.local of a
# scratch home) and checks the result: the layout, the session's autostart entry where the session
# reads it, programs that find their libraries without LD_LIBRARY_PATH, the example plug-ins loaded by
# the installed agent, the configuration application started through its link, and the uninstaller:
# run while both programs run, it quits them first and leaves nothing of the install behind but the
# user's preferences. A staged install for /usr/local puts the autostart entry into /etc/xdg/autostart.
set -uo pipefail
build=$(cd "$1" && pwd)
work=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_file() { [ -f "$1" ] || fail "missing $1"; }

rm -rf "$work"
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
work=$(cd "$work" && pwd)
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME LD_LIBRARY_PATH DESTDIR
prefix="$HOME/.local"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
libdir=${libdir:-lib}

# The user's preferences, there before the install, must outlive the uninstall.
preferences="$HOME/.config/preferences/org.keyvane.Keyvane.plist"
mkdir -p "$(dirname "$preferences")"
cat > "$preferences" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>InstallTestMarker</key><string>kept</string>
</dict>
</plist>
PLIST

if ! cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi
# Copied at once: other tests install the same build tree and rewrite its manifest.
cp "$build/install_manifest.txt" "$work/manifest.txt"

# --- Layout
app="$prefix/$libdir/keyvane/Keyvane.app"
agent_bundle="$app/Contents/MacOS/KeyvaneAgent32.app"
agent="$agent_bundle/Contents/MacOS/KeyvaneAgent"
plugins="$prefix/share/contextual-menu-items"
for file in "$app/Contents/Info.plist" "$app/Contents/MacOS/Keyvane" "$app/Contents/Resources/MainWindow.ui" \
            "$app/Contents/Resources/InstallQLPK.pkg/Contents/PackageInfo.plist" \
            "$app/Contents/Resources/RemoveQLPK.mpkg/Contents/PackageInfo.plist" \
            "$agent_bundle/Contents/Info.plist" "$agent" "$agent_bundle/Contents/MacOS/keyvane-menu" \
            "$agent_bundle/Contents/Resources/File Manager Actions/install-file-manager-actions.sh" \
            "$prefix/$libdir/libmacplatform.so.1" "$prefix/$libdir/macplatform/macplatform-installer" \
            "$prefix/$libdir/pkgconfig/contextual-menu-plugin.pc" \
            "$plugins/FileActions.plugin/Contents/Info.plist" "$plugins/FileActions.plugin/Contents/MacOS/FileActions" \
            "$plugins/TextActions.plugin/Contents/Info.plist" "$plugins/TextActions.plugin/Contents/MacOS/TextActions" \
            "$plugins/FileManagerActions.plugin/Contents/Info.plist" \
            "$plugins/FileManagerActions.plugin/Contents/MacOS/FileManagerActions" \
            "$plugins/TextScripts.plugin/Contents/Info.plist" "$plugins/TextScripts.plugin/Contents/MacOS/TextScripts" \
            "$prefix/share/applications/keyvane.desktop"; do
    expect_file "$file"
done
[ -n "$(ls -A "$agent_bundle/Contents/Resources/Bezel Images" 2>/dev/null)" ] || fail "the agent's bezel pictures are missing"
[ -x "$plugins/TextScripts.plugin/Contents/Resources/examples/Sort Lines.clipboard" ] \
    || fail "the example text scripts are missing or not executable"
for link in keyvane:"$app/Contents/MacOS/Keyvane" keyvane-menu:"$agent_bundle/Contents/MacOS/keyvane-menu"; do
    name=${link%%:*} program=${link#*:}
    [ -L "$prefix/bin/$name" ] || fail "$prefix/bin/$name is not a link"
    [ "$(readlink -f "$prefix/bin/$name")" = "$(readlink -f "$program")" ] || fail "$prefix/bin/$name does not lead to $program"
done
grep -qx "Exec=\"$prefix/bin/keyvane\"" "$prefix/share/applications/keyvane.desktop" \
    || fail "the launcher's Exec line is not the installed program: $(grep ^Exec "$prefix/share/applications/keyvane.desktop")"
# The session's entry for the login-items launcher lies where a session reads it (the user's own
# autostart folder for a prefix in the home) and names the launcher under the prefix given to the
# install, not the configured one.
autostart="$HOME/.config/autostart/org.macplatform.login-items.desktop"
grep -qxF "$autostart" "$work/manifest.txt" || fail "the install did not list $autostart: $(grep autostart "$work/manifest.txt")"
grep -qx "Exec=\"$prefix/$libdir/macplatform/macplatform-login-items\"" "$autostart" 2>/dev/null \
    || fail "the autostart entry does not name the installed launcher: $(grep ^Exec "$autostart" 2>&1)"
while IFS= read -r file; do
    case $file in "$HOME"/*) ;; *) fail "installed outside the home: $file" ;; esac
done < "$work/manifest.txt"
# The copy kept in the prefix lists the same files, so it can uninstall once the build's is gone.
kept_manifest="$prefix/share/keyvane/install_manifest.txt"
expect_file "$kept_manifest"
diff <(sort -u "$work/manifest.txt") <(sort -u "$kept_manifest") > "$work/manifest.diff" 2>&1 \
    || fail "the manifest kept in the prefix differs from the build's: $(cat "$work/manifest.diff")"

# The file managers' actions, for this user.
nautilus_script="$HOME/.local/share/nautilus/scripts/Keyvane Menu"
expect_file "$nautilus_script"
grep -q "^KEYVANE_MENU='$agent_bundle/Contents/MacOS/keyvane-menu'" "$nautilus_script" 2>/dev/null \
    || fail "the Nautilus script does not call the installed keyvane-menu"
grep -q "org.keyvane.keyvane-menu" "$HOME/.config/Thunar/uca.xml" 2>/dev/null || fail "no Thunar action"

# --- Libraries: found in the prefix through the RPATH, none left pointing into the build tree.
for elf in "$app/Contents/MacOS/Keyvane" "$agent" "$agent_bundle/Contents/MacOS/keyvane-menu" \
           "$plugins/FileActions.plugin/Contents/MacOS/FileActions" "$plugins/TextActions.plugin/Contents/MacOS/TextActions" \
           "$plugins/FileManagerActions.plugin/Contents/MacOS/FileManagerActions" \
           "$plugins/TextScripts.plugin/Contents/MacOS/TextScripts" "$prefix/$libdir/macplatform/macplatform-installer"; do
    [ -f "$elf" ] || continue
    libraries=$(ldd "$elf" 2>&1)
    if grep -q "not found" <<<"$libraries"; then fail "$elf misses libraries: $(grep 'not found' <<<"$libraries")"; fi
    resolved=$(awk '/libmacplatform/ {print $3}' <<<"$libraries")
    [ "$(readlink -f "$resolved")" = "$(readlink -f "$prefix/$libdir/libmacplatform.so.1")" ] \
        || fail "$elf loads libmacplatform from ${resolved:-nowhere}, not from the prefix"
    if readelf -d "$elf" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then fail "$elf keeps an RPATH into the build tree"; fi
done
# Every installed ELF file, the text-selection helper's module among them: RPATHs that stay inside the
# prefix, and one libmacplatform.
elf_faults=$(bash "$(dirname "$0")/check-installed-elf.sh" "$prefix" "$build") || fail "installed ELF files: $elf_faults"
# The Nautilus extension and the PCManFM module (built where their development files are): no GTK 3 in
# a GTK 4 or a GTK 2 process. check_gtk_free_module NAME BUILT-MODULE CACHE-VARIABLE ENTRY...
check_gtk_free_module() {
    local name=$1 built=$2 variable=$3 module
    module=$(basename "$built")
    shift 3
    [ -f "$build/$built" ] || return 0
    local folder
    folder=$(sed -n "s/^$variable:STRING=//p" "$build/CMakeCache.txt")
    [ "${folder#/}" = "$folder" ] && folder="$prefix/$folder"
    grep -qxF "$folder/$module" "$work/manifest.txt" || fail "the $name module is not installed in $folder"
    module_faults=$(bash "$(dirname "$0")/check-gtk-free-module.sh" "$folder/$module" "$@") \
        || fail "the installed $name module: $module_faults"
}
check_gtk_free_module Nautilus filemanagers/nautilus/keyvane-nautilus.so KEYVANE_NAUTILUS_EXTENSION_DIR \
    nautilus_module_initialize nautilus_module_list_types nautilus_module_shutdown
check_gtk_free_module PCManFM filemanagers/pcmanfm/keyvane-pcmanfm.so KEYVANE_PCMANFM_MODULE_DIR \
    module_tab_page_status_version module_name fm_module_init_tab_page_status
# Dolphin's plug-in (Qt 5): no GTK 3 in a Qt program either; only what Qt's plug-in loader looks up.
check_gtk_free_module Dolphin filemanagers/dolphin/kf5/overlayicon/keyvane-dolphin.so KEYVANE_DOLPHIN_PLUGIN_DIR \
    qt_plugin_instance qt_plugin_query_metadata
# The Nemo extension (GTK 3, as Nemo is) likewise installed, exporting Nemo's entry points only.
if [ -f "$build/filemanagers/nemo/keyvane-nemo.so" ]; then
    folder=$(sed -n "s/^KEYVANE_NEMO_EXTENSION_DIR:STRING=//p" "$build/CMakeCache.txt")
    [ "${folder#/}" = "$folder" ] && folder="$prefix/$folder"
    grep -qxF "$folder/keyvane-nemo.so" "$work/manifest.txt" || fail "the Nemo extension is not installed in $folder"
    module_faults=$(bash "$(dirname "$0")/check-module-exports.sh" "$folder/keyvane-nemo.so" \
        nemo_module_initialize nemo_module_list_types nemo_module_shutdown) \
        || fail "the installed Nemo extension: $module_faults"
fi

# --- The installed programs on a private display.
display_file="$work/display"
# -noreset: without it the server resets when its last client leaves, and drops a client that connected
# in that moment (the configuration application started right after the agent ended).
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$display_file" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
started=()
cleanup() {
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
    # Programs the configuration application started detached (the agent) run from the prefix.
    for exe in /proc/[0-9]*/exe; do
        target=$(readlink "$exe" 2>/dev/null) || continue
        case $target in "$prefix"/*) pid=${exe#/proc/}; kill "${pid%/exe}" 2>/dev/null ;; esac
    done
    kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    started=()
}
trap cleanup EXIT
for _ in $(seq 300); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")" GDK_BACKEND=x11 NO_AT_BRIDGE=1

# Waits (generously) until the command succeeds.
eventually() { for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done; return 1; }

# The agent, asked for its menu by the installed keyvane-menu, loads the installed example plug-ins.
LD_DEBUG=files "$agent" > "$work/agent.out" 2> "$work/agent.err" &
agent_pid=$!
started+=("$agent_pid")
registered() { compgen -G "$HOME/.local/share/macplatform/services/*.plist" > /dev/null; }
if ! eventually registered; then
    fail "the installed agent did not register its Services entry"
else
    "$prefix/bin/keyvane-menu" --text "installed" > "$work/menu.out" 2>&1 &
    menu_pid=$!
    started+=("$menu_pid")
    eventually grep -q "showContextualMenu" "$work/agent.out" || fail "the agent showed no menu for keyvane-menu"
    loaded() { grep -q "file=$plugins/$1.plugin/Contents/MacOS/$1 .*dynamically loaded" "$work/agent.err"; }
    for example in FileActions TextActions FileManagerActions TextScripts; do
        eventually loaded "$example" || fail "the installed agent did not load $example from $plugins"
    done
    kill "$menu_pid" 2>/dev/null
fi
kill -0 "$agent_pid" 2>/dev/null || fail "the installed agent ended: $(grep -v '^ *[0-9]*:' "$work/agent.err" | tail -5)"
# Its menu is still up (keyvane-menu asked for it); the uninstall below quits an agent at rest.
kill "$agent_pid" 2>/dev/null
wait "$agent_pid" 2>/dev/null

kill -0 "$xvfb_pid" 2>/dev/null || fail "the display ended: $(cat "$work/xvfb.log")"
# The configuration application through its link in bin: it finds its bundle and shows its window.
"$prefix/bin/keyvane" > "$work/keyvane.out" 2> "$work/keyvane.err" &
keyvane_pid=$!
started+=("$keyvane_pid")
main_window() { xwininfo -root -tree 2>/dev/null | grep -q '"Keyvane"'; }
eventually main_window || fail "the installed Keyvane showed no main window: $(tail -5 "$work/keyvane.err")"

# --- Uninstall, as the README says, while the agent (with its hot keys) and Keyvane run, after the user
# had installed the helper and made the agent a login item.
"$agent" > "$work/agent.out" 2> "$work/agent.err" &
agent_pid=$!
started+=("$agent_pid")
# Each answers Apple events once its port is there.
serves_apple_events() { compgen -G "$XDG_RUNTIME_DIR/macplatform-ports/macplatform_AppleEvents_$1.*.sock" > /dev/null; }
eventually serves_apple_events "$agent_pid" || fail "the agent does not answer Apple events: $(tail -5 "$work/agent.err")"
eventually serves_apple_events "$keyvane_pid" || fail "Keyvane does not answer Apple events: $(tail -5 "$work/keyvane.err")"
services_record=$(grep -lF "$agent_bundle" "$HOME"/.local/share/macplatform/services/*.plist 2>/dev/null)
[ -n "$services_record" ] || fail "no Services entry names the installed agent"
"$prefix/$libdir/macplatform/macplatform-installer" "$app/Contents/Resources/InstallQLPK.pkg" > "$work/helper.log" 2>&1 \
    || fail "the helper could not be installed: $(cat "$work/helper.log")"
helper="$HOME/.local/lib/input-managers/Quillpick"
[ -d "$helper" ] || fail "the helper was not installed into $helper"
# GTK loads the copy in the home: it must reach the installed libmacplatform, not one of its own.
module="$helper/Quillpick.bundle/Contents/MacOS/libquillpick.so"
resolved=$(ldd "$module" 2>&1 | awk '/libmacplatform/ {print $3}')
[ "$(readlink -f "$resolved")" = "$(readlink -f "$prefix/$libdir/libmacplatform.so.1")" ] \
    || fail "the helper's module in the home loads libmacplatform from ${resolved:-nowhere}: $(ldd "$module" 2>&1)"
login_items="$HOME/.config/preferences/loginwindow.plist"
cat > "$login_items" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>AutoLaunchedApplicationDictionary</key>
	<array>
		<dict><key>Path</key><string>/opt/Other.app</string><key>Hide</key><false/></dict>
		<dict><key>Path</key><string>$agent_bundle</string><key>Hide</key><false/></dict>
	</array>
</dict>
</plist>
PLIST
# Another action of the user's own in Thunar's file stays.
uca="$HOME/.config/Thunar/uca.xml"
sed -i 's|</actions>|<action>\n\t<name>Mine</name>\n\t<unique-id>user.mine</unique-id>\n\t<command>true %F</command>\n</action>\n</actions>|' "$uca"
cp "$preferences" "$work/preferences-before"

uninstaller="$prefix/share/keyvane/uninstall.sh"
expect_file "$uninstaller"
grep -qxF "$uninstaller" "$work/manifest.txt" || fail "the install did not list its uninstaller"
if ! "$uninstaller" > "$work/uninstall.log" 2>&1; then
    fail "the uninstaller failed: $(cat "$work/uninstall.log")"
fi
# Both programs went because they were asked to, before their files went.
for program in agent:"$agent_pid":"$work/agent.out":"Keyvane Agent->quit requested" \
               Keyvane:"$keyvane_pid":"$work/keyvane.out":"Keyvane->quit requested"; do
    IFS=: read -r name pid output line <<<"$program"
    if kill -0 "$pid" 2>/dev/null && [ "$(ps -o stat= -p "$pid" | cut -c1)" != Z ]; then
        fail "the $name still runs after the uninstall"
    fi
    grep -qF "$line" "$output" || fail "the $name was not asked to quit: $(cat "$work/uninstall.log")"
done
if grep -q "terminating" "$work/uninstall.log"; then fail "a program did not answer the quit event: $(cat "$work/uninstall.log")"; fi
cleanup
trap - EXIT

while IFS= read -r file; do
    [ -e "$file" ] || [ -L "$file" ] && fail "left after the uninstall: $file"
done < "$work/manifest.txt"
cmp -s "$preferences" "$work/preferences-before" || fail "the uninstall changed or removed the preferences"
# The user's text scripts (examples copied there at first use) are the user's, as the preferences are.
user_scripts=$prefix/share/keyvane/text-scripts
remaining=$(find "$prefix/bin" "$prefix/$libdir/keyvane" "$plugins" "$prefix/share/keyvane" \
    -path "$user_scripts" -prune -o ! -type d -print 2>/dev/null)
[ -z "$remaining" ] || fail "files left in the installed folders: $remaining"
[ -e "$user_scripts" ] || [ ! -e "$prefix/share/keyvane" ] || fail "the folder $prefix/share/keyvane is left"
for folder in "$prefix/$libdir/keyvane" "$prefix/$libdir/macplatform" \
              "$plugins/FileActions.plugin" "$plugins/TextActions.plugin" "$plugins/FileManagerActions.plugin" "$plugins/TextScripts.plugin"; do
    [ -e "$folder" ] && fail "the folder $folder is left"
done
[ -e "$autostart" ] && fail "the session would still run the removed launcher: $autostart"
[ -n "$services_record" ] && [ -e "$services_record" ] && fail "the Services entry is left: $services_record"
[ -e "$helper" ] && fail "the helper is left in $helper"
grep -q quillpick "$HOME/.config/gtk-3.0/settings.ini" 2>/dev/null && fail "GTK still loads the helper: $(cat "$HOME/.config/gtk-3.0/settings.ini")"
grep -q "org.keyvane.keyvane-menu" "$uca" && fail "the Thunar action is left: $(cat "$uca")"
grep -q "user.mine" "$uca" || fail "the user's own Thunar action went too: $(cat "$uca")"
grep -qF "$agent_bundle" "$login_items" && fail "the agent is still a login item: $(cat "$login_items")"
grep -qF "/opt/Other.app" "$login_items" || fail "another login item went too: $(cat "$login_items")"

# --- A staged install for every user (/usr/local): the session reads /etc/xdg/autostart, and the
# kept manifest names the files where they will be, not where they were staged.
stage="$work/stage"
if ! DESTDIR="$stage" cmake --install "$build" --prefix /usr/local > "$work/staged-install.log" 2>&1; then
    fail "the staged install failed: $(tail -5 "$work/staged-install.log")"
else
    staged_entry="$stage/etc/xdg/autostart/org.macplatform.login-items.desktop"
    grep -qx "Exec=\"/usr/local/$libdir/macplatform/macplatform-login-items\"" "$staged_entry" 2>/dev/null \
        || fail "no autostart entry for /usr/local in /etc/xdg/autostart: $(find "$stage" -name '*login-items.desktop')"
    staged_manifest="$stage/usr/local/share/keyvane/install_manifest.txt"
    grep -qxF /etc/xdg/autostart/org.macplatform.login-items.desktop "$staged_manifest" 2>/dev/null \
        || fail "the kept manifest does not list /etc/xdg/autostart/org.macplatform.login-items.desktop"
    grep -qF "$stage" "$staged_manifest" && fail "the kept manifest names staged paths: $(grep -F "$stage" "$staged_manifest" | head -3)"
    grep -qx "app='/usr/local/$libdir/keyvane/Keyvane.app'" "$stage/usr/local/share/keyvane/uninstall.sh" \
        || fail "the staged uninstaller does not name /usr/local: $(grep "^app=" "$stage/usr/local/share/keyvane/uninstall.sh")"
    # The helper's link names /usr/local's library, which the staged tree holds.
    elf_faults=$(bash "$(dirname "$0")/check-installed-elf.sh" "$stage" "$build") || fail "staged ELF files: $elf_faults"
    [ -f "$stage/usr/local/share/contextual-menu-items/TextScripts.plugin/Contents/MacOS/TextScripts" ] \
        || fail "the staged install has no plug-ins in the all-users folder /usr/local/share/contextual-menu-items"
fi

if ((failures)); then
    echo "$failures check(s) failed; logs in $work"
    exit 1
fi
echo "installed, ran and uninstalled cleanly"
