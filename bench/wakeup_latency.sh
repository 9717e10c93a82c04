#!/usr/bin/env bash
# How long a small job for an idle printer waits, at time scale 1, with the
# daemon running and idle, in a sandbox of its own:
#  1. from the moment its control file is put in place (the front end's last
#     step) to the printer emulator's first received byte;
#  2. from the start of the front end queuing a two-line text
#     (vprvpxxtty -P<printer> -n) to that first byte.
# Each ROUNDS times (default 20), alternately, every round on a printer of
# its own (a job's reply wait lasts 10 s). Prints the median and the range in
# milliseconds as Markdown table rows for bench/RESULTS.md.
# usage: bench/wakeup_latency.sh [build-dir] [rounds]   (default build-release, 20)
# Connections are numbered in accept order, so the rounds run one after the
# other. Needs the daemon, the front end and the emulator built
# (bench/daemon_bench.sh builds the first and the last) and this machine's
# loopback address 127.0.9.1 and two free ports.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
rounds=${2:-20}
source bench/sandbox.sh
bench_python "$build" "$rounds" << 'PY'
rounds = int(sys.argv[2])
box = Sandbox(sys.argv[1], "vprint-wakeup-", "127.0.9.1", 42000, 1, programs=("VPrintD", "vprvpxxtty"))
work = f"{box.root}/work"
box.env["VPrintFileSourceDir"] = work
printers = [f"lab{n}" for n in range(1, 2 * rounds + 1)]
os.makedirs(work)
# The installation's printer list: the front end takes its printers from it
# and the daemon sends only jobs that it allows.
box.add_printers(printers)
with open(f"{work}/two-lines.txt", "w") as text:
    text.write("first line\nsecond line\n")

def first_byte(n, start):
    received = f"{box.emu_dir}/job-{n}"
    while not (os.path.exists(received) and os.path.getsize(received) > 0):
        if time.monotonic() - start > 30:
            report = [f"round {n}: no byte after 30 s"]
            for path in (f"{box.emu_dir}/events.log", f"{box.sysroot}/var/spool/Vantra/VPrintD.log"):
                report.append(f"== {path}\n" + (open(path).read() if os.path.exists(path) else "(none)"))
            spool = box.spool(printers[n - 1])
            report.append(f"== {spool}: {sorted(os.listdir(spool))}")
            sys.exit("\n".join(report))
        time.sleep(0.0005)
    return (time.monotonic() - start) * 1000

def by_control_file(n, printer):
    spool, job = box.spool(printer), f"{n}.bench"
    with open(f"{spool}/D{job}", "w") as data:
        data.write("%!PS\nshowpage\n")
    with open(f"{spool}/.C{job}", "w") as control:
        control.write(f"127.0.9.1 NIS D{job} bench")
    start = time.monotonic()
    os.rename(f"{spool}/.C{job}", f"{spool}/C{job}")
    return first_byte(n, start)

def by_front_end(n, printer):
    start = time.monotonic()
    subprocess.run([f"{box.app}/vprvpxxtty", f"-P{printer}", "-n", "two-lines.txt"], cwd=box.app, env=box.env,
                   check=True, stdout=subprocess.DEVNULL)
    return first_byte(n, start)

try:
    box.start_emulator()
    box.start_daemon()
    log = f"{box.sysroot}/var/spool/Vantra/VPrintD.log"
    for _ in range(500):
        if os.path.exists(log):
            break
        time.sleep(0.01)
    else:
        sys.exit("no daemon came up: another VPrintD serves this machine (run as root for a private PID namespace)")
    time.sleep(0.5)  # the first pass is over
    waits = {by_control_file: [], by_front_end: []}
    for n, printer in enumerate(printers, 1):
        measure = by_control_file if n % 2 else by_front_end
        waits[measure].append(measure(n, printer))
        time.sleep(0.05)
    for measure, what in ((by_control_file, "control file in place"), (by_front_end, "front end started")):
        times = waits[measure]
        print("| %s to first byte, idle printer, scale 1 | %d rounds | median %.1f ms | %.1f to %.1f ms |"
              % (what, len(times), statistics.median(times), min(times), max(times)))
finally:
    box.close()
PY
