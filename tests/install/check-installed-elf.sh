#!/usr/bin/env bash
# check-installed-elf.sh ROOT BUILD_DIR [stripped] - checks every ELF file installed under ROOT as the
# dynamic loader sees it (readelf -d):
#  - each RPATH or RUNPATH entry is $ORIGIN-relative and leads to a folder inside ROOT: none names the
#    build tree or the configured prefix, since the tree must run wherever it is installed;
#  - libmacplatform is there once: every other file of that name is a link to it (a second copy would
#    give a process two runtimes, each with its own state);
#  - with "stripped": no symbol table and no debug information.
# Prints a line per fault and exits non-zero when there is one.
set -uo pipefail
root=$(cd "$1" && pwd -P)
build=$(cd "$2" && pwd)
want_stripped=${3:-}
faults=0
fault() { echo "$*"; faults=$((faults + 1)); }

is_elf() { [ "$(head -c4 "$1" 2>/dev/null | tr -d '\0')" = $'\x7fELF' ]; }
elves=()
while IFS= read -r -d '' file; do
    is_elf "$file" && elves+=("$file")
done < <(find "$root" -type f -print0)
((${#elves[@]})) || fault "no ELF file under $root"

for elf in "${elves[@]}"; do
    shown=${elf#"$root"}
    dynamic=$(readelf -d "$elf" 2>&1)
    paths=$(sed -n 's/.*(R\(UN\)\?PATH).*\[\(.*\)\]$/\2/p' <<<"$dynamic")
    if grep -qF "$build" <<<"$paths"; then fault "$shown: RPATH into the build tree: $paths"; fi
    IFS=: read -r -a entries <<<"$paths"
    for entry in "${entries[@]}"; do
        case $entry in
        '$ORIGIN' | '$ORIGIN/'*)
            folder=$(realpath -m "$(dirname "$elf")/${entry#'$ORIGIN'}")
            case $folder/ in
            "$root"/*) [ -d "$folder" ] || fault "$shown: RPATH $entry leads to ${folder#"$root"}, which is not installed" ;;
            *) fault "$shown: RPATH $entry leads out of the installed tree, to $folder" ;;
            esac
            ;;
        *) fault "$shown: RPATH $entry is not relative to the file (\$ORIGIN)" ;;
        esac
    done
    if [ "$want_stripped" = stripped ] && readelf -S "$elf" | grep -qE '\.(symtab|debug_[a-z]+) '; then
        fault "$shown: not stripped"
    fi
done

# One libmacplatform: the other names are links that lead to it (an absolute link as seen inside ROOT).
copies=$(find "$root" -type f -name 'libmacplatform.so*')
[ "$(grep -c . <<<"$copies")" = 1 ] || fault "libmacplatform is installed $(grep -c . <<<"$copies") times: ${copies//"$root"/}"
library=$(realpath -m "$(head -n1 <<<"$copies")")
while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    case $target in
    /*) [ "${target#"$root"}" != "$target" ] || target=$root$target ;;
    *) target=$(dirname "$link")/$target ;;
    esac
    [ "$(realpath -m "$target")" = "$library" ] || fault "${link#"$root"} leads to $(readlink "$link"), not to the installed libmacplatform"
done < <(find "$root" -type l -name 'libmacplatform.so*' -print0)

exit $((faults > 0))
