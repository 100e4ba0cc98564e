#!/usr/bin/env bash
# check-package.sh TAMRIX.deb TEACHER.deb [REFERENCE_TAMRIX_GAS [REFERENCE_TEACHER_CHM]]:
# unpacks each package into a scratch root of its own with dpkg -x, checks that
# the program's dependencies were computed from its libraries and that the
# teacher's package is the answers alone, then checks each unpacked tree as an
# installed one: the packaged tamrix-gas prints what the reference prints, and
# the packaged answers are the reference file byte for byte.
set -uo pipefail
deb=$1 teacher_deb=$2 reference_gas=${3:-} reference_chm=${4:-}
checks=$(dirname "$0")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "$(basename "$deb") Depends: $depends"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libchm1 libsqlite3-0 libc6 libstdc++6; do
    grep -q "\b$library\b" <<<"$depends" || fail "no dependency on $library"
done
version=$(dpkg-deb -f "$deb" Version)
[ "$(dpkg-deb -f "$teacher_deb" Package)" = tamrix-teacher ] || fail "$(basename "$teacher_deb") is not the package tamrix-teacher"
[ "$(dpkg-deb -f "$teacher_deb" Architecture)" = all ] || fail "tamrix-teacher is not Architecture: all"
teacher_depends=$(dpkg-deb -f "$teacher_deb" Depends)
echo "$(basename "$teacher_deb") Depends: $teacher_depends"
[ "$teacher_depends" = "tamrix (= $version)" ] || fail "tamrix-teacher should depend on exactly tamrix (= $version)"

# Every path of the package, as dpkg would place it, under usr/.
for package in "$deb" "$teacher_deb"; do
    outside=$(dpkg-deb -c "$package" | awk '{print $6}' | grep -v -e '^\./$' -e '^\./usr/' || true)
    [ -z "$outside" ] || fail "$(basename "$package") installs outside /usr: $outside"
done
if dpkg-deb -c "$deb" | grep -q 'TamrixTeacher\.chm'; then
    fail "$(basename "$deb") holds the teacher's answers"
fi

dpkg -x "$deb" "$scratch/tamrix" || { echo "FAILED: dpkg -x $deb"; exit 1; }
dpkg -x "$teacher_deb" "$scratch/teacher" || { echo "FAILED: dpkg -x $teacher_deb"; exit 1; }
bash "$checks/check-installed-tree.sh" "$scratch/tamrix/usr" "$reference_gas" || status=1
bash "$checks/check-teacher-tree.sh" "$scratch/teacher/usr" "$reference_chm" || status=1
exit $status
