#!/usr/bin/env bash
# The daemon's own CPU time per delivered job while a long queue waits:
# JOBS jobs (default 10,000) queued at once to one printer emulator that
# closes the connection as soon as the data has arrived, time scale 0.001;
# the daemon's user and system time (its sender children not counted) from
# the tenth delivered job until STOP jobs (default all) are delivered,
# divided by the jobs delivered meanwhile (the start-up apart),
# and whether the printer received them in queue order. Prints one Markdown
# table row per build directory given, so an older build can be measured in
# the same run (with STOP set, as an older build may take long for them all).
# usage: [JOBS=n] [STOP=n] bench/long_queue.sh [build-dir ...]   (default build-release)
# Needs the daemon and the emulator built (bench/daemon_bench.sh builds both),
# this machine's loopback address 127.0.9.3 and two free ports.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/sandbox.sh
builds=("$@")
[ ${#builds[@]} -eq 0 ] && builds=(build-release)
for build in "${builds[@]}"; do
bench_python "$build" "${JOBS:-10000}" "${STOP:-0}" << 'PY'
build, jobs, stop = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) or int(sys.argv[2])
box = Sandbox(build, "vprint-long-queue-", "127.0.9.3", 50000, 0.001)
spool = box.spool("lab1")
box.add_printers(["lab1"])
ticks = os.sysconf("SC_CLK_TCK")

def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks

try:
    box.start_emulator("--reply-close", "--quiet-ms", "50", lifetime=7200, quiet=True)
    for n in range(jobs):
        job = "%05d.q" % n
        with open(f"{spool}/D{job}", "w") as data:
            data.write(f"job {job}\n")
        with open(f"{spool}/.C{job}", "w") as control:
            control.write(f"127.0.9.3 NIS D{job} bench")
        os.rename(f"{spool}/.C{job}", f"{spool}/C{job}")
    started = time.monotonic()
    box.start_daemon()
    daemon = None
    while daemon is None:
        for pid in subprocess.run(["pgrep", "-x", "VPrintD"], capture_output=True, text=True).stdout.split():
            try:
                status = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
            except OSError:
                continue  # a sender that ended meanwhile
            if int(status[3]) == int(pid) or status[3] == "1":  # the session leader, not a sender
                daemon = int(pid)
        time.sleep(0.001)
    # The start-up (the first pass lists, checks and cleans the whole
    # directory once) is counted apart: the figure is the cost per job of
    # the queue moving, from the tenth delivered job on.
    cpu, first_cpu, first_delivered = 0.0, None, 0
    while True:
        cpu = cpu_seconds(daemon)
        delivered = jobs - sum(1 for name in os.listdir(spool) if name.startswith("C"))
        if first_cpu is None and delivered >= 10:
            first_cpu, first_delivered = cpu, delivered
        if delivered >= stop:
            break
        if time.monotonic() - started > 3600:
            sys.exit(f"{build}: only {delivered} delivered after an hour")
        time.sleep(0.2)
    wall = time.monotonic() - started
    received = sorted((f for f in os.listdir(box.emu_dir) if f.startswith("job-")), key=lambda f: int(f[4:]))
    texts = [t for t in (open(f"{box.emu_dir}/{f}").read() for f in received) if t]  # a connection cut before the data is a failed attempt
    expected = ["job %05d.q\n" % n for n in range(len(texts))]
    order = "in order" if texts[:delivered] == expected[:delivered] else "OUT OF ORDER: %r" % [(t, e) for t, e in zip(texts, expected) if t != e][:3]
    print("| %s | %d queued | %d delivered in %.0f s, %s | start-up and first %d jobs %.0f ms"
          " | then daemon CPU %.2f ms per delivered job |"
          % (build, jobs, delivered, wall, order, first_delivered, first_cpu * 1000,
             (cpu - first_cpu) * 1000 / max(1, delivered - first_delivered)))
finally:
    box.close()
PY
done
