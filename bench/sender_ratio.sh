#!/usr/bin/env bash
# Sender throughput against a raw loopback copy, as ratios per run.
#
# Runs bench_sender_bench RUNS times (5 repetitions of 3 jobs each, in random
# order, so both sides see the same machine) and prints, per run, the median
# throughput of the sender and of the raw copies with 64 KiB and 2,000-byte
# writes and the sender's ratio to each, then the median ratios over all
# runs, as Markdown table rows for bench/RESULTS.md.
#
# usage: bench/sender_ratio.sh [build-dir] [runs]   (defaults: build-release, 6)
# environment: CPUS  pin the benchmark and the emulator to these CPUs
#                    (taskset list, default 4,5; empty: not pinned)
#              VPRINT_BENCH_JOB_MB  job size in MB (default 200)
# The build directory must hold a release build with bench_sender_bench and
# printer_emulator (bench/daemon_bench.sh builds them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
runs=${2:-6}
cpus=${CPUS-4,5}
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for run in $(seq 1 "$runs"); do
  "${pin[@]}" "$build/bench/bench_sender_bench" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
    --benchmark_format=json 2> /dev/null > "$results.$run"
  echo "$results.$run" >> "$results"
done

python3 - "$results" << 'PY'
import json, statistics, sys

def medians(path):
    rates = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name = b["run_name"].split("/iterations")[0]
            rates[name] = b["bytes_per_second"] / 1e6
    return rates, json.load(open(path))["context"].get("load_avg", [0])[0]

print("| run | load | sender | raw copy, 64 KiB | raw copy, 2,000 B | ratio to 64 KiB | ratio to 2,000 B |")
print("|---|---|---|---|---|---|---|")
to_64k, to_2000 = [], []
for run, path in enumerate(open(sys.argv[1]).read().split(), 1):
    rates, load = medians(path)
    sender = rates["BM_SenderToEmulator"]
    raw_64k = rates["BM_RawCopyToEmulator/65536"]
    raw_2000 = rates["BM_RawCopyToEmulator/2000"]
    to_64k.append(sender / raw_64k)
    to_2000.append(sender / raw_2000)
    print(f"| {run} | {load:.1f} | {sender:,.0f} MB/s | {raw_64k:,.0f} MB/s | {raw_2000:,.0f} MB/s "
          f"| {to_64k[-1]:.2f} | {to_2000[-1]:.2f} |")
print(f"| median | | | | | {statistics.median(to_64k):.2f} | {statistics.median(to_2000):.2f} |")
PY
while read -r path; do rm -f "$path"; done < "$results"
