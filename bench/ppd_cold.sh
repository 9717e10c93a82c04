#!/usr/bin/env bash
# PPD loads as the programs do them: one load in a fresh process, the
# suite's parser against the peer's PPD library, on every file of
# ../shared/ppd and an evenly spread sample of the openprinting PPDs that
# Debian ships (downloaded once into a temporary folder, never into the
# repository), pinned to one CPU, in interleaved rounds; then the warm loop
# (load, release, load again in one process) on the five largest files.
# Also prints the machine's cost of a first page touch and of an
# open+write+close, which bound the cold figures.
# Usage: bench/ppd_cold.sh [build-dir] [rounds] [sample]
# Environment: CPU (default 5), CORPUS (default /tmp/vprint-ppd-corpus).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
rounds=${2:-3}
sample=${3:-300}
cpu=${CPU:-5}
corpus=${CORPUS:-/tmp/vprint-ppd-corpus}

if [ ! -e /usr/include/cups/ppd.h ] && ! pkg-config --exists cups 2>/dev/null; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y libcups2-dev pkg-config > /dev/null
  else
    echo "libcups2-dev missing and not root: no peer to compare with"; exit 1
  fi
fi
if [ ! -d "$corpus/ppd" ]; then
  mkdir -p "$corpus/deb"
  (cd "$corpus/deb" && apt-get download openprinting-ppds > /dev/null && dpkg -x openprinting-ppds_*.deb pkg)
  python3 bench/ppd_corpus.py "$corpus/deb/pkg/usr/lib/cups/driver/openprinting-ppds" "$corpus/ppd"
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVPRINT_BUILD_BENCH=ON > /dev/null
cmake --build "$build" --target bench_ppd_cold_bench bench_ppd_bench bench_machine_costs_bench > /dev/null

taskset -c "$cpu" "$build/bench/bench_machine_costs_bench" /tmp
total=$(find -L "$corpus/ppd" -name '*.ppd' | wc -l)
step=$(( total / sample > 0 ? total / sample : 1 ))
mapfile -t files < <(ls ../shared/ppd/*.ppd; find -L "$corpus/ppd" -name '*.ppd' | sort | awk -v s="$step" -v n="$sample" '(NR - 1) % s == 0 && c++ < n')
echo "cold: ${#files[@]} files, $rounds rounds, CPU $cpu, load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 bench/ppd_cold.py "$build/bench/bench_ppd_cold_bench" "$cpu" "$rounds" "${files[@]}"
echo "warm loop:"
taskset -c "$cpu" "$build/bench/bench_ppd_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 2>&1 | grep median
