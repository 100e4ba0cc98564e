#!/usr/bin/env bash
# check-package.sh PACKAGE.deb [REFERENCE_TAMRIX_GAS]: unpacks the package into
# a scratch root with dpkg -x, checks that its dependencies were computed from
# the programs' libraries, and checks the unpacked tree as an installed one.
set -uo pipefail
deb=$1 reference=${2:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libchm1 libsqlite3-0 libc6 libstdc++6; do
    grep -q "\b$library\b" <<<"$depends" || { echo "FAILED: no dependency on $library"; status=1; }
done
dpkg -x "$deb" "$scratch/root" || { echo "FAILED: dpkg -x"; exit 1; }
bash "$(dirname "$0")/check-installed-tree.sh" "$scratch/root/usr" "$reference" || status=1
exit $status
