#!/usr/bin/env bash
# Sets up the machine, builds the sanitizer tree in build-asan/, checks the sources' format, starts the
# servers the tests need and runs every test with ctest. Extra arguments go to ctest (for example
# -L foundation).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh --no-build
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZUVO_SANITIZE=ON
cmake --build build-asan
cmake --build build-asan --target check-format
# The Debian package, from a release tree with only the programs it holds; ctest's package_check
# (label packaging, scripts/package-check.sh) checks and installs it.
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build-pkg --target deb

servers=()
cleanup() {
    for s in "${servers[@]}"; do "$root/scripts/$s" stop || true; done
}
trap cleanup EXIT
for s in db-mariadb.sh db-postgres.sh; do
    if [ -x "scripts/$s" ]; then
        "scripts/$s" start
        servers+=("$s")
    fi
done
[ -f build-asan/test-servers.env ] && rm -f build-asan/test-servers.env
for s in "${servers[@]}"; do "scripts/$s" env >>build-asan/test-servers.env; done
if [ -f build-asan/test-servers.env ]; then
    set -a
    # shellcheck disable=SC1091
    . build-asan/test-servers.env
    set +a
fi

# Tests that need a database server fail, rather than skip, when the server is missing here.
export ZUVO_TEST_REQUIRE_SERVERS=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
scripts/fuzz.sh
ctest --test-dir build-asan --output-on-failure --timeout 600 "$@"
