#!/usr/bin/env bash
# How long a job queued for an idle printer waits for the daemon: from the
# moment its control file is put in place (the front end's last step) to the
# printer emulator's first received byte, at time scale 1, ROUNDS times
# (default 20), in a sandbox of its own. Prints the median and the range in
# milliseconds as a Markdown table row for bench/RESULTS.md.
# usage: bench/wakeup_latency.sh [build-dir] [rounds]   (default build-release, 20)
# Connections are numbered in accept order, so the rounds run one after the
# other. Needs the daemon and the emulator built (bench/daemon_bench.sh builds them)
# and this machine's loopback address 127.0.9.1 and two free ports.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
rounds=${2:-20}
python3 - "$build" "$rounds" << 'PY'
import os, random, shutil, signal, statistics, subprocess, sys, tempfile, time

build, rounds = sys.argv[1], int(sys.argv[2])
root = tempfile.mkdtemp(prefix="vprint-wakeup-")
port = random.randint(42000, 46000)
env = dict(os.environ, VPRINT_SYSROOT=root, VPRINT_TIME_SCALE="1",
           VPRINT_STATUS_PORT=str(port), VPRINT_DATA_PORT=str(port + 1))
spools = [f"{root}/var/spool/Vantra/vpxx/lab{n}" for n in range(1, rounds + 1)]
for spool in spools:
    os.makedirs(spool)  # one idle printer per round (a job's reply wait lasts 10 s)
emu_dir = f"{root}/printer"
emulator = subprocess.Popen([f"{build}/bin/printer_emulator", "--dir", emu_dir, "--address", "127.0.9.1",
                             "--lifetime", "600"], env=env)
daemon = None
try:
    while not os.path.exists(f"{emu_dir}/ready"):
        time.sleep(0.01)
    subprocess.run([f"{build}/bin/VPrintD"], env=env, check=True)
    time.sleep(0.5)  # the first pass is over
    waits = []
    for n, spool in enumerate(spools, 1):
        job = f"{n}.bench"
        with open(f"{spool}/D{job}", "w") as data:
            data.write("%!PS\nshowpage\n")
        with open(f"{spool}/.C{job}", "w") as control:
            control.write(f"127.0.9.1 NIS D{job} bench")
        start = time.monotonic()
        os.rename(f"{spool}/.C{job}", f"{spool}/C{job}")
        received = f"{emu_dir}/job-{n}"
        while not (os.path.exists(received) and os.path.getsize(received) > 0):
            time.sleep(0.0005)
        waits.append((time.monotonic() - start) * 1000)
        time.sleep(0.05)
    print("| control file in place to first byte, idle printer, scale 1 | %d rounds | median %.1f ms | %.1f to %.1f ms |"
          % (rounds, statistics.median(waits), min(waits), max(waits)))
finally:
    for pid in subprocess.run(["pgrep", "-x", "VPrintD"], capture_output=True, text=True).stdout.split():
        try:
            if f"VPRINT_SYSROOT={root}".encode() in open(f"/proc/{pid}/environ", "rb").read():
                os.kill(int(pid), signal.SIGKILL)
        except OSError:
            pass
    emulator.terminate()
    emulator.wait()
    shutil.rmtree(root, ignore_errors=True)
PY
