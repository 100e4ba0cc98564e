#!/usr/bin/env bash
# Validates menu entries (*.desktop) with desktop-file-validate and AppStream
# metadata (*.metainfo.xml) with appstreamcli, printing what they say. Fails on
# any error or warning; hints and notes are shown but pass. Exit 77 (skipped)
# when a validator is not installed.
set -uo pipefail
status=0
for file in "$@"; do
    case "$file" in
    *.desktop) tool=(desktop-file-validate) ;;
    *.metainfo.xml) tool=(appstreamcli validate --no-net) ;;
    *) echo "not a menu entry or metadata file: $file" >&2; exit 2 ;;
    esac
    if ! command -v "${tool[0]}" >/dev/null; then
        echo "SKIPPED: ${tool[0]} is not installed (Debian: desktop-file-utils, appstream)"
        exit 77
    fi
    echo "\$ ${tool[*]} $(basename "$file")"
    output=$("${tool[@]}" "$file" 2>&1)
    code=$?
    [ -n "$output" ] && echo "$output"
    if [ $code -ne 0 ]; then
        echo "FAILED: ${tool[0]} exited with $code on $file"
        status=1
    elif grep -Eq '(^| )(error|warning):|^[EW]: ' <<<"$output"; then
        echo "FAILED: ${tool[0]} reported a problem in $file"
        status=1
    fi
done
exit $status
