#!/usr/bin/env bash
# Builds and runs one libFuzzer target (tests/fuzz/<target>_fuzz.cpp) with
# the fuzz preset: clang, ASan and UBSan, everything instrumented.
# Usage: scripts/fuzz.sh <target> [seconds]
# Seeds:   tests/fuzz/seeds/<target>/   (committed; every build replays them as a test)
# Corpus:  fuzz-build/corpus/<target>/  (working corpus, not committed)
# A crash input lands in fuzz-build/; keep it as a regression seed.
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1
seconds=${2:-60}
out=fuzz-build
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${target}_fuzz"
mkdir -p "$out/corpus/$target"
"$out/fuzz/${target}_fuzz" -max_total_time="$seconds" -artifact_prefix="$out/${target}-" \
  "$out/corpus/$target" "tests/fuzz/seeds/$target"
