#!/usr/bin/env bash
# Installs what is missing, builds, and runs build/mivo with the arguments given. Without a
# display the VM runs headless and writes its last screen to a PNG file.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
if [[ ! -f build/build.ninja ]]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# Only what running needs: the tests build with ./test.sh.
cmake --build build -j"$(nproc)" --target runtime >&2
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${MIVO_SCREENSHOT:-}" ]]; then
    export MIVO_SCREENSHOT="$PWD/build/screenshot.png"
    echo "No display: running headless; the last screen goes to $MIVO_SCREENSHOT" >&2
fi
# Without arguments the VM itself only prints its usage text: start the default application.
if (($# == 0)); then
    set -- mivo/ui/Welcome
fi
build/mivo "$@" && status=0 || status=$?
if [[ -n "${MIVO_SCREENSHOT:-}" && -f "$MIVO_SCREENSHOT" ]]; then
    echo "Screenshot of the last screen: $MIVO_SCREENSHOT" >&2
fi
exit "$status"
