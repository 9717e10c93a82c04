#!/usr/bin/env bash
# Checks that two builds of the text converter write byte-identical
# PostScript: generated ASCII, Latin-1, UTF-8 (with characters cut by block
# ends and beyond Latin-1), escape-heavy, binary and benchmark texts, sizes
# around the block and read sizes, each with 18 pt and 36 pt margins.
#
# usage: bench/textps_identity.sh OLD NEW
#   OLD, NEW: programs that take [--margins POINTS] INPUT OUTPUT, such as
#   bench_textps_convert of two builds (keep a copy of the old one).
# environment: WORK    scratch directory (default: a new one under /tmp)
#              IGNORE  an extended regular expression: lines that match it are
#                      left out on both sides (for a deliberate change of one
#                      prolog line, such as the text font's encoding)
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 OLD NEW" >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "$2")
cd "$(dirname "$0")/.."
work=${WORK:-$(mktemp -d /tmp/vprint-textps-identity-XXXXXX)}
mkdir -p "$work/in"
python3 bench/gen_text.py --size $((8 * 1048576)) >"$work/in/benchmark.txt"
python3 - "$work/in" <<'PY'
import os, random, sys
folder = sys.argv[1]
rng = random.Random(7)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(1, 12))) for _ in range(3000)]

def text(size, word=lambda w: w):
    lines, total = [], 0
    while total < size:
        line = " ".join(word(rng.choice(words)) for _ in range(rng.randint(0, 40)))
        if rng.random() < 0.05:
            line = "\t" + line
        if rng.random() < 0.003:
            line += "\f"
        lines.append(line)
        total += len(line) + 1
    return "\n".join(lines)

def accented(w):
    return w + "é" if rng.random() < 0.1 else w

def write(name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)

write("ascii.txt", text(4_000_000).encode())
write("latin1.txt", text(4_000_000, accented).encode("latin-1"))
write("utf8.txt", text(4_000_000, accented).encode())
write("utf8-wide.txt", text(2_000_000, lambda w: w + rng.choice("€😀ßü中") if rng.random() < 0.3 else w).encode())
write("utf8-late-bad.txt", text(1_000_000, accented).encode() + b"\xe9\n" + text(100_000).encode())
write("utf8-cut.txt", ("éééééa" * 50_000).encode() + ("€ab" * 50_000).encode() + ("😀a" * 50_000).encode())
write("crlf.txt", text(1_000_000).replace("\n", "\r\n").encode())
escapes = b"()\\\x01\r\x7f\x80\xe9\xff"
write("escapes.txt", bytes(rng.choice(escapes) if rng.random() < 0.4 else rng.choice(b"abc def\t")
                           for _ in range(2_000_000)) + b"\n")
write("binary.bin", bytes(rng.getrandbits(8) for _ in range(1_000_000)))
write("long-lines.txt", (("x" * 5000 + " " * 3000 + "\t" * 50 + "y" * 100 + "\n") * 100).encode())
for size in [0, 1, 1999, 2000, 2001, 4001, 65535, 65536, 65537, 131089]:
    write(f"size-{size}.txt", text(size + 100)[:size].encode())
PY
checked=0
failed=0
for input in "$work"/in/*; do
  for margins in 18 36; do
    "$old" --margins "$margins" "$input" "$work/old.ps"
    "$new" --margins "$margins" "$input" "$work/new.ps"
    if [ -n "${IGNORE:-}" ]; then
      for side in old new; do grep -avE "$IGNORE" "$work/$side.ps" >"$work/$side.kept" || true; mv "$work/$side.kept" "$work/$side.ps"; done
    fi
    checked=$((checked + 1))
    cmp -s "$work/old.ps" "$work/new.ps" || { echo "DIFFERENT: $(basename "$input"), $margins pt margins"; failed=$((failed + 1)); }
  done
done
echo "textps identity: $checked conversions compared, $failed different"
[ -z "${WORK:-}" ] && rm -rf "$work"
[ "$failed" -eq 0 ]
