#!/usr/bin/env bash
# Text to PostScript against enscript, in rounds, at several input sizes.
#
# Generates plain-text inputs (bench/gen_text.py, fixed seed) and times with
# hyperfine, pinned to one CPU, in rounds where the commands take turns run
# by run:
#   vprint-18    bench_textps_convert: ascii_print with the converter's own
#                default layout (Letter portrait, 18 pt margins);
#   vprint-36    the same with 36 pt margins, the front end's default layout
#                (half an inch from the Text File Options Menu);
#   front-end    the whole front end, vprvpxxtty -n, queuing the text to a
#                printer with menus in a sandbox (start-up, PPD, printer
#                list and user look-ups, conversion into the spool; no
#                daemon: a stand-in that ends at once; pauses scaled away);
#   enscript     enscript -B -p (its default layout, no headers).
# Each round's ratios come from that round's means, so a loaded machine
# moves both sides alike; every round is printed with the load average, then
# the median, lowest and highest ratio per size. With PEERS=1, a2ps and paps
# are timed once at the largest size as well.
#
# usage: bench/textps_bench.sh [SIZE_MB ...]      (default: 1 100)
# environment: BUILD_DIR  release build directory (default build-release)
#              WORK       scratch directory (default /dev/shm/vprint-textps-bench,
#                         else /tmp/...), so the converters are measured, not the disk
#              CPU        the CPU every command is pinned to (default 1)
#              ROUNDS     rounds per size (default 10)
#              RUNS       timed runs per command and round (default 3)
#              PEERS      1: also a2ps and paps, once
#              BEFORE     a command of another build that converts INPUT OUTPUT with the 18 pt
#                         layout (its bench_textps_convert), timed as before-18
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 100)
build=${BUILD_DIR:-build-release}
default_work=/tmp/vprint-textps-bench
[ -d /dev/shm ] && default_work=/dev/shm/vprint-textps-bench
work=${WORK:-$default_work}
cpu=${CPU:-1}
rounds=${ROUNDS:-10}
runs=${RUNS:-3}

. bench/have.sh

have hyperfine hyperfine || exit 1
have enscript enscript || exit 1
dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q 'install ok installed' ||
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q libbenchmark-dev >/dev/null 2>&1 || true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVPRINT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_textps_convert vprvpxxtty >/dev/null
converter=$(realpath "$build/bench/bench_textps_convert")

# The front end's sandbox: a printer with menus, the small Letter PPD of the
# converter's tests, and a daemon stand-in that ends at once.
mkdir -p "$work"
work=$(realpath "$work")
sandbox=$work/sandbox
rm -rf "$sandbox"
app=$sandbox/opt/Vantra/vpxx
spool=$sandbox/sys/var/spool/Vantra/vpxx/laser
mkdir -p "$app/ppd" "$spool"
cp "$build/bin/vprvpxxtty" "$app/"
cp tests/fixtures/textps/pagesize.ppd "$app/ppd/laser.ppd"
cp /bin/true "$app/VPrintD"
echo "laser 127.0.0.2,laser $app/ppd/laser.ppd LOCAL_NET Default" >"$sandbox/opt/Vantra/M6zzprinters"
# env starts the front end in the installation directory, as the print
# service does; it adds one small program start to the front end's times.
front_end="env -C $app VPRINT_SYSROOT=$sandbox/sys VPRINT_TIME_SCALE=0.001 VPrintFileSourceDir=$work"
front_end+=" ./vprvpxxtty -Plaser -n"

commands=(-n vprint-18 "$converter $work/INPUT $work/vprint-18.ps"
  -n vprint-36 "$converter --margins 36 $work/INPUT $work/vprint-36.ps"
  -n front-end "$front_end INPUT")
if [ -n "${BEFORE:-}" ]; then
  commands+=(-n before-18 "$BEFORE $work/INPUT $work/before-18.ps")
fi
commands+=(-n enscript "enscript -q -B -p $work/enscript.ps $work/INPUT")

echo "CPU $cpu of $(nproc); $(date -u '+%Y-%m-%d %H:%M UTC')"
for size in "${sizes[@]}"; do
  input=input-${size}MB.txt
  [ -s "$work/$input" ] || python3 bench/gen_text.py --size $((size * 1048576)) >"$work/$input"
  echo
  echo "Input: $size MiB ($input), $rounds rounds of $runs runs of each command, taking turns, after one"
  echo "warm-up run; mean seconds per round"
  echo
  : >"$work/rounds-$size.txt"
  # One hyperfine call per run of every command, so the commands take turns
  # and a burst of load on the CPU falls on all of them alike.
  time_all() {
    taskset -c "$cpu" hyperfine -N --style none --runs 1 --prepare "find $spool -name '[CD]*' -delete" \
      --export-json "$1" "${commands[@]//INPUT/$input}" >/dev/null 2>&1
  }
  time_all "$work/warm-up.json"
  for round in $(seq "$rounds"); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    for run in $(seq "$runs"); do
      time_all "$work/round-$round-$run.json"
      echo "$round $load $work/round-$round-$run.json" >>"$work/rounds-$size.txt"
    done
  done
  python3 - "$work/rounds-$size.txt" <<'PY'
import collections, json, statistics, sys
runs = collections.defaultdict(list)
loads = {}
for line in open(sys.argv[1]):
    number, load, path = line.split()
    loads.setdefault(number, load)
    runs[number].append({r["command"]: r["mean"] for r in json.load(open(path))["results"]})
rounds = [(number, loads[number], {name: statistics.mean(run[name] for run in timed) for name in timed[0]})
          for number, timed in runs.items()]
names = list(rounds[0][2])
ours = [n for n in names if n != "enscript"]
print("| round | load (1 min) | " + " | ".join(f"{n} (s)" for n in names) + " | " +
      " | ".join(f"enscript / {n}" for n in ours) + " |")
print("|---" * (2 + len(names) + len(ours)) + "|")
for number, load, means in rounds:
    print(f"| {number} | {load} | " + " | ".join(f"{means[n]:.4f}" for n in names) + " | " +
          " | ".join(f"{means['enscript'] / means[n]:.2f}x" for n in ours) + " |")
print()
for n in ours:
    ratios = [means["enscript"] / means[n] for _, _, means in rounds]
    print(f"- enscript / {n}: median {statistics.median(ratios):.2f}x, lowest {min(ratios):.2f}x, "
          f"highest {max(ratios):.2f}x over {len(ratios)} rounds")
PY
  rm -f "$work"/round-*.json "$work/warm-up.json" "$work/rounds-$size.txt"
done

if [ "${PEERS:-0}" = 1 ]; then
  input=$work/input-${sizes[-1]}MB.txt
  peers=()
  have a2ps a2ps && peers+=(-n a2ps "a2ps -q -1 --borders=no -o $work/a2ps.ps $input")
  have paps paps && peers+=(-n paps "sh -c 'paps --encoding=ISO-8859-1 $input > $work/paps.ps'")
  [ ${#peers[@]} -gt 0 ] && taskset -c "$cpu" hyperfine -N --style basic --runs 1 "${peers[@]}"
fi
