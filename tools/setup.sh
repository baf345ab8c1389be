#!/usr/bin/env bash
# Sets up a Debian 12 machine for DXF Orvalia and builds it.
#   tools/setup.sh run    install what is missing, build, open the window on an example
#                         (or, without a display, turn the example into OUT.ISO and a PNG)
#   tools/setup.sh test   install what is missing, build, run every test
#   tools/setup.sh build  install what is missing and build
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
job=${1:-run}
build=${ORVALIA_BUILD_DIR:-build}

packages=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev googletest libgtest-dev
          libgmock-dev fonts-dejavu-core xvfb xauth locales-all)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

configure_and_build() {
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$build" --parallel "$(nproc)"
}

install_missing
case "$job" in
    build)
        configure_and_build
        ;;
    run)
        configure_and_build
        example=examples/bracket.dxf
        if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
            exec "$build/app/orvalia" "$example"
        fi
        echo "No display: running the batch command instead (the window needs one; try xvfb-run)."
        "$build/app/orvalia-cli" "$example" --pass iso --png bracket.png --json
        echo "Wrote OUT.ISO and bracket.png."
        ;;
    test)
        configure_and_build -DORVALIA_WERROR=ON
        QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
        ;;
    *)
        echo "usage: tools/setup.sh run|test|build" >&2
        exit 2
        ;;
esac
