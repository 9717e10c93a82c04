#!/bin/sh
# The delivery soak at a size beyond what CI runs: the same test program
# (SoakTest in tests/e2e/delivery_soak_test.cpp) with more jobs, printers and
# daemon kills, in private PID and network namespaces like every end-to-end
# test. Its last line holds the counts that bench/RESULTS.md records.
#   tests/soak/run.sh [JOBS [PRINTERS [KILLS]]]     (default 2000 40 12)
# BUILD names the build directory (default build/default's binary folder).
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$here/build}
program=$build/tests/test_e2e_delivery_soak_test
[ -x "$program" ] || { echo "run.sh: build first (cmake --build --preset default): $program is missing" >&2; exit 1; }
export SOAK_JOBS=${1:-2000} SOAK_PRINTERS=${2:-40} SOAK_KILLS=${3:-12}
echo "soak: $SOAK_JOBS jobs, $SOAK_PRINTERS printers, $SOAK_KILLS daemon kills; load $(cut -d' ' -f1-3 /proc/loadavg)"
cd "$build/tests"
exec nice "$here/tests/support/isolated.sh" "$program" --gtest_filter='SoakTest.*'
