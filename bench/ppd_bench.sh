#!/usr/bin/env bash
# Builds and runs the PPD load benchmark: the suite's parser against the
# peer's PPD library on the five largest files of ../shared/ppd, in one run.
# Installs the peer's development files (a benchmark-only dependency) when
# missing and the script runs as root; otherwise only the suite is measured.
# Usage: bench/ppd_bench.sh [build-dir] [extra benchmark arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
shift || true
if [ ! -e /usr/include/cups/ppd.h ] && ! pkg-config --exists cups 2>/dev/null; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y libcups2-dev pkg-config > /dev/null
  else
    echo "libcups2-dev missing and not root: measuring the suite's parser only"
  fi
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVPRINT_BUILD_BENCH=ON -DVPRINT_WERROR=OFF > /dev/null
cmake --build "$build" --target bench_ppd_bench
"$build/bench/bench_ppd_bench" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true "$@"
