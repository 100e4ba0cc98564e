#!/usr/bin/env bash
# check-install.sh BUILD_FOLDER REFERENCE_TAMRIX_GAS: installs the build into
# scratch prefixes with cmake --install, once as a plain install (the student's
# program) and once as the teacher's component, and checks each installed tree.
set -uo pipefail
build=$1 reference=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
install_into() {
    local prefix=$1
    shift
    if ! cmake --install "$build" --prefix "$prefix" "$@" >"$scratch/install.log" 2>&1; then
        cat "$scratch/install.log"
        echo "FAILED: cmake --install $*"
        return 1
    fi
}
install_into "$scratch/student/usr" &&
    bash "$(dirname "$0")/check-installed-tree.sh" "$scratch/student/usr" "$reference" || status=1
install_into "$scratch/teacher/usr" --component teacher &&
    bash "$(dirname "$0")/check-teacher-tree.sh" "$scratch/teacher/usr" "$build/bin/TamrixTeacher.chm" || status=1
exit $status
