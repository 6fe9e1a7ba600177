#!/usr/bin/python3
"""Reads a meteor band file (".bnd") and the single frames saved with it, and checks that every
pixel block of the band file holds the frames' pixels at the band's row entries. Prints

frames=<n> scale=<1|2> entries=<r> first_row=<row> pixels=<per frame> blocks_match=<0|1>
    entry0=<column>,<count> ... (the first and the last entry)

All integers of the band file are 16-bit little-endian; the frame count is negative for grab
scale 2 and the pixel count per frame is read as unsigned.
"""
import struct
import sys

from PIL import Image


def main(argv):
    band_path, frame_paths = argv[1], argv[2:]
    with open(band_path, "rb") as f:
        raw = f.read()
    count, = struct.unpack_from("<h", raw, 0)
    pixels, entries, first_row = struct.unpack_from("<Hhh", raw, 2)
    scale = 2 if count < 0 else 1
    n = abs(count)
    pairs = [struct.unpack_from("<hh", raw, 8 + 4 * i) for i in range(entries)]
    offset = 8 + 4 * entries
    match = int(len(raw) == offset + n * pixels and sum(c for _, c in pairs) == pixels)
    for k, path in enumerate(frame_paths[:n]):
        with Image.open(path) as im:
            grey = im.convert("L")
            block = raw[offset + k * pixels: offset + (k + 1) * pixels]
            pos = 0
            for i, (col, cnt) in enumerate(pairs):
                for j in range(cnt):
                    if block[pos] != grey.getpixel((col + j, first_row + i)):
                        match = 0
                    pos += 1
    print(f"frames={n} scale={scale} entries={entries} first_row={first_row} pixels={pixels} "
          f"blocks_match={match} first={pairs[0][0]},{pairs[0][1]} "
          f"last={pairs[-1][0]},{pairs[-1][1]}")


if __name__ == "__main__":
    main(sys.argv)
