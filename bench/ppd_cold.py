#!/usr/bin/env python3
"""Cold PPD loads: each load runs in a fresh process (bench_ppd_cold_bench),
the suite's parser and the peer's library alternately on the same file,
pinned to one CPU, for several rounds whose order changes each round.
Prints one line per file (medians over the rounds) and a summary.

Usage: ppd_cold.py PROGRAM CPU ROUNDS FILE...
"""
import random
import statistics
import subprocess
import sys


def load(program, cpu, side, path):
    out = subprocess.run(["taskset", "-c", cpu, program, side, path],
                         capture_output=True, text=True)
    if out.returncode != 0:
        return None
    ns, kib, faults = out.stdout.split()
    return int(ns), int(kib), int(faults)


def main():
    program, cpu, rounds, files = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    times = {f: {"ours": [], "peer": []} for f in files}
    memory = {f: {"ours": [], "peer": []} for f in files}
    faults = {f: {"ours": [], "peer": []} for f in files}
    rng = random.Random(18)
    for r in range(rounds):
        order = files[:]
        rng.shuffle(order)
        for f in order:
            sides = ["ours", "peer"] if (r + hash(f)) % 2 == 0 else ["peer", "ours"]
            for side in sides:
                result = load(program, cpu, side, f)
                if result is not None:
                    times[f][side].append(result[0])
                    memory[f][side].append(result[1])
                    faults[f][side].append(result[2])
    ratios, fault_ratios, slower, below2, heavier, skipped = [], [], 0, 0, 0, 0
    print("file ours_us peer_us speedup ours_kib peer_kib ours_faults peer_faults")
    for f in files:
        if not times[f]["ours"] or not times[f]["peer"]:
            skipped += 1
            continue
        ours = statistics.median(times[f]["ours"])
        peer = statistics.median(times[f]["peer"])
        ours_kib = statistics.median(memory[f]["ours"])
        peer_kib = statistics.median(memory[f]["peer"])
        ours_faults = statistics.median(faults[f]["ours"])
        peer_faults = statistics.median(faults[f]["peer"])
        fault_ratios.append(peer_faults / ours_faults)
        ratio = peer / ours
        ratios.append((ratio, f))
        slower += ratio < 1
        below2 += ratio < 2
        heavier += ours_kib > peer_kib
        print(f"{f.rsplit('/', 1)[-1]} {ours / 1000:.0f} {peer / 1000:.0f} {ratio:.2f} {ours_kib:.0f} {peer_kib:.0f} {ours_faults:.0f} {peer_faults:.0f}")
    ratios.sort()
    values = [r for r, _ in ratios]
    print(f"files {len(ratios)} (skipped {skipped}: one side failed to load), rounds {rounds}")
    print(f"speed-up (peer time / ours, per-file medians): median {statistics.median(values):.2f}, "
          f"worst {values[0]:.2f} ({ratios[0][1].rsplit('/', 1)[-1]}), best {values[-1]:.2f}")
    print(f"page faults during the load, peer / ours: median {statistics.median(fault_ratios):.2f}, "
          f"lowest {min(fault_ratios):.2f}")
    print(f"files below 1x: {slower}, below 2x: {below2}; files where our VmHWM growth exceeds the peer's: {heavier}")


if __name__ == "__main__":
    main()
