#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
# Fails as well when the suite left a process of its own running.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUVA_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
# Everything the suite starts inherits this mark, and nothing else has it.
mark="$(date +%s%N)-$$-$RANDOM"
# The engine tests are heavy; a few at a time keep the machine responsive.
jobs=$(nproc); (( jobs > 6 )) && jobs=6
status=0
QUVA_TEST_RUN=$mark ctest --test-dir "$build" --output-on-failure --parallel "$jobs" "$@" || status=$?
bash "$root/scripts/leftover-processes.sh" "$mark" || { ((status)) || status=1; }
exit "$status"
