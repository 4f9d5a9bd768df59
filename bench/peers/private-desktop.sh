# private-desktop.sh - sourced by the bench scripts: a throw-away home (empty preferences and plug-in
# folders, the run folder private) and a private Xvfb display with openbox, on the first free display
# number from $1 up. Needs $work; adds what it starts to the array pids, which the sourcing script's exit
# trap kills. Sets system_data_dirs (the system's data folders, for the window manager and applications)
# and target (the file the benchmark's Touch command writes); install_touch_command binds that command.
start_private_desktop() {
    export HOME=$work/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_RUNTIME_DIR=$work/run
    # The window manager and the toolkit find their themes in the system's data folders, which stay last
    # (no contextual-menu-items folder there).
    system_data_dirs=${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
    export XDG_DATA_DIRS=$work/local-share:/usr/share
    mkdir -p "$XDG_CONFIG_HOME/preferences" "$XDG_DATA_HOME/contextual-menu-items" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
    export NO_AT_BRIDGE=1 GDK_BACKEND=x11
    target=$work/out/written
    mkdir -p "$work/out"
    export KEYVANE_BENCH_TOUCH_FILE=$target

    local display_number=$1
    while [[ -e /tmp/.X11-unix/X$display_number || -e /tmp/.X$display_number-lock ]]; do ((display_number++)); done
    export DISPLAY=:$display_number
    Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$display_number ]] && break; sleep 0.05; done
    XDG_DATA_DIRS=$system_data_dirs openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
}

# install_touch_command: the benchmark plug-in in the plug-in folder (from $bundles) and the preferences
# binding its "Touch" command to Control-F5 (files preferred) and Control-F7 (text preferred).
install_touch_command() {
    cp -r "$bundles/bench-plugins/TouchFile.plugin" "$XDG_DATA_HOME/contextual-menu-items/"
    local record='<dict><key>PLUGIN</key><string>TouchFile.plugin</string><key>SUBMENU</key><string>/</string><key>NAME</key><string>Touch</string>'
    cat >"$XDG_CONFIG_HOME/preferences/org.keyvane.Keyvane.plist" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
<key>VERSION</key><integer>2</integer>
<key>CM_SHORTCUTS</key><array>
$record<key>PREFERS_TEXT_CONTEXT</key><false/><key>KEYCHAR</key><string>F5</string><key>MODIFIERS</key><integer>4096</integer><key>KEYCODE</key><integer>96</integer></dict>
$record<key>PREFERS_TEXT_CONTEXT</key><true/><key>KEYCHAR</key><string>F7</string><key>MODIFIERS</key><integer>4096</integer><key>KEYCODE</key><integer>98</integer></dict>
</array>
</dict>
</plist>
EOF
}
