#!/usr/bin/python3
"""Independent checks of the web page's pictures with Pillow and numpy.

  web_pictures.py size PNG                 prints "width height mode"
  web_pictures.py same PNG BMP             exit 0 when both hold the same grey pixels
  web_pictures.py screenshot SHOT SCREEN SUM
      exit 0 when the browser's screenshot SHOT shows the screen picture SCREEN at full size
      (most pixels as in SCREEN, which was fetched a moment later) and, below it, the sum image
      SUM at half size in the meteor list.
  web_pictures.py mean PNG X Y W H         prints the mean grey of a rectangle
  web_pictures.py changed PNG PNG X Y W H  prints the count of pixels of a rectangle that differ
  web_pictures.py reduced PNG Y4M X Y BANDS
      prints the star pixels, the bands with stars and the worst band's difference of the
      window at X Y from the
      video frame, reduced to half its size, that matches the band best
"""
import sys

import numpy as np
from PIL import Image


def grey(path):
    return np.asarray(Image.open(path).convert("L"), dtype=np.int16)


def find_screen(shot, screen):
    # A 64 x 64 patch of the screen's upper left corner (panel frames and labels, which do not
    # change), searched near the page's upper left corner.
    patch = screen[:64, :64]
    best = None
    for y in range(0, min(400, shot.shape[0] - screen.shape[0] + 1)):
        for x in range(0, min(64, shot.shape[1] - screen.shape[1] + 1)):
            d = np.abs(shot[y:y + 64, x:x + 64] - patch).mean()
            if best is None or d < best[0]:
                best = (d, x, y)
    d, x, y = best
    crop = shot[y:y + screen.shape[0], x:x + screen.shape[1]]
    share = (np.abs(crop - screen) <= 16).mean()
    return x, y, d, share


def window_sums(a, h, w):
    """Sums of every h x w window of a (top-left corners), from its integral image."""
    ii = np.zeros((a.shape[0] + 1, a.shape[1] + 1))
    ii[1:, 1:] = a.cumsum(0).cumsum(1)
    return ii[h:, w:] - ii[:-h, w:] - ii[h:, :-w] + ii[:-h, :-w]


def find_sum(shot, sum_image, below):
    # The thumbnail is the sum image at half size: compared on a grid of 4 x 4 blocks (which
    # evens out the browser's and Pillow's ways of scaling), at every position below the screen.
    h, w = sum_image.shape[0] // 2, sum_image.shape[1] // 2
    small = sum_image[: 2 * h, : 2 * w].reshape(h, 2, w, 2).mean(axis=(1, 3))
    bh, bw = h // 4, w // 4
    template = small[: bh * 4, : bw * 4].reshape(bh, 4, bw, 4).mean(axis=(1, 3))
    region = shot[below:, :].astype(np.float64)
    if region.shape[0] < 4 * bh + 4 or region.shape[1] < 4 * bw + 4:
        return None
    blocks = window_sums(region, 4, 4) / 16.0  # the 4 x 4 mean at every position
    best = None
    for oy in range(4):
        for ox in range(4):
            grid = blocks[oy::4, ox::4]
            if grid.shape[0] < bh or grid.shape[1] < bw:
                continue
            size = (grid.shape[0] + bh, grid.shape[1] + bw)
            corr = np.fft.irfft2(np.fft.rfft2(grid, size) * np.conj(np.fft.rfft2(template, size)),
                                 size)
            valid = (grid.shape[0] - bh + 1, grid.shape[1] - bw + 1)
            ssd = (window_sums(grid * grid, bh, bw) - 2 * corr[: valid[0], : valid[1]] +
                   (template * template).sum())
            i, j = np.unravel_index(np.argmin(ssd), ssd.shape)
            rms = np.sqrt(max(ssd[i, j], 0.0) / (bh * bw))
            if best is None or rms < best[0]:
                best = (rms, ox + 4 * j, below + oy + 4 * i)
    return best


def main():
    what = sys.argv[1]
    if what == "size":
        image = Image.open(sys.argv[2])
        print(image.width, image.height, image.mode)
        return 0
    if what == "mean":
        # The mean grey of a rectangle x y width height.
        x, y, w, h = (int(v) for v in sys.argv[3:7])
        print(f"{grey(sys.argv[2])[y : y + h, x : x + w].mean():.1f}")
        return 0
    if what == "reduced":
        # The bands of a window at x y of a screen refreshed in `bands` bands against the frames
        # of a video grabbed at twice the working size, reduced independently: working pixel
        # (c, r) is the mean (rounded down) of grabbed columns 2c, 2c+1 of rows 2r and 2r+2 (the
        # last row standing in below the frame). For each band the frame that matches it best;
        # prints the largest of the bands' mean differences from their frames and the span of
        # the frames' numbers.
        screen = grey(sys.argv[2]).astype(int)
        x, y, bands = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
        with open(sys.argv[3], "rb") as f:
            header = f.readline().split()
            width = int(next(v[1:] for v in header if v.startswith(b"W")))
            height = int(next(v[1:] for v in header if v.startswith(b"H")))
            below = np.minimum(np.arange(0, height, 2) + 2, height - 1)
            h, w = height // 2, width // 2
            window = screen[y : y + h, x : x + w]
            best = [(1e9, -1)] * bands
            number = 0
            while f.readline().startswith(b"FRAME"):
                data = f.read(width * height)
                if len(data) < width * height:
                    break
                frame = np.frombuffer(data, np.uint8).reshape(height, width).astype(int)
                top, bottom = frame[0::2], frame[below]
                reduced = (top[:, 0::2] + top[:, 1::2] + bottom[:, 0::2] + bottom[:, 1::2]) >> 2
                for k in range(bands):
                    rows = slice(k * h // bands, (k + 1) * h // bands)
                    d = np.abs(window[rows] - reduced[rows]).mean()
                    best[k] = min(best[k], (d, number))
                number += 1
        numbers = [n for _, n in best]
        print(f"{max(d for d, _ in best):.3f} {max(numbers) - min(numbers)}")
        return 0
    if what == "changed":
        # The pixels of a rectangle x y width height that differ between two pictures.
        x, y, w, h = (int(v) for v in sys.argv[4:8])
        a, b = grey(sys.argv[2]), grey(sys.argv[3])
        print((a[y : y + h, x : x + w] != b[y : y + h, x : x + w]).sum())
        return 0
    if what == "same":
        a, b = grey(sys.argv[2]), grey(sys.argv[3])
        return 0 if a.shape == b.shape and (a == b).all() else 1
    if what == "screenshot":
        shot, screen, sum_image = grey(sys.argv[2]), grey(sys.argv[3]), grey(sys.argv[4])
        x, y, d, share = find_screen(shot, screen)
        print(f"screen at {x},{y}: patch difference {d:.1f}, {share:.3f} of the pixels alike")
        if d > 4 or share < 0.8:
            return 1
        found = find_sum(shot, sum_image, y + screen.shape[0])
        if found is None:
            print("no room for the sum image below the screen")
            return 1
        d, sx, sy = found
        print(f"sum image at {sx},{sy}: block difference {d:.1f}")
        return 0 if d < 2 else 1
    return 2


sys.exit(main())
