#!/bin/sh
# remove-file-manager-actions.sh - takes Keyvane's menu out of the user's Nautilus scripts and Thunar
# custom actions again. Usage: remove-file-manager-actions.sh [path of keyvane-menu]
# Only what names that keyvane-menu (by default the one beside the agent of this bundle) goes: an
# action another copy of Keyvane installed stays, and so do the user's other scripts and actions.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../../MacOS/keyvane-menu}
case $program in
    /*) ;;
    *) program=$(pwd)/$program ;;
esac
# The program may be gone already; its folder is the one the actions were written with.
folder=$(cd "$(dirname "$program")" 2>/dev/null && pwd) || folder=$(dirname "$program")
program=$folder/$(basename "$program")

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
config_home=${XDG_CONFIG_HOME:-$HOME/.config}

script="$data_home/nautilus/scripts/Keyvane Menu"
if [ -f "$script" ] && grep -qxF "KEYVANE_MENU='$program'" "$script"; then
    rm -f "$script"
    echo "Removed the Nautilus script $script"
fi

# Thunar: our <action> is the one with our unique ID whose command names this program (written as
# install-file-manager-actions.sh writes it: single-quoted, ampersands escaped).
uca="$config_home/Thunar/uca.xml"
[ -f "$uca" ] || exit 0
command="'$(printf '%s' "$program" | sed 's/&/\&amp;/g')' -- %F"
awk -v command="<command>$command</command>" '
    function ours(action) { return index(action, "org.keyvane.keyvane-menu") && index(action, command) }
    /<action>/ { held = $0; holding = 1; next }
    holding { held = held "\n" $0
              if (/<\/action>/) { holding = 0; if (ours(held)) removed = 1; else print held }
              next }
    { print }
    END { exit removed ? 0 : 3 }
' "$uca" > "$uca.new" && status=0 || status=$?
case $status in
    0) mv "$uca.new" "$uca"
       echo "Removed the Thunar action from $uca" ;;
    3) rm -f "$uca.new" ;; # nothing of ours there: the file stays as it is
    *) rm -f "$uca.new"
       echo "remove-file-manager-actions.sh: $uca could not be read" >&2
       exit 1 ;;
esac
