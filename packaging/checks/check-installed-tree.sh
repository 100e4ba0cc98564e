#!/usr/bin/env bash
# check-installed-tree.sh PREFIX [REFERENCE_TAMRIX_GAS]: checks an installed
# Tamrix (a cmake --install prefix or an unpacked package's usr/) as a user
# meets it: the links in bin/, the application folder, the desktop files, and
# the programs started through the links from an unrelated folder: tamrix-gas
# prints the line the reference runner prints, and tamrix, on the offscreen
# platform, opens the Tamrix.chm of the installed application folder. The
# teacher's answers belong to a package of their own, so they must be absent.
set -uo pipefail
prefix=$(cd "$1" && pwd -P)
reference=${2:-}
appdir="$prefix/lib/tamrix"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

for program in tamrix tamrix-gas tamrix-ising tamrix-lab; do
    link="$prefix/bin/$program"
    if [ ! -e "$link" ] && [ ! -L "$link" ]; then
        case $program in tamrix | tamrix-gas) fail "bin/$program is missing" ;; esac
        continue
    fi
    target=$(readlink "$link")
    [ -L "$link" ] || fail "bin/$program is not a link"
    case $target in /*) fail "bin/$program points at an absolute path: $target" ;; esac
    [ "$(readlink -f "$link")" = "$appdir/$program" ] || fail "bin/$program leads to $(readlink -f "$link"), not the application folder"
    [ -x "$appdir/$program" ] || fail "lib/tamrix/$program is not an executable"
    echo "bin/$program -> $target"
done
for file in tamrix-sysinfo Tamrix.chm; do
    [ -f "$appdir/$file" ] || fail "lib/tamrix/$file is missing"
done
[ ! -e "$appdir/TamrixTeacher.chm" ] || fail "the student's install holds the teacher's answers, lib/tamrix/TamrixTeacher.chm"
for file in share/applications/invalid.tamrix.tamrix.desktop \
    share/metainfo/invalid.tamrix.tamrix.metainfo.xml \
    share/icons/hicolor/scalable/apps/invalid.tamrix.tamrix.svg \
    share/doc/tamrix/copyright; do
    [ -f "$prefix/$file" ] || fail "$file is missing"
done
for size in 16 22 24 32 48 64 128 256 512; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/invalid.tamrix.tamrix.png"
    if [ ! -f "$png" ]; then
        fail "the ${size}x${size} icon is missing"
    elif command -v file >/dev/null && ! file "$png" | grep -q "PNG image data, $size x $size,"; then
        fail "the ${size}x${size} icon is $(file -b "$png")"
    fi
done

# The programs run from a folder of their own, with a private home and registry.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" TAMRIX_REGISTRY="$scratch/registry.sqlite3"

gas_args=(--species Ar --temperature 120 --box 30 --configurations 2000)
if gas_line=$("$prefix/bin/tamrix-gas" "${gas_args[@]}" 2>"$scratch/gas.err"); then
    echo "tamrix-gas: $gas_line"
    if [ -n "$reference" ]; then
        expected=$("$reference" "${gas_args[@]}" 2>/dev/null)
        [ "$gas_line" = "$expected" ] || fail "installed tamrix-gas printed \"$gas_line\", the build's prints \"$expected\""
    fi
    grep -q '^ *Energy = ' <<<"$gas_line" || fail "tamrix-gas printed no result line"
else
    fail "tamrix-gas failed: $(cat "$scratch/gas.err")"
fi

help_output=$(QT_QPA_PLATFORM=offscreen TAMRIX_CHECK_HELP=1 timeout 120 "$prefix/bin/tamrix" 2>"$scratch/tamrix.err")
code=$?
echo "$help_output" | sed 's/^/tamrix: /'
[ $code -eq 0 ] || fail "tamrix's help check exited with $code: $(head -c 2000 "$scratch/tamrix.err")"
grep -q "^viewer: $appdir/Tamrix.chm " <<<"$help_output" ||
    fail "tamrix did not open $appdir/Tamrix.chm"

if [ $failures -ne 0 ]; then
    echo "$failures problem(s) in the tree installed at $prefix"
    exit 1
fi
echo "installed tree at $prefix: all checks passed"
