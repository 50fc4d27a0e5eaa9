#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUVA_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
# The engine tests are heavy; a few at a time keep the machine responsive.
jobs=$(nproc); (( jobs > 6 )) && jobs=6
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" "$@"
