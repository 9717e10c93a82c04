#!/usr/bin/env bash
# Ten files sent back to back through a private CUPS, once through the
# suite's backend vprint (CUPS -> vprint -> the suite's spool -> VPrintD ->
# printer) and once through CUPS's own socket backend straight to the same
# printer emulator; the same files, the same printer, rounds taking turns.
# Prints per round the seconds from enabling the queue with the ten jobs in
# it until the printer has closed all ten and CUPS lists none of them, the ratio suite / socket,
# the median ratio, and the load average before and after, as Markdown for
# bench/RESULTS.md.
#
# usage: bench/cups_compare.sh [build-dir] [rounds]   (defaults: build-release, 5)
# environment: VPRINT_BENCH_FILE_KB  size of each file (default 64)
# Needs root (the private cupsd runs its backends as lp, as an installed one
# does), cupsd, lp and lpadmin; CUPS's socket backend is taken from Debian's
# cups package (apt-get download, unpacked here; nothing is installed). The
# suite's daemon runs in a sandbox (VPRINT_SYSROOT) in a private PID
# namespace, and cupsd listens on a loopback port of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/ratios.sh
repo=$PWD
build=${1:-build-release}
rounds=${2:-5}
kb=${VPRINT_BENCH_FILE_KB:-64}
. bench/have.sh

[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (cupsd runs its backends as lp)" >&2; exit 1; }
have cupsd cups-daemon && have lp cups-client && have lpadmin cups-client && have cupsenable cups-client || exit 1
if [ -z "${VPRINT_BENCH_NAMESPACE:-}" ]; then
  export VPRINT_BENCH_NAMESPACE=1
  exec unshare -p -f --mount-proc "$0" "$@"
fi
[ -d "$build" ] || cmake --preset release >/dev/null
cmake --build "$build" --target vprvpxxtty VPrintD vprint printer_emulator >/dev/null

work=$(mktemp -d /tmp/vprint-cups-bench.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in $(sandbox_daemons); do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
# The sandbox's daemon and senders, found by the sandbox path in their environment.
sandbox_daemons() {
  local dir
  for dir in /proc/[0-9]*; do
    [ "$(cat "$dir/comm" 2>/dev/null)" = VPrintD ] || continue
    { tr '\0' '\n' <"$dir/environ"; } 2>/dev/null | grep -qx "VPRINT_SYSROOT=$work/sys" && echo "${dir#/proc/}"
  done
}
trap cleanup EXIT
chmod 755 "$work"

# CUPS's socket backend, from Debian's package of it.
(cd "$work" && apt-get download cups >/dev/null 2>&1 && dpkg-deb -x cups_*.deb cupspkg) ||
  { echo "$0: cannot fetch CUPS's socket backend (apt-get download cups)" >&2; exit 1; }

# The suite in the sandbox: programs, a PPD, the printer list, the spool.
export VPRINT_SYSROOT=$work/sys VPRINT_STATUS_PORT=$((30000 + RANDOM % 20000))
export VPRINT_DATA_PORT=$((VPRINT_STATUS_PORT + 1))
address=127.0.0.81
app=$work/opt/Vantra/vpxx
mkdir -p "$app/ppd" "$app/settings" "$VPRINT_SYSROOT/var/spool/Vantra/vpxx/lab1"
chmod 755 "$work/opt" "$work/opt/Vantra" "$VPRINT_SYSROOT" "$VPRINT_SYSROOT/var" "$VPRINT_SYSROOT/var/spool"
chmod 1777 "$VPRINT_SYSROOT/var/spool/Vantra/vpxx/lab1"
for program in vprvpxxtty VPrintD vprint; do cp "$build/bin/$program" "$app/"; done
cp tests/fixtures/ppd/basic.ppd "$app/ppd/basic.ppd"
echo "lab1 $address,lab1 $app/ppd/basic.ppd LOCAL_NET NoGui Default" >"$work/opt/Vantra/M6zzprinters"
"$app/VPrintD"  # the root daemon, as an installed system starts it at boot

# The printer: answers idle, replies as soon as the sender half-closes after
# its data (both backends do), and closes. The quiet time is long, so a
# sender that pauses mid-job on a loaded machine is not cut off as a
# finished one (that made the suite retry after its 30 s pause).
"$build/bin/printer_emulator" --dir "$work/printer" --address "$address" --status-port "$VPRINT_STATUS_PORT" \
  --data-port "$VPRINT_DATA_PORT" --reply '%%[ status: idle ]%%\r\n' --quiet-ms 5000 --reply-close \
  --lifetime 3600 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -f "$work/printer/ready" ] && break; sleep 0.1; done

# The private cupsd, as the tests make it, with both backends.
cups=$work/cups
mkdir -p "$cups/etc/ppd" "$cups/spool/tmp" "$cups/log" "$cups/state" "$cups/cache" "$cups/bin/backend"
for sub in daemon filter notifier cgi-bin monitor driver; do
  [ -e "/usr/lib/cups/$sub" ] && ln -s "/usr/lib/cups/$sub" "$cups/bin/$sub"
done
ln -s "$app/vprint" "$cups/bin/backend/vprint"
install -m 755 "$work/cupspkg/usr/lib/cups/backend-available/socket" "$cups/bin/backend/socket"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$cups/etc/cups-files.conf" <<CONF
ServerRoot $cups/etc
RequestRoot $cups/spool
TempDir $cups/spool/tmp
StateDir $cups/state
CacheDir $cups/cache
ServerBin $cups/bin
DataDir /usr/share/cups
AccessLog $cups/log/access_log
ErrorLog $cups/log/error_log
PageLog $cups/log/page_log
Printcap $cups/state/printcap
FileDevice No
User lp
Group lp
SystemGroup root
SetEnv VPRINT_SYSROOT $VPRINT_SYSROOT
SetEnv VPRINT_STATUS_PORT $VPRINT_STATUS_PORT
SetEnv VPRINT_DATA_PORT $VPRINT_DATA_PORT
CONF
printf 'Listen 127.0.0.1:%s\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\nMaxJobs 0\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n' \
  "$port" >"$cups/etc/cupsd.conf"
cupsd -f -c "$cups/etc/cupsd.conf" -s "$cups/etc/cups-files.conf" >/dev/null 2>&1 &
pids+=($!)
server=localhost:$port
export CUPS_SERVER=$server
for _ in $(seq 200); do
  lpadmin -h "$server" -x no-such-queue 2>&1 | grep -q "does not exist" && break
  sleep 0.1
done
lpadmin -h "$server" -p viasuite -v vprint:/lab1 -E
lpadmin -h "$server" -p viasocket -v "socket://$address:$VPRINT_DATA_PORT" -E

# Ten files of the same size, PostScript comments and text.
for n in $(seq 1 10); do
  python3 -c "import sys; n, kb = sys.argv[1:]; line = '%% file ' + n + ' ' + 'x' * 60 + '\n'
sys.stdout.write('%!PS\n' + line * (int(kb) * 1024 // len(line)))" "$n" "$kb" >"$work/file$n.ps"
done

closed() {
  local count
  count=$(grep -c '^close ' "$work/printer/events.log" 2>/dev/null) || true
  echo "${count:-0}"
}
# Seconds from the moment the queue is enabled with all ten jobs in it until
# the printer has closed ten more jobs and CUPS lists none. The jobs are
# queued while the queue is disabled, so the time of lp itself (slow on a
# loaded machine) is not part of the figure.
send_ten() {
  local queue=$1 before start
  before=$(closed)
  cupsdisable -h "$server" "$queue"
  for n in $(seq 1 10); do lp -h "$server" -d "$queue" "$work/file$n.ps" >/dev/null; done
  start=$(date +%s.%N)
  cupsenable -h "$server" "$queue"
  for _ in $(seq 6000); do
    [ "$(closed)" -ge $((before + 10)) ] && [ -z "$(lpstat -h "$server" -o "$queue")" ] && break
    sleep 0.02
  done
  [ "$(closed)" -ge $((before + 10)) ] || { echo "$queue: the printer did not get all ten jobs" >&2; exit 1; }
  python3 -c "import sys, time; print(f'{time.time() - float(sys.argv[1]):.2f}')" "$start"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
send_ten viasocket >/dev/null  # warm-up: both paths once
send_ten viasuite >/dev/null
echo "| round | vprint backend (s) | socket backend (s) | ratio |"
echo "|---|---|---|---|"
ratios=()
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then
    suite=$(send_ten viasuite); socket=$(send_ten viasocket)
  else
    socket=$(send_ten viasocket); suite=$(send_ten viasuite)
  fi
  r=$(ratio "$suite" "$socket")
  ratios+=("$r")
  echo "| $round | $suite | $socket | $r |"
done
middle=$(median "${ratios[@]}")
echo
echo "median ratio vprint / socket: $middle (ten ${kb} KiB files back to back, $rounds rounds)"
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) CPUs"
