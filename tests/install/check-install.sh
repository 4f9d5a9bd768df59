#!/usr/bin/env bash
# check-install.sh BUILD_DIR WORK_DIR - installs the build tree as a user does (prefix ~/.local of a
# scratch home) and checks the result: the layout, programs that find their libraries without
# LD_LIBRARY_PATH, the example plug-ins loaded by the installed agent, the configuration application
# started through its link, and an uninstall through the manifest that keeps the user's preferences.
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
            "$prefix/share/applications/keyvane.desktop"; do
    expect_file "$file"
done
[ -n "$(ls -A "$agent_bundle/Contents/Resources/Bezel Images" 2>/dev/null)" ] || fail "the agent's bezel pictures are missing"
for link in keyvane:"$app/Contents/MacOS/Keyvane" keyvane-menu:"$agent_bundle/Contents/MacOS/keyvane-menu"; do
    name=${link%%:*} program=${link#*:}
    [ -L "$prefix/bin/$name" ] || fail "$prefix/bin/$name is not a link"
    [ "$(readlink -f "$prefix/bin/$name")" = "$(readlink -f "$program")" ] || fail "$prefix/bin/$name does not lead to $program"
done
grep -qx "Exec=\"$prefix/bin/keyvane\"" "$prefix/share/applications/keyvane.desktop" \
    || fail "the launcher's Exec line is not the installed program: $(grep ^Exec "$prefix/share/applications/keyvane.desktop")"
# The session's entry for the login-items launcher names the launcher under the prefix given to the
# install, not the configured one.
autostart=$(grep '/xdg/autostart/org.macplatform.login-items.desktop$' "$work/manifest.txt" || true)
[ -n "$autostart" ] || fail "no autostart entry for the login-items launcher was installed"
grep -qx "Exec=\"$prefix/$libdir/macplatform/macplatform-login-items\"" "$autostart" \
    || fail "the autostart entry does not name the installed launcher: $(grep ^Exec "$autostart")"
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
           "$prefix/$libdir/macplatform/macplatform-installer"; do
    [ -f "$elf" ] || continue
    libraries=$(ldd "$elf" 2>&1)
    if grep -q "not found" <<<"$libraries"; then fail "$elf misses libraries: $(grep 'not found' <<<"$libraries")"; fi
    resolved=$(awk '/libmacplatform/ {print $3}' <<<"$libraries")
    [ "$(readlink -f "$resolved")" = "$(readlink -f "$prefix/$libdir/libmacplatform.so.1")" ] \
        || fail "$elf loads libmacplatform from ${resolved:-nowhere}, not from the prefix"
    if readelf -d "$elf" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then fail "$elf keeps an RPATH into the build tree"; fi
done

# --- The installed programs on a private display.
display_file="$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" > "$work/xvfb.log" 2>&1 &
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
    for example in FileActions TextActions; do
        eventually loaded "$example" || fail "the installed agent did not load $example from $plugins"
    done
    kill "$menu_pid" 2>/dev/null
fi
kill -0 "$agent_pid" 2>/dev/null || fail "the installed agent ended: $(grep -v '^ *[0-9]*:' "$work/agent.err" | tail -5)"
kill "$agent_pid" 2>/dev/null

kill -0 "$xvfb_pid" 2>/dev/null || fail "the display ended: $(cat "$work/xvfb.log")"
# The configuration application through its link in bin: it finds its bundle and shows its window.
"$prefix/bin/keyvane" > "$work/keyvane.out" 2> "$work/keyvane.err" &
started+=("$!")
main_window() { xwininfo -root -tree 2>/dev/null | grep -q '"Keyvane"'; }
eventually main_window || fail "the installed Keyvane showed no main window: $(tail -5 "$work/keyvane.err")"
cleanup
trap - EXIT

# --- Uninstall through the manifest.
cp "$preferences" "$work/preferences-before"
xargs -d '\n' rm -f -- < "$kept_manifest"
while IFS= read -r file; do
    [ -e "$file" ] || [ -L "$file" ] && fail "left after the uninstall: $file"
done < "$work/manifest.txt"
cmp -s "$preferences" "$work/preferences-before" || fail "the uninstall changed or removed the preferences"
remaining=$(find "$prefix/bin" "$prefix/$libdir/keyvane" "$plugins" ! -type d 2>/dev/null)
[ -z "$remaining" ] || fail "files left in the installed folders: $remaining"

if ((failures)); then
    echo "$failures check(s) failed; logs in $work"
    exit 1
fi
echo "installed, ran and uninstalled cleanly"
