#!/usr/bin/env bash
# PDF to PostScript conversion against pdftops (poppler-utils, used here for
# comparison only), timed with hyperfine on a real multi-page PDF.
#
# Three commands are timed in the same run:
#   gs-ps2write  the Ghostscript command the front end runs for a PDF
#                document (driver/pdfconvert.cpp: -q -dSAFER -dBATCH
#                -dNOPAUSE -sDEVICE=ps2write -sOutputFile=OUT -f IN);
#   front-end    vprvpxxtty -n queuing the PDF on a printer without menus in a
#                sandbox (copy into the private directory, conversion, job
#                written into the spool; no daemon runs);
#   pdftops      pdftops IN OUT.
# and the ratios are printed as a Markdown table for bench/RESULTS.md.
#
# usage: bench/pdf_bench.sh [PDF]   (default: the first multi-page PDF found
#                                    under /usr/share/doc)
# environment: BUILD_DIR  release build directory (default build-release)
#              RUNS       timed runs (default 10)
#              CPU        pin every command to this CPU with taskset
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=${BUILD_DIR:-build-release}
runs=${RUNS:-10}
pin=
[ -n "${CPU:-}" ] && pin="taskset -c $CPU "

. bench/have.sh
have hyperfine hyperfine || exit 1
have gs ghostscript || exit 1
have pdftops poppler-utils || exit 1

pdf=${1:-}
if [ -z "$pdf" ]; then
  for candidate in $(find /usr/share/doc -name '*.pdf' -size +100k 2>/dev/null | sort); do
    pages=$(pdfinfo "$candidate" 2>/dev/null | awk '/^Pages:/ {print $2}')
    if [ "${pages:-0}" -ge 10 ]; then pdf=$candidate; break; fi
  done
fi
[ -n "$pdf" ] || { echo "pdf bench: no multi-page PDF given or found under /usr/share/doc" >&2; exit 1; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target vprvpxxtty >/dev/null

work=$(mktemp -d /tmp/vprint-pdf-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
app=$work/opt/Vantra/vpxx
spool=$work/sysroot/var/spool/Vantra/vpxx/plain
mkdir -p "$app/ppd" "$spool" "$work/user"
cp "$build/bin/vprvpxxtty" "$app/"
cp "$repo/tests/fixtures/menupath/menus.ppd" "$app/ppd/plain.ppd"
echo "plain 127.0.0.9,plain $app/ppd/plain.ppd LOCAL_NET NoGui Default" >"$work/opt/Vantra/M6zzprinters"
cp "$pdf" "$work/user/input.pdf"
# The command runner's fixed pauses (after commands such as starting the
# daemon) are scaled away, so the conversion and the job writing are timed.
export VPRINT_SYSROOT=$work/sysroot VPrintFileSourceDir=$work/user VPRINT_TIME_SCALE=0.001

# The front end finds the printer list beside the directory it runs in, as
# the command wrapper starts it.
cd "$app"
echo "PDF: $pdf ($(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}') pages, $(stat -c %s "$pdf") bytes)" >&2
hyperfine --style basic -N --warmup 1 --runs "$runs" --export-json "$work/pdf.json" \
  -n gs-ps2write "${pin}gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -sOutputFile=$work/gs.ps -f $work/user/input.pdf" \
  --prepare "find $spool -name '[CD]*' -delete" \
  -n front-end "${pin}$app/vprvpxxtty -Pplain -n $work/user/input.pdf" \
  -n pdftops "${pin}pdftops $work/user/input.pdf $work/pdftops.ps" >&2

python3 - "$work/pdf.json" "$pdf" "$work" <<'PY'
import json, os, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
base = results["pdftops"]["mean"]
print(f"Input: {os.path.basename(sys.argv[2])}, {os.path.getsize(sys.argv[2])} bytes, {os.cpu_count()} CPUs\n")
print("| command | mean (s) | ± (s) | min (s) | time / pdftops |")
print("|---|---|---|---|---|")
for name in ["gs-ps2write", "front-end", "pdftops"]:
    r = results[name]
    print(f"| {name} | {r['mean']:.3f} | {r['stddev'] or 0:.3f} | {r['min']:.3f} | {r['mean'] / base:.2f}x |")
for name in ["gs.ps", "pdftops.ps"]:
    path = os.path.join(sys.argv[3], name)
    if os.path.exists(path):
        print(f"\n- {name}: {os.path.getsize(path) / 1e6:.2f} MB", end="")
print()
PY
