#!/usr/bin/env python3
"""Drives the front end's menus once through for each PPD file, in a sandbox
of its own: steps every main-menu choice, enters every sub-menu (steps its
entries, types the margins, Default Settings, Okay), sets Copies, then
Default Settings, stores the settings, and prints a text document. Meant
for the sanitizer build; prints one line per PPD and the counts, and ends
with status 1 when a run failed or a sanitizer reported something.
Usage: scripts/menusweep.py [BIN_DIR [PPD_DIR]]
       (defaults: build-asan/bin and ../shared/ppd)"""
import os, re, select, shutil, subprocess, sys, tempfile, time

here = os.path.dirname(os.path.abspath(__file__))
bindir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'build-asan', 'bin')
ppddir = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, '..', '..', 'shared', 'ppd'))
if not os.path.isdir(ppddir):
    print(f'menusweep: no PPD folder {ppddir}; nothing to do')
    sys.exit(0)
ppds = sorted(f for f in os.listdir(ppddir) if f.endswith('.ppd'))
root = tempfile.mkdtemp(prefix='menusweep-')
app = f'{root}/opt/Vantra/vpxx'
os.makedirs(app); os.makedirs(f'{root}/home/ann/work')
shutil.copy(f'{bindir}/vprvpxxtty', app)
sysroot = f'{root}/sys'
lines = []
for i, p in enumerate(ppds):
    os.makedirs(f'{sysroot}/var/spool/Vantra/vpxx/q{i}')
    lines.append(f'q{i} 127.0.0.9,q{i} {ppddir}/{p} LOCAL_NET\n')
open(f'{root}/opt/Vantra/M6zzprinters', 'w').write(''.join(lines))
work = f'{root}/home/ann/work'
open(f'{work}/a.txt', 'w').write('hello\nworld\n')
env = dict(os.environ, VPRINT_SYSROOT=sysroot, VPRINT_TIME_SCALE='0.01', HOME=f'{root}/home/ann',
           VPrintFileSourceDir=work, ASAN_OPTIONS='detect_leaks=0')
ENTRY = re.compile(r'^ ?\s*(\d+)\) (.*?)\s*$')

class Run:
    def __init__(self, i):
        self.p = subprocess.Popen([f'{app}/vprvpxxtty', f'-Pq{i}', 'a.txt'], cwd=app, env=env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = b''; self.err = b''; self.steps = 0
    def read(self):
        # Until the output has been quiet for a moment after a prompt-like
        # end, or the process has ended.
        start = len(self.out); deadline = time.time() + 20; last = time.time()
        while time.time() < deadline:
            r, _, _ = select.select([self.p.stdout, self.p.stderr], [], [], 0.05)
            for f in r:
                data = os.read(f.fileno(), 65536)
                if data: last = time.time()
                if f is self.p.stdout: self.out += data
                else: self.err += data
            text = self.out[start:].decode('latin-1')
            if self.p.poll() is not None and not r: return text
            if text.endswith((': ', '] ', 'continue ')) and time.time() - last > 0.15: return text
        return self.out[start:].decode('latin-1')
    def send(self, line):
        self.steps += 1
        self.p.stdin.write((line + '\n').encode()); self.p.stdin.flush()
        return self.read()

def entries(screen):
    menu = screen[screen.rfind('\f'):]
    found = []
    for line in menu.split('\n'):
        m = ENTRY.match(line)
        if m: found.append((int(m.group(1)), m.group(2), ' [' in m.group(2)))
    return found

def drive(run, screen, depth):
    for number, label, value in entries(screen):
        if value:
            arg = ' 1' if '[0.500]' in label or label.startswith('Copies') else ''
            if label.startswith('Print to file'): continue
            screen = run.send(f'{number}{arg}')
        elif depth < 4:
            sub = run.send(str(number))
            drive(run, sub, depth + 1)
            run.send('d')
            screen = run.send('s')
    return screen

stats = dict(ppds=len(ppds), runs=0, status0=0, jobs=0, steps=0, asan=0, ubsan=0)
for i, p in enumerate(ppds):
    run = Run(i)
    screen = run.read()
    screen = drive(run, screen, 0)
    run.send('d')
    run.p.stdin.write(b's\n'); run.p.stdin.flush(); time.sleep(0.05)
    run.send(f'{work}/stored{i}')
    run.send('p')
    try: run.p.wait(30)
    except subprocess.TimeoutExpired: run.p.kill()
    run.err += run.p.stderr.read()
    stats['runs'] += 1; stats['steps'] += run.steps
    stats['status0'] += run.p.returncode == 0
    err = run.err.decode('latin-1')
    if 'AddressSanitizer' in err: stats['asan'] += 1; print(p, err[:2000])
    if 'runtime error' in err: stats['ubsan'] += 1; print(p, err[:2000])
    if run.p.returncode != 0: print(p, 'status', run.p.returncode, err[-500:])
    spool = f'{sysroot}/var/spool/Vantra/vpxx/q{i}'
    stats['jobs'] += any(f.startswith('C') for f in os.listdir(spool))
    print(p, 'status', run.p.returncode, 'steps', run.steps, flush=True)
print(stats)
shutil.rmtree(root)
sys.exit(1 if stats['asan'] or stats['ubsan'] or stats['status0'] != stats['runs'] else 0)
