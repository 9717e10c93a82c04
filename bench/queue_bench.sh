#!/usr/bin/env bash
# What a user waits for around a job, at time scale 1 (hyperfine):
#  1. the front end queuing a two-line text to a printer without menus, from
#     its start to its end (the control file is in place before it ends); the
#     daemon it starts is a stand-in that ends at once, so no daemon runs;
#  2. vprm QUEUE - removing 10,000 queued jobs (the jobs are made again
#     before every run, outside the time measured).
# Usage: bench/queue_bench.sh [build-dir] [runs]
# Everything happens in a temporary sandbox under VPRINT_SYSROOT.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
runs=${2:-20}
command -v hyperfine > /dev/null || { echo "hyperfine is not installed: skipping"; exit 0; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVPRINT_WERROR=OFF > /dev/null
cmake --build "$build" --target vprvpxxtty vprm > /dev/null

root=$(mktemp -d /tmp/vprint-queue-bench-XXXXXX)
trap 'rm -rf "$root"' EXIT
app=$root/opt/Vantra/vpxx
spool=$root/sys/var/spool/Vantra/vpxx/laser
mkdir -p "$app/ppd" "$spool" "$root/work"
cp "$build/bin/vprvpxxtty" "$build/bin/vprm" "$app/"
cp /bin/true "$app/VPrintD"
echo "laser 127.0.0.2,laser $app/ppd/laser.ppd LOCAL_NET NoGui Default" > "$root/opt/Vantra/M6zzprinters"
printf 'first line\nsecond line\n' > "$root/work/two-lines.txt"
export VPRINT_SYSROOT=$root/sys VPRINT_TIME_SCALE=1 VPrintFileSourceDir=$root/work

echo "== front end: a two-line text queued (time scale 1)"
cd "$app"
# Without a shell between hyperfine and the program (-N), so the figure is
# the front end's own and not a shell's start-up subtracted again.
hyperfine -N --warmup 3 --runs "$runs" \
  --prepare "find $spool -name [CD]* -delete" \
  "$app/vprvpxxtty -Plaser -n two-lines.txt"

echo "== vprm laser - over 10,000 jobs (time scale 1)"
make_jobs="python3 -c 'import os,sys
d=sys.argv[1]
for i in range(10000):
    n=\"%d.doc\" % i
    open(os.path.join(d,\"D\"+n),\"w\").write(\"%!PS\\n\")
    open(os.path.join(d,\"C\"+n),\"w\").write(\"127.0.0.2 LOCAL_NET D\"+n+\" root\")' $spool"
hyperfine --runs 5 --prepare "$make_jobs" --output=null "$app/vprm laser -"
