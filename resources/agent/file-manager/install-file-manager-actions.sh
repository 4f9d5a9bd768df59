#!/bin/sh
# install-file-manager-actions.sh - adds Keyvane's menu to the user's Nautilus scripts and Thunar
# custom actions. Usage: install-file-manager-actions.sh [path of keyvane-menu]
# Without an argument the keyvane-menu beside the agent of this bundle is used. Running it again
# replaces what an earlier run installed; other scripts and actions are left as they are.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../../MacOS/keyvane-menu}
case $program in
    /*) ;;
    *) program=$(pwd)/$program ;;
esac
if [ ! -x "$program" ]; then
    echo "install-file-manager-actions.sh: $program is not an executable program" >&2
    exit 1
fi
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
config_home=${XDG_CONFIG_HOME:-$HOME/.config}

# Nautilus: a script of its own, with the program's path written in.
scripts="$data_home/nautilus/scripts"
mkdir -p "$scripts"
sed "s|^KEYVANE_MENU=.*|KEYVANE_MENU='$program'|" "$here/Keyvane Menu" > "$scripts/Keyvane Menu.new"
chmod 755 "$scripts/Keyvane Menu.new"
mv "$scripts/Keyvane Menu.new" "$scripts/Keyvane Menu"

# Thunar: one <action> in uca.xml, ours found by its unique ID.
uca="$config_home/Thunar/uca.xml"
mkdir -p "$(dirname "$uca")"
if [ ! -s "$uca" ]; then
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<actions>\n</actions>\n' > "$uca"
fi
# Thunar splits the command as a shell would: the path goes in single quotes (and, being XML, with
# its ampersands escaped; the backslashes are for sed).
quoted="'$(printf '%s' "$program" | sed 's/&/\\\&amp;/g; s/|/\\|/g')'"
action=$(sed -e '/^<!--/,/-->$/d' -e "s|@KEYVANE_MENU@|$quoted|" "$here/keyvane-menu.uca.xml")
awk -v action="$action" '
    /<action>/ { held = $0; holding = 1; next }
    holding { held = held "\n" $0
              if (/<\/action>/) { holding = 0; if (held !~ /org\.keyvane\.keyvane-menu/) print held }
              next }
    /<\/actions>/ { print action }
    { print }
' "$uca" > "$uca.new"
mv "$uca.new" "$uca"
echo "Installed the Nautilus script in $scripts and the Thunar action in $uca"
