#!/usr/bin/env bash
# check-teacher-tree.sh PREFIX [REFERENCE_CHM]: checks an installed teacher's
# component (a cmake --install --component teacher prefix or the unpacked
# tamrix-teacher package's usr/): it holds the teacher's answers in the
# application folder and Debian's copyright and changelog, and nothing else.
# With REFERENCE_CHM, the installed answers are that file byte for byte.
set -uo pipefail
prefix=$(cd "$1" && pwd -P)
reference=${2:-}
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

expected="lib/tamrix/TamrixTeacher.chm
share/doc/tamrix-teacher/changelog.gz
share/doc/tamrix-teacher/copyright"
found=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [ "$found" != "$expected" ]; then
    fail "the teacher's tree holds other files than the answers and Debian's two"
    diff <(echo "$expected") <(echo "$found") | sed -n 's/^</  missing:/p; s/^>/  extra:/p'
fi
answers="$prefix/lib/tamrix/TamrixTeacher.chm"
if [ -f "$answers" ]; then
    [ "$(stat -c %a "$answers")" = 644 ] || fail "TamrixTeacher.chm has mode $(stat -c %a "$answers"), not 644"
    if [ -n "$reference" ] && ! cmp -s "$answers" "$reference"; then
        fail "the installed TamrixTeacher.chm differs from the build's $reference"
    fi
fi

if [ $failures -ne 0 ]; then
    echo "$failures problem(s) in the teacher's tree at $prefix"
    exit 1
fi
echo "teacher's tree at $prefix: the answers and Debian's copyright and changelog, nothing else"
