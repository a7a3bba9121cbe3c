#!/usr/bin/env bash
# Builds the VM for WebAssembly in build-web (Emscripten) and runs the browser tests: pages of the
# sample applications written by tools/mivo-web (with the class library, the fonts and the
# applications of the native build, BUILD_DIR or build) played in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${BUILD_DIR:-build}"
# Debian's Emscripten finds its JavaScript optimiser's parser (acorn) among Debian's node modules.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
if [[ ! -f build-web/build.ninja ]]; then
    emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build-web -j"$(nproc)"
rm -rf build-web/pages
MIVO_BUILD_DIR="$PWD/$build" python3 tests/web/browser_test.py --pages build-web/pages --make-pages
