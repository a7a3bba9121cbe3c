#!/usr/bin/env bash
# Regenerates the reference screenshots of the sample applications from their scripts, with the
# build in BUILD_DIR (default: build). Look at every changed picture before committing it.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${BUILD_DIR:-build}"
cmake --build "$build" -j2 >&2
MIVO_UPDATE_REFERENCES=1 MIVO_BUILD_DIR="$PWD/$build" "$build/tests/apps_e2e_test"
git status --short tests/apps/reference
