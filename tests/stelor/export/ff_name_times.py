#!/usr/bin/python3
"""Reads an FTPdetectinfo file as other networks' tools do: the time of every point is the time
in its block's frame file name, FF_<station>_<YYYYMMDD>_<HHMMSS>_<mmm>_<frame>.fits split at "_",
plus the point's frame number divided by the block's frames per second. Compares each block's
first point with the begin_utc of the meteors.csv row of the block's meteor number and prints
one line per block ("number station seconds-off"); exits 1 when a name does not follow the layout
or a time is more than a millisecond off."""
import csv
import datetime
import sys


def blocks(path):
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        if lines[i] != "-" * 55:
            i += 1
            continue
        frame_file, header = lines[i + 1], lines[i + 3].split()
        count = int(header[2])
        points = [lines[i + 4 + k].split() for k in range(count)]
        yield frame_file, header, points
        i += 4 + count


def name_time(frame_file):
    parts = frame_file.split("_")
    if (len(parts) != 6 or parts[0] != "FF" or not parts[5].endswith(".fits")
            or len(parts[2]) != 8 or len(parts[3]) != 6 or len(parts[4]) != 3
            or len(parts[5]) != 7 + 5 or not parts[5][:7].isdigit()):
        sys.exit("not an FF name: %r" % frame_file)
    t = datetime.datetime.strptime(parts[2] + parts[3], "%Y%m%d%H%M%S")
    return parts[1], t.replace(tzinfo=datetime.timezone.utc) + datetime.timedelta(
        milliseconds=int(parts[4]))


def main():
    with open(sys.argv[2], newline="", encoding="ascii") as f:
        begins = {int(r["number"]): r["begin_utc"] for r in csv.DictReader(f)}
    worst = 0.0
    n = 0
    for frame_file, header, points in blocks(sys.argv[1]):
        station, t0 = name_time(frame_file)
        fps = float(header[3])
        first = t0 + datetime.timedelta(seconds=float(points[0][0]) / fps)
        begin = datetime.datetime.strptime(begins[int(header[1])], "%Y-%m-%dT%H:%M:%S.%fZ")
        off = (first - begin.replace(tzinfo=datetime.timezone.utc)).total_seconds()
        print(int(header[1]), station, "%.4f" % off)
        worst = max(worst, abs(off))
        n += 1
    if n == 0 or worst > 0.001:
        sys.exit("%d blocks, worst %.4f s" % (n, worst))


main()
