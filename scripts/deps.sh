#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev ecj libsdl2-dev libpng-dev pcf2bdf xfonts-100dpi
          xvfb xdotool openjdk-17-jdk-headless)
case "${1:-}" in
    --bench) packages+=(openjdk-17-jre-zero) ;;
    # The fuzz targets: clang and its libFuzzer runtime.
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    # The WebAssembly build and its browser tests.
    --web) packages=(emscripten chromium python3) ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}" >&2
    SUDO=""
    if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >&2
fi
