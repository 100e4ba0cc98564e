# Shared set-up for scripts/run and scripts/test: installs the Debian packages
# the build needs when any is missing. Sourced, not run.

TAMRIX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# Compilations are shared between checkouts in different folders. Depend mode
# takes the headers from the compiler's own dependency file instead of running
# the preprocessor a second time, which a cold cache pays on every file (about
# 5% of a cold build's CPU time here).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$TAMRIX_ROOT}"
export CCACHE_DEPEND="${CCACHE_DEPEND:-true}"
TAMRIX_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libgl-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev
    libsqlite3-dev libchm-dev fp-utils
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev lld clang-format
    xvfb xauth fonts-liberation2 locales ccache
    bindfs
    libxcb1-dev openbox
    qt6-svg-dev
    desktop-file-utils appstream lintian man-db groff-base file dpkg-dev
)

tamrix_install_packages() {
    local missing=()
    local package
    for package in "${TAMRIX_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo="sudo"
        else
            echo "These Debian packages are missing and this user cannot install them: ${missing[*]}" >&2
            echo "Run this script as root, or install them with apt-get first." >&2
            return 1
        fi
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# tamrix_build DIR BUILD_TYPE [extra cmake arguments...]
tamrix_build() {
    local dir=$1 type=$2
    shift 2
    cmake -S "$TAMRIX_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}
