#!/usr/bin/env bash
# Text to PostScript throughput against the usual converters.
#
# Generates one plain-text file (bench/gen_text.py, fixed seed), converts it
# with the suite's converter (bench_textps_bench --convert: ascii_print with
# the default layout, as the front end runs it) and, in the same run, with
# enscript -B, a2ps (one page per sheet, no borders) and paps, timed with
# hyperfine, and prints the throughput ratios as a Markdown table for
# bench/RESULTS.md.
#
# usage: bench/textps_bench.sh [SIZE_MB]          (default 100)
# environment: BUILD_DIR   release build directory (default build-release)
#              WORK        scratch directory for the input and the outputs (default
#                          /dev/shm/vprint-textps-bench when /dev/shm exists, so the
#                          converters are measured rather than the disk; else /tmp/...)
#              CPU         pin every converter to this CPU with taskset (default: not pinned)
#              RUNS        timed runs of the fast converters (default 5)
#              PAPS_RUNS   timed runs of paps, which is much slower (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."
size_mb=${1:-100}
build=${BUILD_DIR:-build-release}
default_work=/tmp/vprint-textps-bench
[ -d /dev/shm ] && default_work=/dev/shm/vprint-textps-bench
work=${WORK:-$default_work}
pin=
[ -n "${CPU:-}" ] && pin="taskset -c $CPU "
runs=${RUNS:-5}
paps_runs=${PAPS_RUNS:-1}

# Installs a package when its command is missing and we may; otherwise says
# in one line that its part is skipped.
have() {
  local command=$1 package=$2
  command -v "$command" >/dev/null && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$package" >/dev/null 2>&1 ||
      { apt-get update -q >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$package" >/dev/null 2>&1; } || true
  fi
  command -v "$command" >/dev/null && return 0
  echo "textps bench: $command not available, skipped" >&2
  return 1
}

have hyperfine hyperfine || exit 1
dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q 'install ok installed' ||
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q libbenchmark-dev >/dev/null 2>&1 || true

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVPRINT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_textps_bench >/dev/null
converter=$(realpath "$build/bench/bench_textps_bench")

mkdir -p "$work"
input=$work/input-${size_mb}MB.txt
if [ ! -s "$input" ]; then
  python3 bench/gen_text.py --size $((size_mb * 1048576)) >"$input"
fi

fast=(-n vprint "${pin}$converter --convert $input $work/vprint.ps")
have enscript enscript && fast+=(-n enscript "${pin}enscript -q -B -p $work/enscript.ps $input")
have a2ps a2ps && fast+=(-n a2ps "${pin}a2ps -q -1 --borders=no -o $work/a2ps.ps $input")
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/fast.json" "${fast[@]}" >&2
slow_json=
if have paps paps; then
  hyperfine --style basic --runs "$paps_runs" --export-json "$work/paps.json" \
    -n paps "${pin}paps --encoding=ISO-8859-1 $input > $work/paps.ps" >&2
  slow_json=$work/paps.json
fi

python3 - "$input" "$work" "$work/fast.json" $slow_json <<'PY'
import json, os, sys
input_path, work, *files = sys.argv[1:]
size_mb = os.path.getsize(input_path) / 1e6
results = [r for f in files for r in json.load(open(f))["results"]]
times = {r["command"]: r for r in results}
ours = times["vprint"]["mean"]
base = times.get("enscript", {}).get("mean")
print(f"Input: {size_mb:.1f} MB ({os.path.basename(input_path)}), {os.cpu_count()} CPUs\n")
print("| converter | mean time (s) | ± (s) | throughput (MB/s) | vs enscript | vprint is faster by |")
print("|---|---|---|---|---|---|")
for name in ["vprint", "enscript", "a2ps", "paps"]:
    if name not in times:
        continue
    r = times[name]
    ratio = f"{base / r['mean']:.2f}x" if base else "n/a"
    print(f"| {name} | {r['mean']:.3f} | {r['stddev'] or 0:.3f} | {size_mb / r['mean']:.0f} | {ratio} | "
          f"{r['mean'] / ours:.2f}x |")
print()
for name in ["vprint", "enscript", "a2ps", "paps"]:
    path = os.path.join(work, name + ".ps")
    if name in times and os.path.exists(path):
        print(f"- {name}: output {os.path.getsize(path) / 1e6:.1f} MB")
PY
