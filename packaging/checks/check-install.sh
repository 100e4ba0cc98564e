#!/usr/bin/env bash
# check-install.sh BUILD_FOLDER REFERENCE_TAMRIX_GAS: installs the build into a
# scratch prefix with cmake --install and checks the installed tree.
set -uo pipefail
build=$1 reference=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! cmake --install "$build" --prefix "$scratch/usr" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    echo "FAILED: cmake --install"
    exit 1
fi
bash "$(dirname "$0")/check-installed-tree.sh" "$scratch/usr" "$reference"
