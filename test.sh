#!/usr/bin/env bash
# Installs what is missing, builds from scratch and runs every test suite three ways: a normal
# build; AddressSanitizer with UndefinedBehaviorSanitizer; and a collector stress build (a
# collection before every allocation, switch dispatch, sanitizers on) that runs every suite not
# tied to exact collection timing. After the normal build, the VM is built for WebAssembly and
# the sample applications run in headless Chromium (when Emscripten and Chromium can be
# installed). Last, every fuzz target runs once over its committed corpus, so that an input that
# once broke the VM keeps passing.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh

jobs=$(nproc)
run_suite() {
    local dir=$1; shift
    local exclude=$1; shift
    rm -rf "$dir"
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    if [[ -n "$exclude" ]]; then
        ctest --test-dir "$dir" --output-on-failure -j"$jobs" -E "$exclude"
    else
        ctest --test-dir "$dir" --output-on-failure -j"$jobs"
    fi
}

echo "== normal build" >&2
run_suite build "" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== web build and browser tests" >&2
if scripts/deps.sh --web; then
    rm -rf build-web
    tests/web/run.sh
else
    echo "Emscripten or Chromium cannot be installed: the web build and its browser tests are skipped" >&2
fi
echo "== AddressSanitizer and UndefinedBehaviorSanitizer" >&2
run_suite build-asan "" -DCMAKE_BUILD_TYPE=Debug -DMIVO_SANITIZE=ON
echo "== collector stress, switch dispatch" >&2
run_suite build-stress "GcExact" -DCMAKE_BUILD_TYPE=Debug -DMIVO_SANITIZE=ON \
    -DMIVO_GC_STRESS=ON -DMIVO_SWITCH_DISPATCH=ON
echo "== fuzz targets over their corpora" >&2
scripts/deps.sh --fuzz
rm -rf build-fuzz
fuzz/run.sh --replay
echo "All test suites passed." >&2
