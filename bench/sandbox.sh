# Sourced by the delivery benchmarks (back_to_back.sh, long_queue.sh,
# wakeup_latency.sh): the site each of them measures in. bench_python runs
# the Python body read from standard input after the shared Sandbox class,
# with the arguments given, in a private PID namespace when this user can
# make one, so the sandbox's daemon meets no other VPrintD of the machine.

private=()
if [ "$(id -u)" = 0 ] && unshare -p -f --mount-proc true 2> /dev/null; then
  private=(unshare -p -f --mount-proc)
fi

read -r -d '' sandbox_py << 'PY' || true
import os, random, shutil, signal, statistics, subprocess, sys, tempfile, time


class Sandbox:
    """A site of its own under a temporary directory: the application
    directory with the programs copied from a build, the printer list beside
    it, the spool tree under its own VPRINT_SYSROOT and one printer emulator
    on a loopback address, with two ports drawn from [first_port, +4000)."""

    def __init__(self, build, prefix, address, first_port, scale, programs=("VPrintD",)):
        self.build = os.path.abspath(build)
        self.root = tempfile.mkdtemp(prefix=prefix)
        self.address = address
        self.app, self.sysroot = f"{self.root}/opt/Vantra/vpxx", f"{self.root}/sys"
        self.emu_dir = f"{self.root}/printer"
        self.emulator = None
        port = random.randint(first_port, first_port + 4000)
        self.env = dict(os.environ, VPRINT_SYSROOT=self.sysroot, VPRINT_TIME_SCALE=str(scale),
                        VPRINT_STATUS_PORT=str(port), VPRINT_DATA_PORT=str(port + 1))
        os.makedirs(f"{self.app}/ppd")
        for program in programs:
            shutil.copy(f"{self.build}/bin/{program}", self.app)

    def spool(self, printer):
        return f"{self.sysroot}/var/spool/Vantra/vpxx/{printer}"

    def add_printers(self, printers):
        """The printer list names each printer at the emulator's address, and
        each gets its spool directory."""
        with open(f"{self.root}/opt/Vantra/M6zzprinters", "w") as entries:
            for printer in printers:
                entries.write(f"{printer} {self.address},{printer} {self.app}/ppd/{printer}.ppd NIS NoGui Default\n")
                os.makedirs(self.spool(printer))

    def start_emulator(self, *options, lifetime=600, quiet=False):
        """Starts the emulator and waits until it is ready."""
        output = subprocess.DEVNULL if quiet else None
        self.emulator = subprocess.Popen(
            [f"{self.build}/bin/printer_emulator", "--dir", self.emu_dir, "--address", self.address, *options,
             "--lifetime", str(lifetime)], env=self.env, stdout=output, stderr=output)
        while not os.path.exists(f"{self.emu_dir}/ready"):
            time.sleep(0.01)

    def start_daemon(self):
        subprocess.run([f"{self.app}/VPrintD"], env=self.env, check=True)

    def close(self):
        """Ends this sandbox's daemons and senders (found by their
        VPRINT_SYSROOT, never another's), the emulator, and removes the tree."""
        for pid in subprocess.run(["pgrep", "-x", "VPrintD"], capture_output=True, text=True).stdout.split():
            try:
                if f"VPRINT_SYSROOT={self.sysroot}".encode() in open(f"/proc/{pid}/environ", "rb").read():
                    os.kill(int(pid), signal.SIGKILL)
            except OSError:
                pass
        if self.emulator:
            self.emulator.terminate()
            self.emulator.wait()
        shutil.rmtree(self.root, ignore_errors=True)
PY

bench_python() {
  { printf '%s\n' "$sandbox_py"; cat; } | "${private[@]}" python3 - "$@"
}
