#!/usr/bin/env python3
"""Writes a reproducible plain-text benchmark input to standard output.

Lines are 0 to 300 bytes long (uniformly mixed), made of words separated by
blanks and now and then by tabs; the words hold letters and digits and, less
often, parentheses, backslashes, control bytes and bytes above 0x7F. About
one line in 400 is followed by a form feed. The same seed gives the same
bytes.

usage: gen_text.py [--size BYTES] [--seed N] > text
"""
import argparse
import random
import sys

PLAIN = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:-'\"!?"
SPECIAL = b"()\\" + bytes(range(0x80, 0x100)) + b"\x01\x08\x7f\r"


def make_vocabulary(rng, count=4000):
    words = []
    for _ in range(count):
        length = rng.randint(1, 12)
        word = bytearray(rng.choice(PLAIN) for _ in range(length))
        if rng.random() < 0.15:  # some words carry bytes that need escaping
            word[rng.randrange(length)] = rng.choice(SPECIAL)
        words.append(bytes(word))
    return words


def make_line(rng, words):
    length = rng.randint(0, 300)
    parts = []
    size = 0
    picks = rng.choices(words, k=length // 3 + 1)
    for word in picks:
        if size >= length:
            break
        separator = b"\t" if rng.random() < 0.05 else b" "
        parts.append(word)
        parts.append(separator)
        size += len(word) + 1
    return b"".join(parts)[:length]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=100 * 1024 * 1024)
    parser.add_argument("--seed", type=int, default=20261214)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    words = make_vocabulary(rng)
    out = sys.stdout.buffer
    written = 0
    chunk = []
    while written < args.size:
        line = make_line(rng, words) + (b"\f" if rng.random() < 0.0025 else b"") + b"\n"
        chunk.append(line)
        written += len(line)
        if len(chunk) >= 4096:
            out.write(b"".join(chunk))
            chunk.clear()
    data = b"".join(chunk)
    out.write(data[: len(data) - (written - args.size)])


if __name__ == "__main__":
    main()
