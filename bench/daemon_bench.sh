#!/usr/bin/env bash
# The daemon's benchmarks, in one run:
#  1. throughput: a job through the sender to the printer emulator on
#     loopback against a raw copy of the same file over a loopback socket,
#     RUNS times (default 6) with the ratios per run and their medians
#     (bench/sender_ratio.sh over bench_sender_bench; VPRINT_BENCH_JOB_MB sets
#     the size, default 200; CPUS the CPUs it is pinned to, default 4,5);
#  2. scale: the cycle work over 1,000 printer directories, idle and with one
#     job each, with the memory growth over all cycles (bench_daemon_scan_bench);
#  3. the real VPrintD over 1,000 printer directories with one busy job each,
#     for SECONDS seconds (default 60) with a 1/1000 time scale (a pause of
#     5 to 19 ms between passes): its resident memory and CPU time sampled
#     every 10 seconds.
# Usage: bench/daemon_bench.sh [build-dir] [seconds]
# The real daemon of part 3 needs this machine to itself: it is skipped when
# another VPrintD runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
seconds=${2:-60}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVPRINT_BUILD_BENCH=ON -DVPRINT_WERROR=OFF > /dev/null
cmake --build "$build" --target bench_sender_bench bench_daemon_scan_bench printer_emulator VPrintD > /dev/null

bench/sender_ratio.sh "$build" "${RUNS:-6}"
"$build/bench/bench_daemon_scan_bench"

if pgrep -x VPrintD > /dev/null; then
  echo "another VPrintD runs: skipping the real daemon's run"
  exit 0
fi
root=$(mktemp -d /tmp/vprint-daemon-bench-XXXXXX)
trap 'kill -9 $(pgrep -f -x "$root/VPrintD" ) 2> /dev/null || true; rm -rf "$root"' EXIT
mkfifo "$root/lp0"
for i in $(seq 0 999); do
  dir="$root/var/spool/Vantra/vpxx/p$i"
  mkdir -p "$dir"
  printf '%%!PS\n' > "$dir/D1.job"
  printf '%s DIRECT D1.job bench' "$root/lp0" > "$dir/C1.job"
done
cp "$build/bin/VPrintD" "$root/VPrintD"
VPRINT_SYSROOT="$root" VPRINT_TIME_SCALE=0.001 "$root/VPrintD"
sleep 1
daemon=$(pgrep -f -x -o "$root/VPrintD")
ticks=$(getconf CLK_TCK)
echo "real VPrintD $daemon over 1000 printers, one busy job each:"
echo "seconds senders rss_kb cpu_ms"
for t in $(seq 0 10 "$seconds"); do
  [ "$t" -gt 0 ] && sleep 10
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$daemon/status")
  cpu=$(awk -v tck="$ticks" '{sub(/.*\) /, ""); print ($12 + $13) * 1000 / tck}' "/proc/$daemon/stat")
  senders=$(($(pgrep -f -x "$root/VPrintD" | wc -l) - 1))
  echo "$t $senders $rss $cpu"
done
