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
source bench/sandbox.sh
builds=("$@")
[ ${#builds[@]} -eq 0 ] && builds=(build-release)
for build in "${builds[@]}"; do
bench_python "$build" "${JOBS:-6}" << 'PY'
jobs = int(sys.argv[2])
box = Sandbox(sys.argv[1], "vprint-back-to-back-", "127.0.9.2", 46000, 1)
spool = box.spool("lab1")
box.add_printers(["lab1"])
try:
    box.start_emulator("--reply-close", "--quiet-ms", "50")
    for n in range(1, jobs + 1):
        with open(f"{spool}/D{n}.bench", "w") as data:
            data.write("%!PS\nshowpage\n" * 100)
        with open(f"{spool}/.C{n}.bench", "w") as control:
            control.write(f"127.0.9.2 NIS D{n}.bench bench")
        os.rename(f"{spool}/.C{n}.bench", f"{spool}/C{n}.bench")
        time.sleep(0.02)  # queue order by the moment each control file is put in place
    box.start_daemon()
    gone, first = {}, {}
    deadline = time.monotonic() + 60 * jobs
    while len(first) < jobs or len(gone) < jobs:
        now = time.monotonic()
        if now > deadline:
            sys.exit(f"{sys.argv[1]}: not all jobs delivered: {sorted(os.listdir(spool))}")
        for n in range(1, jobs + 1):
            received = f"{box.emu_dir}/job-{n}"
            if n not in first and os.path.exists(received) and os.path.getsize(received) > 0:
                first[n] = now
            if n not in gone and n in first and not os.path.exists(f"{spool}/C{n}.bench"):
                gone[n] = now
        time.sleep(0.0005)
    gaps = [(first[n + 1] - gone[n]) * 1000 for n in range(1, jobs)]
    print("| %s: previous job delivered to next job's first byte, scale 1 | %d gaps | median %.0f ms | %.0f to %.0f ms |"
          % (sys.argv[1], len(gaps), statistics.median(gaps), min(gaps), max(gaps)))
finally:
    box.close()
PY
done
