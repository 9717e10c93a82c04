#!/usr/bin/env bash
# Configures, builds and runs every test. Usage: scripts/test.sh [preset]
# (presets: default, asan, release; see CMakePresets.json).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
scripts/deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
