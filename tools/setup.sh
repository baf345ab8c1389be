#!/usr/bin/env bash
# Sets up a Debian 12 machine for DXF Orvalia and builds it.
#   tools/setup.sh run    install what is missing, build, open the window on an example
#                         (or, without a display, turn the example into OUT.ISO and a PNG)
#   tools/setup.sh test   install what is missing, build, run every test (under the C locale and
#                         under a decimal-comma one), fuzz a while, and run every test again in
#                         a sanitizer build
#   tools/setup.sh build  install what is missing and build
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
job=${1:-run}
build=${ORVALIA_BUILD_DIR:-build}
asan_build=${ORVALIA_ASAN_BUILD_DIR:-build-asan}
fuzz_seconds=${ORVALIA_FUZZ_SECONDS:-120}

packages=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev googletest libgtest-dev
          libgmock-dev fonts-dejavu-core xvfb xauth locales-all clang libclang-rt-14-dev
          clang-format python3 python3-ezdxf python3-numpy libtomlplusplus-dev linuxcnc-uspace
          nlohmann-json3-dev appstream)
# The machine profile checks feed the grbl programs to an npm package (installed by the test
# command into tests/node/node_modules); node and npm from Debian where the machine has none.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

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
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}

run_tests() {
    local dir=$1 locale=$2
    echo "Tests in $dir under LC_ALL=$locale"
    LC_ALL=$locale QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
}

install_missing
case "$job" in
    build)
        configure_and_build "$build"
        ;;
    run)
        configure_and_build "$build"
        example=examples/bracket.dxf
        if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
            exec "$build/app/orvalia" "$example"
        fi
        echo "No display: running the batch command instead (the window needs one; try xvfb-run)."
        "$build/app/orvalia-cli" "$example" --pass iso --png bracket.png --json
        echo "Wrote OUT.ISO and bracket.png."
        ;;
    test)
        # The layers' include arrows and the one format, before anything is built.
        tools/check_arrows
        git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
        configure_and_build "$build" -DORVALIA_WERROR=ON
        # The toolpath generator the grbl programs are checked with, beside the tests.
        npm install --prefix tests/node --no-audit --no-fund --no-save --loglevel=error
        # The window sets the user's locale, and the program must not notice: the whole suite
        # under the C locale and under one with a decimal comma.
        run_tests "$build" C
        run_tests "$build" de_DE.UTF-8
        # A bounded fuzz run of the whole road (its own clang build, see fuzz/run.sh).
        bash fuzz/run.sh "$fuzz_seconds" 1
        # AddressSanitizer and UndefinedBehaviorSanitizer: any finding stops the test at once.
        # The window's tests run there too: Qt is not instrumented, but our code around it is.
        configure_and_build "$asan_build" -DORVALIA_WERROR=ON -DORVALIA_SANITIZE=ON
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
            run_tests "$asan_build" de_DE.UTF-8
        ;;
    *)
        echo "usage: tools/setup.sh run|test|build" >&2
        exit 2
        ;;
esac
