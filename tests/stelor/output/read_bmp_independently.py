#!/usr/bin/python3
"""Reads BMP files with Pillow and the raw header bytes, independently of the program's own
code, and prints one line per file:

path width height mode grey_palette brightness contrast size_field pixel_offset file_length
    sum_of_pixels min max pixel(x,y)...

grey_palette is 1 when the colour table after the 54-byte header is entry i = (i, i, i, 0) for
all 256 entries; Pillow itself reads such a file as mode "L". Pixels named
on the command line after "--" as x,y pairs are printed at the end (rows from the top).
"""
import struct
import sys

from PIL import Image


def main(argv):
    points = []
    if "--" in argv:
        cut = argv.index("--")
        points = [tuple(int(v) for v in p.split(",")) for p in argv[cut + 1:]]
        argv = argv[:cut]
    for path in argv[1:]:
        with open(path, "rb") as f:
            raw = f.read()
        size_field, = struct.unpack_from("<I", raw, 2)
        offset, = struct.unpack_from("<I", raw, 10)
        with Image.open(path) as im:
            im.load()
            table = raw[54:54 + 1024]
            grey = int(len(table) == 1024 and
                       all(table[4 * i:4 * i + 4] == bytes((i, i, i, 0)) for i in range(256)))
            pixels = im.convert("L") if im.mode == "P" else im
            data = list(pixels.getdata())
            values = [pixels.getpixel(p) for p in points]
            print(path, im.width, im.height, im.mode, grey, raw[6], raw[7], size_field, offset,
                  len(raw), sum(data), min(data), max(data), *values)


if __name__ == "__main__":
    main(sys.argv)
