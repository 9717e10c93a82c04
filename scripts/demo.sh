#!/usr/bin/env bash
# The suite's main job, shown in a sandbox. Until the front end lands this
# builds the suite and lists the programs that exist.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
echo "built programs:"; ls build/bin
