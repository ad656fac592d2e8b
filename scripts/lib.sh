# Shared by the scripts: package installation and the build's cache settings.
# shellcheck shell=bash

KORVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The build needs these; juce-modules-source brings the JUCE modules, its CMake package and juceaide.
KORVANE_BUILD_PACKAGES=(
    g++ cmake ninja-build pkg-config juce-modules-source
    libfftw3-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev libfreetype-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
)
# ardour and python3 run the DAW cases (tests/daw).
KORVANE_TEST_PACKAGES=(libgtest-dev xvfb xauth binutils ardour python3)

# Installs whatever of the named Debian packages is missing, without prompting.
korvane_apt_install()
{
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Uses ccache when it is installed; __DATE__ in JUCE's sources would otherwise defeat it.
korvane_cmake_cache_args()
{
    if command -v ccache >/dev/null 2>&1; then
        export CCACHE_SLOPPINESS=time_macros
        export CCACHE_BASEDIR="$KORVANE_ROOT"
        echo "-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
    fi
}
