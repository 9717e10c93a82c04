#!/usr/bin/env bash
# The suite's main job, shown in a sandbox: a user prints a PostScript file,
# a text file, a PDF file and a pipe with vprvpxxtty, the print daemon VPrintD delivers them to a
# network printer (the printer emulator on a loopback address) and to a
# directly attached printer (a FIFO that this script reads), and vpq and vprm
# show and remove a queued job.
#
# Everything lives under one temporary directory used as VPRINT_SYSROOT, with
# high ports for the printer and a small VPRINT_TIME_SCALE, so no root rights
# are needed and the run takes a few seconds. Only processes started here are
# stopped at the end, by process id. VPRINT_KEEP_DEMO=1 keeps the sandbox.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

# Only one VPrintD runs per machine: take the lock that the end-to-end tests
# take too, so the demo never meets another sandbox's daemon.
if [ -z "${VPRINT_DEMO_LOCKED:-}" ] && command -v flock >/dev/null; then
  export VPRINT_DEMO_LOCKED=1
  exec flock /tmp/vprint-e2e.lock "$repo/scripts/demo.sh" "$@"
fi

say() { printf '\n\033[1m== %s\033[0m\n' "$*"; }

say "Building the programs"
scripts/deps.sh
# VPRINT_DEMO_BUILD names an existing build directory to take the programs from.
build=${VPRINT_DEMO_BUILD:-$repo/build}
[ -n "${VPRINT_DEMO_BUILD:-}" ] || cmake --preset default >/dev/null
programs=(vprvpxxtty VPrintD vpq vprm vpadmin printer_emulator)
cmake --build "$build" --target "${programs[@]}" >/dev/null
echo "built ${programs[*]}"

sandbox=$(mktemp -d /tmp/vprint-demo.XXXXXX)
export VPRINT_SYSROOT=$sandbox/sysroot
export VPRINT_TIME_SCALE=0.05
export VPRINT_STATUS_PORT=$((20000 + RANDOM % 20000))
export VPRINT_DATA_PORT=$((VPRINT_STATUS_PORT + 1))
app=$sandbox/opt/Vantra/vpxx
spool=$VPRINT_SYSROOT/var/spool/Vantra/vpxx
started=()

# Stops what this script started: its own children by pid, and the daemon
# and its senders, found by the sandbox path in their environment.
cleanup() {
  set +e
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in $(sandbox_daemons); do kill -9 "$pid" 2>/dev/null; done
  wait 2>/dev/null
  if [ -n "${VPRINT_KEEP_DEMO:-}" ]; then echo "sandbox kept: $sandbox"; else rm -rf "$sandbox"; fi
}
sandbox_daemons() {
  local dir pid
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [ "$(cat "$dir/comm" 2>/dev/null)" = VPrintD ] || continue
    { tr '\0' '\n' <"$dir/environ"; } 2>/dev/null | grep -qx "VPRINT_SYSROOT=$VPRINT_SYSROOT" && echo "$pid"
  done
}
# Writes every new content of a printer's status file, one line each.
watch_status() {
  local file=$spool/$1/.status last="" now
  while :; do
    now=$(cat "$file" 2>/dev/null || true)
    if [ "$now" != "$last" ]; then printf '  .status: %q\n' "$now"; last=$now; fi
    sleep 0.01
  done
}
# Waits (at most 20 s) until no job is queued for the printers named.
wait_for_delivery() {
  local printer
  for _ in $(seq 2000); do
    for printer in "$@"; do ls "$spool/$printer"/C* >/dev/null 2>&1 && continue 2; done
    return 0
  done
  return 1
}
trap cleanup EXIT

say "Installing into $app"
mkdir -p "$app" "$sandbox/usr/bin" "$sandbox/home/ann"
for program in "${programs[@]}"; do
  [ "$program" = printer_emulator ] || cp "$build/bin/$program" "$app/"
done
# The command wrapper that the installer writes: it records the user's
# working directory and runs the front end in the application directory.
cat >"$sandbox/usr/bin/vprvpxxtty" <<EOF
#!/bin/sh

VPrintFileSourceDir=\`pwd\`
export VPrintFileSourceDir
cd $app
$app/vprvpxxtty "\$@"
EOF
chmod 755 "$sandbox/usr/bin/vprvpxxtty"
mkfifo "$sandbox/lp0"
# The printers are set up with vpadmin, as an administrator would: it checks
# each printer, copies its PPD file into the application's ppd folder, writes
# the printer list line and creates the spool directory.
# 'laser' and 'held' are network printers without menus; 'front' is a printer
# with menus: its PPD file gives the feature menus; with -n the stored (here:
# the PPD's default) settings are applied without showing them.
mkdir -p "$sandbox/ppds"
cp "$repo/tests/fixtures/ppd/basic.ppd" "$sandbox/ppds/laser.ppd"
cp "$repo/tests/fixtures/menupath/menus.ppd" "$sandbox/ppds/front.ppd"
vpadmin() {
  echo "\$ vpadmin $*"
  (cd "$sandbox/ppds" && "$app/vpadmin" "$@") 2>&1 | { grep -v '^WARNING: ' || true; } | sed 's/^/  /' || true
}
if [ "$(id -u)" -eq 0 ]; then
  vpadmin add laser --address 127.0.0.2 --ppd laser.ppd --no-menus --default
  vpadmin add front --device "$sandbox/lp0" --ppd front.ppd --banner start
  vpadmin add held --address 127.0.0.3 --ppd laser.ppd --no-menus
else
  echo "(not root: vpadmin changes nothing for other users, so the list is written directly)"
  mkdir -p "$app/ppd" "$spool/laser" "$spool/front" "$spool/held"
  cp "$sandbox/ppds/"*.ppd "$app/ppd/"
  cat >"$sandbox/opt/Vantra/M6zzprinters" <<EOF
laser 127.0.0.2,laser $app/ppd/laser.ppd LOCAL_NET NoGui Default
front $sandbox/lp0,front $app/ppd/front.ppd DIRECT BannerPageAtBeginning
held 127.0.0.3,held $app/ppd/laser.ppd LOCAL_NET NoGui
EOF
fi
vpadmin check
echo "printer list $sandbox/opt/Vantra/M6zzprinters:"
sed 's/^/  /' "$sandbox/opt/Vantra/M6zzprinters"

say "Starting the printers"
"$build/bin/printer_emulator" --dir "$sandbox/laser" --address 127.0.0.2 --lifetime 60 \
  --reply '%%[ job: demo; status: done ]%%\r\n' --quiet-ms 100 >/dev/null 2>&1 &
started+=($!)
# "held" answers no status query, so its jobs wait in the queue.
"$build/bin/printer_emulator" --dir "$sandbox/held" --address 127.0.0.3 --lifetime 60 --silent \
  >/dev/null 2>&1 &
started+=($!)
for _ in $(seq 100); do [ -f "$sandbox/laser/ready" ] && [ -f "$sandbox/held/ready" ] && break; sleep 0.1; done
echo "network printer 'laser' on 127.0.0.2 (status port $VPRINT_STATUS_PORT, job port $VPRINT_DATA_PORT)"
echo "network printer 'held' on 127.0.0.3, answering no status query"
cat "$sandbox/lp0" >"$sandbox/front.out" &
started+=($!)
echo "direct printer 'front' (with menus and a banner page) on the FIFO $sandbox/lp0"

watch_status laser >"$sandbox/laser-status.log" &
started+=($!)

# The front end names the job's owner (and the banner page's user) after the
# user who runs it, so the heading does too.
user=$(id -un)
say "Printing as user $user"
cd "$sandbox/home/ann"
cat >letter.ps <<'EOF'
%!PS-Adobe-3.0
%%Pages: 1
%%EndComments
/Times-Roman 18 selectfont
72 700 moveto (A letter printed through the vprint suite.) show
showpage
%%EOF
EOF
printf 'Shopping list\n  bread\n  milk\n  "quoted" and $(not run)\n  caf\303\251 au lait\n' >'list of things.txt'
# A small three-page A4 PDF, made here with Ghostscript (which the front end
# also uses to convert PDF documents for the printer).
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=report.pdf - <<'EOF'
%!PS
<< /PageSize [595 842] >> setpagedevice
/Helvetica findfont 24 scalefont setfont
1 1 3 { 72 760 moveto (Quarterly report, page ) show 3 string cvs show showpage } for
EOF
echo "\$ vprvpxxtty -Plaser letter.ps 'list of things.txt'"
"$sandbox/usr/bin/vprvpxxtty" -Plaser letter.ps 'list of things.txt'
echo "\$ printf 'Printed from a pipe\\n' | vprvpxxtty -Plaser"
printf 'Printed from a pipe\n' | "$sandbox/usr/bin/vprvpxxtty" -Plaser
echo "\$ vprvpxxtty -Pfront -n letter.ps 'list of things.txt' report.pdf"
"$sandbox/usr/bin/vprvpxxtty" -Pfront -n letter.ps 'list of things.txt' report.pdf
cd "$repo"
# The daemon may send a job before it can be listed: the listing is taken
# once, now, and says which printers' jobs were already sent.
for printer in laser front; do
  listing=$(ls -l "$spool/$printer" 2>/dev/null | grep ' [CD][0-9]' || true)
  if [ -n "$listing" ]; then
    echo "queued for '$printer' (control files C..., data files D...):"
    printf '%s\n' "$listing" | sed 's/^/  /'
    control=$(ls "$spool/$printer"/C* 2>/dev/null | head -1 || true)
    if [ -n "$control" ] && text=$(cat "$control" 2>/dev/null) && [ -n "$text" ]; then
      echo "  control file $(basename "$control"): $text"
    elif [ -n "$control" ]; then
      echo "  ($(basename "$control") was sent while it was listed)"
    fi
  else
    echo "queued for '$printer': nothing left; the daemon has already sent these jobs"
  fi
done

if [ -z "$(sandbox_daemons)" ]; then
  echo "VPrintD is not running (another one serves this spool tree): jobs stay queued"
else
  say "The daemon delivers; the status file of 'laser' as the job moved"
  wait_for_delivery laser front || echo "the jobs were not delivered within 20 seconds"
  sleep 0.5  # the daemon's next pass reports the printer idle again
  cat "$sandbox/laser-status.log"
fi

say "What the printers received"
if [ -f "$sandbox/laser/events.log" ]; then
  echo "event log of 'laser':"
  sed 's/^/  /' "$sandbox/laser/events.log"
  for job in "$sandbox"/laser/job-*; do
    [ -f "$job" ] || continue
    echo "$(basename "$job"): $(wc -c <"$job") bytes"
    sed 's/^/  | /' "$job"
  done
fi
echo "'front' (the FIFO): $(wc -c <"$sandbox/front.out") bytes: a banner page, the letter with the PPD's default feature code, the text converted to PostScript (in Latin-1) and the PDF converted to PostScript"
# The converted PDF brings Ghostscript's own prolog: of it only the page
# comments are shown.
tr -d '\r' <"$sandbox/front.out" | awk '
  /\(ps2write\)/ { pdf = 1; print; next }
  pdf { if (/^%%(Pages|Page:|BoundingBox)/) print; next }
  /^%%(Title|Creator|Pages|Page:|BoundingBox)|^\(|setpagedevice|^%%\[|showpage/' | head -60 | sed 's/^/  | /'
if command -v gs >/dev/null; then
  pages=$(gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox "$sandbox/front.out" 2>&1 | grep -c '^%%BoundingBox')
  echo "Ghostscript interprets it: $pages pages"
fi

say "vpq and vprm at work on 'held'"
cd "$sandbox/home/ann"
echo "\$ vprvpxxtty -Pheld letter.ps   ('held' answers no status query, so the job stays queued)"
"$sandbox/usr/bin/vprvpxxtty" -Pheld letter.ps >/dev/null
cd "$app"
echo "\$ vpq held"
./vpq held || true
job=$(cd "$spool/held" && ls C* 2>/dev/null | head -1)
vpadmin list
echo "\$ vprm held ${job#C}"
./vprm held "${job#C}" || true
echo "left in the spool directory of 'held': $(ls "$spool/held" | tr '\n' ' ')"

say "Done; cleaning up"
