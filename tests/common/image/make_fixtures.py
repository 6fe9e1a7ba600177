#!/usr/bin/python3
"""Writes the BMP files the image tests read, with Pillow (Debian package python3-pil).

Masks: a pixel takes part (white) unless x < 50, y < 20 or it is the pixel (200, 100); the whole
row 287 (PAL) is masked. mask_pal_black1.bmp has the same bits with a colour table whose index 1
is black. dark_small_8bit.bmp is an 8-bit grey image (value (x + 3 y) mod 256) carrying brightness
128 and contrast 130 in bytes 6 and 7; mask_pal_24bit.bmp is the PAL mask saved with 24 bits (cut
to its first 2 KiB)."""
import os
import sys

from PIL import Image

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")


def mask(width, height):
    img = Image.new("1", (width, height), 1)
    px = img.load()
    for y in range(height):
        for x in range(width):
            if x < 50 or y < 20 or (x, y) == (200, 100) or y == height - 1:
                px[x, y] = 0
    return img


def main():
    os.makedirs(here, exist_ok=True)
    pal = mask(384, 288)
    pal.save(os.path.join(here, "mask_pal.bmp"))
    mask(320, 240).save(os.path.join(here, "mask_ntsc.bmp"))
    # Only the header of the 24-bit file is looked at: keep its first 2 KiB.
    path = os.path.join(here, "mask_pal_24bit.bmp")
    pal.convert("RGB").save(path)
    data = open(path, "rb").read()[:2048]
    open(path, "wb").write(data)
    data = bytearray(open(os.path.join(here, "mask_pal.bmp"), "rb").read())
    offset = int.from_bytes(data[10:14], "little")
    table = offset - 8  # the two colour table entries stand right before the pixels
    data[table:table + 8] = bytes([255, 255, 255, 0, 0, 0, 0, 0])
    open(os.path.join(here, "mask_pal_black1.bmp"), "wb").write(data)
    dark = Image.new("L", (64, 48))
    dark.putdata([(x + 3 * y) % 256 for y in range(48) for x in range(64)])
    path = os.path.join(here, "dark_small_8bit.bmp")
    dark.save(path)
    data = bytearray(open(path, "rb").read())
    data[6] = 128
    data[7] = 130
    open(path, "wb").write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
