# tamrix_package BUILD [REFERENCE_TAMRIX_GAS]: cuts the Debian packages from a
# finished build (tamrix_<version>_amd64.deb and tamrix-teacher_<version>_all.deb
# in BUILD), runs lintian on each (no error allowed), and checks their contents
# and their programs from unpacked copies. REFERENCE_TAMRIX_GAS is the runner
# whose output the packaged one must match (default: the build's own). Sourced,
# after setup.sh.
tamrix_package() {
    local build=$1 reference=${2:-$1/bin/tamrix-gas}
    rm -f "$build"/tamrix_*.deb "$build"/tamrix-teacher_*.deb
    (cd "$build" && cpack -G DEB >"$build/cpack.log") || { cat "$build/cpack.log"; return 1; }
    local deb teacher_deb
    deb=$(ls "$build"/tamrix_*_amd64.deb)
    teacher_deb=$(ls "$build"/tamrix-teacher_*_all.deb)
    for package in "$deb" "$teacher_deb"; do
        echo "Built $package"
        echo "\$ lintian $(basename "$package")"
        lintian --fail-on error "$package" || return 1
    done
    bash "$TAMRIX_ROOT/packaging/checks/check-package.sh" "$deb" "$teacher_deb" \
        "$reference" "$build/bin/TamrixTeacher.chm"
}
