#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the updater's icon as PNG files for the desktop's hicolor icon theme, one per size, from
the shapes in draw_icon.py. Standard library only.

    python3 packaging/icon/make_png.py OUT_DIR

writes OUT_DIR/<size>x<size>/apps/zemro-fwupdate.png for each size in SIZES.
"""

import os
import struct
import sys
import zlib

from draw_icon import render

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
NAME = "zemro-fwupdate.png"


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(size):
    """One PNG image: 8-bit RGBA, no filtering, no time stamp (the same bytes on every run)."""
    raw = bytearray()
    for row in render(size):
        raw.append(0)  # filter type: none
        for pixel in row:
            raw += bytes(pixel)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_png.py OUT_DIR")
    for size in SIZES:
        folder = os.path.join(sys.argv[1], f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, NAME), "wb") as f:
            f.write(png(size))


if __name__ == "__main__":
    main()
