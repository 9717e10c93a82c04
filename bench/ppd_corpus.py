#!/usr/bin/env python3
"""Writes the PPD files held in a compressed PPD archive of a Debian package
(a driver file that carries its PPDs as an embedded xz archive with a JSON
index) into a folder, one .ppd file each. The archive is read as data; the
driver file itself is never run.

Usage: ppd_corpus.py DRIVER_FILE OUT_DIR
"""
import base64
import json
import lzma
import os
import re
import sys


def main():
    source, out = sys.argv[1], sys.argv[2]
    text = open(source, "rb").read()
    match = re.search(rb'ppds_compressed_b64 = b"([^"]*)"', text)
    if match is None:
        sys.exit(f"{source}: no embedded PPD index")
    index = json.loads(lzma.decompress(base64.b64decode(match.group(1))).decode("ascii"))
    archive = lzma.decompress(base64.b64decode(index.pop("ARCHIVE").encode("ascii")))
    os.makedirs(out, exist_ok=True)
    for key, value in index.items():
        start, length = value[0], value[1]
        name = key.split("/", 1)[1].replace("/", "__")
        if not name.endswith(".ppd"):
            name += ".ppd"
        with open(os.path.join(out, name), "wb") as ppd:
            ppd.write(archive[start:start + length])
    print(f"{len(index)} PPD files in {out}")


if __name__ == "__main__":
    main()
