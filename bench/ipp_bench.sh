#!/usr/bin/env bash
# vprint-ipp against the CUPS backend path, in one run:
#  1. latency: a 10-page PDF from the client's request to the printer's
#     first byte, once as an IPP Print-Job to vprint-ipp (ipptool; the server
#     hands it to the front end, the daemon sends it) and once through the
#     suite's CUPS backend run as CUPS runs it for a raw queue (DEVICE_URI
#     vprint:/QUEUE, the file as its sixth argument; the front end, the
#     daemon). Trials take turns; the printer emulator's event log shows
#     the first byte, polled every 2 ms by the same loop for both paths.
#  2. idle memory: vprint-ipp's resident set with 1 and with 100 queues
#     (the same PPD), and a private cupsd's with the same 100 queues as
#     driverless IPP queues pointing at vprint-ipp, each measured once the
#     server has made every printer and idled for 3 seconds.
# Prints Markdown for bench/RESULTS.md.
#
# usage: bench/ipp_bench.sh [build-dir] [trials]   (defaults: build-release, 7)
# Needs root (a private PID and network namespace, made here), ipptool,
# gs, and for the memory peer cupsd and lpadmin. Everything runs in a
# sandbox (VPRINT_SYSROOT) with loopback only.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/ratios.sh
repo=$PWD
build=${1:-build-release}
trials=${2:-7}
. bench/have.sh

[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (private namespaces)" >&2; exit 1; }
have ipptool cups-ipp-utils && have gs ghostscript || exit 1
if [ -z "${VPRINT_BENCH_NAMESPACE:-}" ]; then
  export VPRINT_BENCH_NAMESPACE=1
  exec unshare -p -f --mount-proc -n /bin/sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
[ -d "$build" ] || cmake --preset release >/dev/null
cmake --build "$build" --target vprvpxxtty VPrintD vprint vprint-ipp printer_emulator >/dev/null

work=$(mktemp -d /tmp/vprint-ipp-bench.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.5
  for pid in $(pgrep -x VPrintD); do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

export VPRINT_SYSROOT=$work/sys VPRINT_STATUS_PORT=23701 VPRINT_DATA_PORT=23702
address=127.0.0.91
app=$work/opt/Vantra/vpxx
list=$work/opt/Vantra/M6zzprinters
mkdir -p "$app/ppd" "$app/settings" "$VPRINT_SYSROOT/var/spool/Vantra/vpxx"
chmod 755 "$work/opt" "$work/opt/Vantra" "$VPRINT_SYSROOT" "$VPRINT_SYSROOT/var" "$VPRINT_SYSROOT/var/spool" \
  "$VPRINT_SYSROOT/var/spool/Vantra"
for program in vprvpxxtty VPrintD vprint vprint-ipp; do cp "$build/bin/$program" "$app/"; done
cp tests/fixtures/ipp/laser.ppd "$app/ppd/laser.ppd"

# queues N: a printer list of N queues to the emulator, with their spool directories.
queues() {
  : >"$list"
  for n in $(seq 1 "$1"); do
    local q=laser$n
    [ "$n" -eq 1 ] && q=laser
    echo "$q $address,$q $app/ppd/laser.ppd LOCAL_NET" >>"$list"
    mkdir -p "$VPRINT_SYSROOT/var/spool/Vantra/vpxx/$q"
    chmod 1777 "$VPRINT_SYSROOT/var/spool/Vantra/vpxx/$q"
  done
}

# The printer: idle, replies once the data has stopped, and closes.
"$build/bin/printer_emulator" --dir "$work/printer" --address "$address" --status-port "$VPRINT_STATUS_PORT" \
  --data-port "$VPRINT_DATA_PORT" --reply '%%[ status: idle ]%%\r\n' --quiet-ms 20 --reply-close \
  --lifetime 3600 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -f "$work/printer/ready" ] && break; sleep 0.1; done

# The 10-page PDF.
ps=""
for p in $(seq 1 10); do ps="$ps /Helvetica findfont 24 scalefont setfont 72 700 moveto (page $p of ten) show showpage"; done
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$work/ten.pdf" -c "$ps"

port=23703
# server: starts vprint-ipp and waits until it has made the printers of the list.
server() {
  local count=$1
  "$app/vprint-ipp" server -o server-port=$port -o listen-hostname=127.0.0.1 -o log-level=info \
    -o log-file="$work/ipp.log" >/dev/null 2>&1 &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 600); do
    made=$(grep -c 'is the printer' "$work/ipp.log" 2>/dev/null || true)
    [ "${made:-0}" -ge "$count" ] && break
    sleep 0.1
  done
  sleep 1
}
stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  rm -f "$work/ipp.log"
}

cat >"$work/print.test" <<'TEST'
{ OPERATION Print-Job GROUP operation-attributes-tag
ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en
ATTR uri printer-uri $uri ATTR name requesting-user-name bench
ATTR mimeMediaType document-format application/pdf
FILE ten.pdf STATUS successful-ok }
TEST

# first_byte COMMAND...: seconds from the command's start to the printer's
# first received byte of the next connection; waits until that job is closed.
first_byte() {
  python3 - "$work/printer/events.log" "$@" <<'PY'
import os, subprocess, sys, time
log, command = sys.argv[1], sys.argv[2:]
def events():
    try:
        return open(log).read()
    except OSError:
        return ""
n = events().count("\nconnect ") + events().startswith("connect ") + 1
start = time.monotonic()
child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=os.path.dirname(log) + "/..")
while f"received {n} " not in events():
    if time.monotonic() - start > 120:
        sys.exit("no first byte within 120 s")
    time.sleep(0.002)
print(f"{time.monotonic() - start:.3f}")
while f"close {n} " not in events():
    time.sleep(0.01)
child.wait()
PY
}
via_ipp() { first_byte ipptool -T 60 "ipp://127.0.0.1:$port/ipp/print/laser" print.test; }
via_backend() { DEVICE_URI=vprint:/laser first_byte "$app/vprint" 1 bench ten 1 "" "$work/ten.pdf"; }

queues 1
server 1
via_ipp >/dev/null  # warm-up: both paths once
via_backend >/dev/null
sleep 0.5
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "### Latency: a 10-page PDF to the printer's first byte"
echo
echo "| trial | vprint-ipp Print-Job (s) | CUPS backend path (s) | ratio |"
echo "|---|---|---|---|"
ratios=()
for trial in $(seq 1 "$trials"); do
  if [ $((trial % 2)) -eq 1 ]; then
    ipp=$(via_ipp); sleep 0.3; backend=$(via_backend)
  else
    backend=$(via_backend); sleep 0.3; ipp=$(via_ipp)
  fi
  sleep 0.3
  r=$(ratio "$ipp" "$backend")
  ratios+=("$r")
  echo "| $trial | $ipp | $backend | $r |"
done
middle=$(median "${ratios[@]}")
echo
echo "median ratio vprint-ipp / CUPS backend path: $middle ($trials trials)"
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) CPUs"

rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
sleep 3
one=$(rss_kib "$server_pid")
stop_server
queues 100
server 100
sleep 3
hundred=$(rss_kib "$server_pid")
made=$(grep -c 'is the printer' "$work/ipp.log" || true)

cups_line="| cupsd, the same 100 queues as driverless IPP queues to vprint-ipp | (cupsd or lpadmin missing) | |"
if command -v cupsd >/dev/null && command -v lpadmin >/dev/null; then
  cups=$work/cups
  mkdir -p "$cups/etc/ppd" "$cups/spool/tmp" "$cups/log" "$cups/state" "$cups/cache"
  cat >"$cups/etc/cups-files.conf" <<CONF
ServerRoot $cups/etc
RequestRoot $cups/spool
TempDir $cups/spool/tmp
StateDir $cups/state
CacheDir $cups/cache
ServerBin /usr/lib/cups
DataDir /usr/share/cups
AccessLog $cups/log/access_log
ErrorLog $cups/log/error_log
PageLog $cups/log/page_log
Printcap $cups/state/printcap
User lp
Group lp
SystemGroup root
CONF
  printf 'Listen 127.0.0.1:23704\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n' \
    >"$cups/etc/cupsd.conf"
  cupsd -f -c "$cups/etc/cupsd.conf" -s "$cups/etc/cups-files.conf" >/dev/null 2>&1 &
  cupsd_pid=$!
  pids+=("$cupsd_pid")
  for _ in $(seq 200); do
    lpadmin -h 127.0.0.1:23704 -x no-such-queue 2>&1 | grep -q "does not exist" && break
    sleep 0.1
  done
  cups_ok=0
  for n in $(seq 1 100); do
    q=laser$n
    [ "$n" -eq 1 ] && q=laser
    lpadmin -h 127.0.0.1:23704 -p "$q" -v "ipp://127.0.0.1:$port/ipp/print/$q" -m everywhere -E 2>/dev/null &&
      cups_ok=$((cups_ok + 1))
  done
  sleep 3
  cups_line="| cupsd, the same 100 queues as driverless IPP queues to vprint-ipp ($cups_ok made) | $(rss_kib "$cupsd_pid") | $(python3 -c "import sys; print(f'{int(sys.argv[1]) / int(sys.argv[2]):.2f}')" "$hundred" "$(rss_kib "$cupsd_pid")") |"
fi

echo
echo "### Idle memory (resident set, KiB)"
echo
echo "| server | RSS (KiB) | vprint-ipp with 100 queues / this |"
echo "|---|---|---|"
echo "| vprint-ipp, 1 queue | $one | $(python3 -c "import sys; print(f'{int(sys.argv[1]) / int(sys.argv[2]):.2f}')" "$hundred" "$one") |"
echo "| vprint-ipp, 100 queues ($made printers made) | $hundred | 1.00 |"
echo "$cups_line"
