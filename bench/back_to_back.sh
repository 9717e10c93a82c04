#!/usr/bin/env bash
# How long a printer's next job waits for the previous one, at time scale 1:
# JOBS small jobs (default 6) queued at once to one printer emulator that
# closes the connection as soon as the data has arrived; for every job after
# the first, the time from the moment the previous job's control file is gone
# (the sender delivered it and removed its files) to the emulator's first
# received byte of the next one. Prints one Markdown table row per build
# directory given (median and range in milliseconds), so a build of an older
# commit can be measured in the same run.
# usage: bench/back_to_back.sh [build-dir ...]   (default build-release)
# Needs the daemon and the emulator built (bench/daemon_bench.sh builds both),
# this machine's loopback address 127.0.9.2 and two free ports.
set -euo pipefail
cd "$(dirname "$0")/.."
builds=("$@")
[ ${#builds[@]} -eq 0 ] && builds=(build-release)
private=()
if [ "$(id -u)" = 0 ] && unshare -p -f --mount-proc true 2> /dev/null; then
  private=(unshare -p -f --mount-proc)
fi
for build in "${builds[@]}"; do
"${private[@]}" python3 - "$build" "${JOBS:-6}" << 'PY'
import os, random, shutil, signal, statistics, subprocess, sys, tempfile, time

build, jobs = os.path.abspath(sys.argv[1]), int(sys.argv[2])
root = tempfile.mkdtemp(prefix="vprint-back-to-back-")
port = random.randint(46000, 50000)
app, sysroot = f"{root}/opt/Vantra/vpxx", f"{root}/sys"
spool = f"{sysroot}/var/spool/Vantra/vpxx/lab1"
env = dict(os.environ, VPRINT_SYSROOT=sysroot, VPRINT_TIME_SCALE="1",
           VPRINT_STATUS_PORT=str(port), VPRINT_DATA_PORT=str(port + 1))
os.makedirs(f"{app}/ppd")
os.makedirs(spool)
shutil.copy(f"{build}/bin/VPrintD", app)
with open(f"{root}/opt/Vantra/M6zzprinters", "w") as entries:
    entries.write(f"lab1 127.0.9.2,lab1 {app}/ppd/lab1.ppd NIS NoGui Default\n")
emu_dir = f"{root}/printer"
emulator = subprocess.Popen([f"{build}/bin/printer_emulator", "--dir", emu_dir, "--address", "127.0.9.2",
                             "--reply-close", "--quiet-ms", "50", "--lifetime", "600"], env=env)
try:
    while not os.path.exists(f"{emu_dir}/ready"):
        time.sleep(0.01)
    for n in range(1, jobs + 1):
        with open(f"{spool}/D{n}.bench", "w") as data:
            data.write("%!PS\nshowpage\n" * 100)
        with open(f"{spool}/.C{n}.bench", "w") as control:
            control.write(f"127.0.9.2 NIS D{n}.bench bench")
        os.rename(f"{spool}/.C{n}.bench", f"{spool}/C{n}.bench")
        time.sleep(0.02)  # queue order by the moment each control file is put in place
    subprocess.run([f"{app}/VPrintD"], env=env, check=True)
    gone, first = {}, {}
    deadline = time.monotonic() + 60 * jobs
    while len(first) < jobs or len(gone) < jobs:
        now = time.monotonic()
        if now > deadline:
            sys.exit(f"{build}: not all jobs delivered: {sorted(os.listdir(spool))}")
        for n in range(1, jobs + 1):
            received = f"{emu_dir}/job-{n}"
            if n not in first and os.path.exists(received) and os.path.getsize(received) > 0:
                first[n] = now
            if n not in gone and n in first and not os.path.exists(f"{spool}/C{n}.bench"):
                gone[n] = now
        time.sleep(0.0005)
    gaps = [(first[n + 1] - gone[n]) * 1000 for n in range(1, jobs)]
    print("| %s: previous job delivered to next job's first byte, scale 1 | %d gaps | median %.0f ms | %.0f to %.0f ms |"
          % (sys.argv[1], len(gaps), statistics.median(gaps), min(gaps), max(gaps)))
finally:
    for pid in subprocess.run(["pgrep", "-x", "VPrintD"], capture_output=True, text=True).stdout.split():
        try:
            if f"VPRINT_SYSROOT={sysroot}".encode() in open(f"/proc/{pid}/environ", "rb").read():
                os.kill(int(pid), signal.SIGKILL)
        except OSError:
            pass
    emulator.terminate()
    emulator.wait()
    shutil.rmtree(root, ignore_errors=True)
PY
done
