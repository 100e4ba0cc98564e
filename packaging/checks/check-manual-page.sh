#!/usr/bin/env bash
# check-manual-page.sh PAGE PROGRAM: the page formats without a single warning
# (groff -man -ww, and man --warnings where man-db is installed), and it lists
# exactly the long options that PROGRAM --help lists. Exit 77 (skipped) when
# groff is not installed.
set -uo pipefail
page=$1 program=$2
if ! command -v groff >/dev/null; then
    echo "SKIPPED: groff is not installed (Debian: groff)"
    exit 77
fi
status=0

echo "\$ groff -man -ww -z $(basename "$page")"
output=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$output" ]; then echo "$output"; echo "FAILED: groff warned"; status=1; fi

if command -v man >/dev/null; then
    echo "\$ man --warnings -l $(basename "$page")"
    output=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$output" ]; then echo "$output"; echo "FAILED: man warned"; status=1; fi
fi

if [ ! -x "$program" ]; then
    echo "FAILED: the page's program $program was not built"
    exit 1
fi
# Long options as a reader sees them: in the page's OPTIONS section, with the
# page's escapes for hyphens and fonts taken out.
page_options=$(sed -n '/^\.SH "\{0,1\}OPTIONS/,/^\.SH/p' "$page" |
    sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\f([A-Z][A-Z]//g' -e 's/\\f\[[A-Z]*\]//g' |
    grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
help_options=$("$program" --help 2>&1 | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
if [ -z "$page_options" ]; then
    echo "FAILED: the page has no long option in an OPTIONS section"
    status=1
elif [ "$page_options" != "$help_options" ]; then
    echo "FAILED: the page and $(basename "$program") --help list different options"
    diff <(echo "$page_options") <(echo "$help_options") | sed -n 's/^</  only in the page:/p; s/^>/  only in --help:/p'
    status=1
else
    echo "options in both: $(echo $page_options)"
fi
exit $status
