#!/usr/bin/env bash
# Builds and runs one libFuzzer target: tests/fuzz/<target>_fuzz.cpp, linked
# with the common runtime and the front end's sources, under ASan and UBSan.
# Usage: scripts/fuzz.sh <target> [seconds]
# Seeds:   tests/fuzz/seeds/<target>/   (committed)
# Corpus:  fuzz-build/corpus/<target>/  (working corpus, not committed)
# A crash input lands in fuzz-build/; keep it as a regression fixture.
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1
seconds=${2:-60}
out=fuzz-build
mkdir -p "$out/corpus/$target"
sources=$(ls common/*.cpp spool/*.cpp menu/*.cpp ppd/*.cpp driver/*.cpp tests/support/featuretable.cpp | grep -v -E '(/main|_main)\.cpp$')
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
  "tests/fuzz/${target}_fuzz.cpp" $sources -o "$out/${target}_fuzz"
seeds=tests/fuzz/seeds/$target
[ -d "$seeds" ] || seeds=
"$out/${target}_fuzz" -max_total_time="$seconds" -artifact_prefix="$out/${target}-" \
  "$out/corpus/$target" $seeds
