#!/usr/bin/python3
"""End-to-end detection benchmark: renders a set of simulated nights with the sky simulator, runs
stelor on each, matches the "Meteor #" log lines with the truth files and prints recall by peak
magnitude, false detections per hour, begin/end position errors (pixels), time errors (frames) and
the throughput of the whole run.

usage: detect_bench.py BUILD_DIR [--work DIR] [--noise-minutes N] [--quick]
"""

import argparse
import csv
import math
import os
import re
import shutil
import subprocess
import sys
import time

METEOR_LINE = re.compile(
    r"^(\d\d):(\d\d):(\d\d) Meteor #(\d+) at \(([\d.]+),([\d.]+)\)->\(([\d.]+),([\d.]+)\) "
    r"frames=(\d+)")

# Meteors of the scenario set: (start s, duration s, peak magnitude, from x,y, to x,y), working
# pixels of a PAL picture (384 x 288).
def meteor_grid():
    # The first 288 frames (11.5 s) learn the noise map; no detection runs then.
    events = []
    t = 14.0
    paths = [((80, 60), (300, 220)),    # long, through the centre
             ((150, 130), (230, 160)),  # short, centre
             ((10, 20), (120, 40)),     # along the top edge
             ((370, 270), (280, 200)),  # from the lower right corner
             ((190, 30), (200, 250))]   # vertical
    for mag in (-1.0, 0.5, 2.0, 3.0, 4.0, 5.0):
        for duration in (0.24, 0.5, 1.0):
            for a, b in paths:
                events.append((t, duration, mag, a, b))
                t += duration + 2.0
    return events, t + 2.0


def write_scenario(path, duration, events, flashes, seed, hot_pixels):
    with open(path, "w") as f:
        f.write("# detection benchmark scenario\n")
        f.write("standard = PAL\ngrab_scale = 1\n")
        f.write(f"duration = {duration:.2f}\n")
        f.write("start = 2020-08-12 22:00:00\nsite = 48.1 11.6 520\nsite_code = 1\n")
        f.write("centre_altaz = 60 90\nfov = 30\nrotation = 0\ndistortion = 0.01\n")
        f.write("tracking = fixed\nbackground = 30\ngradient = 4 -3\nvignetting = 0.15\n")
        f.write("read_noise = 2.5\nshot_gain = 0.4\nscintillation = 0.02\n")
        f.write(f"hot_pixels = {hot_pixels}\nhot_pixel_level = 110\n")
        f.write("limiting_magnitude = 6.5\npsf_sigma = 0.8\n")
        f.write(f"seed = {seed}\noutput = y4m\n")
        f.write("config.WaitForDusk = no\nconfig.StartThreshold = 1.5\nconfig.RecognitionThreshold = 2.0\nconfig.FloorThreshold = 1.2\nconfig.MinimumFrameCount = 3\n")
        for (start, dur, mag, a, b) in events:
            f.write(f"meteor start={start:.2f} duration={dur:.2f} mag={mag:.1f} "
                    f"from=pixel:{a[0]},{a[1]} to=pixel:{b[0]},{b[1]} shape=triangle\n")
        for (start, dur, level) in flashes:
            f.write(f"flash start={start:.2f} duration={dur:.2f} level={level}\n")


def read_truth(path):
    meteors = {}
    noise = None
    with open(path) as f:
        for row in csv.DictReader(f):
            if row["kind"] == "noise":
                noise = float(row["level"])
            elif row["kind"] == "meteor":
                m = meteors.setdefault(int(row["id"]), [])
                m.append((int(row["frame"]), float(row["x_work"]), float(row["y_work"]),
                          float(row["mag"]), float(row["level"])))
    return meteors, noise


def read_detections(log_path, start_seconds, width=384, height=288):
    found = []
    with open(log_path, "rb") as f:
        for raw in f:
            line = raw.decode("latin-1").rstrip("\n")
            m = METEOR_LINE.match(line)
            if not m:
                continue
            h, mi, s = int(m.group(1)), int(m.group(2)), int(m.group(3))
            t = (h * 3600 + mi * 60 + s) - start_seconds
            if t < -43200:
                t += 86400
            x0 = float(m.group(5)) * (width - 1)
            y0 = (1.0 - float(m.group(6))) * (height - 1)
            x1 = float(m.group(7)) * (width - 1)
            y1 = (1.0 - float(m.group(8))) * (height - 1)
            found.append({"t": t, "begin": (x0, y0), "end": (x1, y1), "frames": int(m.group(9))})
    return found


def run_night(build, work, name, duration, events, flashes, seed, hot):
    scn = os.path.join(work, name + ".scn")
    write_scenario(scn, duration, events, flashes, seed, hot)
    prefix = os.path.join(work, name)
    subprocess.run([os.path.join(build, "tools/skysim/skysim"), scn, "-o", prefix, "--catalog",
                    os.path.join(build, "data/kalibron.tyc")], check=True,
                   stdout=subprocess.DEVNULL)
    for f in ("kalibron.tyc", "planets.ndx", "planets.dat", "stelor.shw"):
        shutil.copy(os.path.join(build, "data", f), work)
    began = time.monotonic()
    with open(os.devnull, "rb") as nothing:
        code = subprocess.run([os.path.join(build, "bin/stelor"), name + ".cfg", name + ".log"],
                              cwd=work, stdin=nothing, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode
    seconds = time.monotonic() - began
    return prefix, code, seconds


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--work", default="detect-bench")
    ap.add_argument("--noise-minutes", type=float, default=60.0)
    ap.add_argument("--quick", action="store_true", help="a short set (for trying the harness)")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)

    events, duration = meteor_grid()
    if args.quick:
        events = events[::9]
        duration = events[-1][0] + events[-1][1] + 2.0
        args.noise_minutes = min(args.noise_minutes, 2.0)
    flashes = [(duration - 1.5, 0.08, 60)]
    duration += 0.0
    nights = [("meteors", duration, events, flashes, 11, 12),
              ("noise", args.noise_minutes * 60.0, [], [], 12, 12)]

    detected_total = 0
    matched = {}
    by_mag = {}
    false_positives = 0
    noise_hours = 0.0
    begin_errors, end_errors, time_errors = [], [], []
    frames_total, seconds_total = 0, 0.0
    for (name, dur, evs, fl, seed, hot) in nights:
        prefix, code, seconds = run_night(build, work, name, dur, evs, fl, seed, hot)
        frames_total += int(round(dur * 25))
        seconds_total += seconds
        truth, noise = read_truth(prefix + ".truth.csv")
        found = read_detections(prefix + ".log", 22 * 3600)
        detected_total += len(found)
        if name == "noise":
            noise_hours += dur / 3600.0
        used = set()
        for mid, samples in truth.items():
            samples.sort()
            first, last = samples[0], samples[-1]
            peak_mag = min(s[3] for s in samples)
            snr = max(s[4] for s in samples) / noise if noise else 0.0
            strong = snr >= 5.0 and len(samples) >= 4
            key = f"{peak_mag:+.1f}"
            stats = by_mag.setdefault(key, [0, 0, 0, 0])
            stats[0] += 1
            if strong:
                stats[2] += 1
            t0 = first[0] / 25.0
            best = None
            for i, d in enumerate(found):
                if i in used:
                    continue
                if abs(d["t"] - t0) > 2.0:
                    continue
                dist = math.hypot(d["begin"][0] - first[1], d["begin"][1] - first[2])
                if best is None or dist < best[0]:
                    best = (dist, i)
            if best is not None and best[0] < 40.0:
                used.add(best[1])
                d = found[best[1]]
                stats[1] += 1
                if strong:
                    stats[3] += 1
                begin_errors.append(best[0])
                end_errors.append(math.hypot(d["end"][0] - last[1], d["end"][1] - last[2]))
                time_errors.append(abs(d["t"] - t0) * 25.0)
        false_positives += len(found) - len(used)
        print(f"{name}: {len(truth)} meteors in the video, {len(found)} detections, "
              f"exit code {code}, {dur * 25 / max(seconds, 1e-9):.0f} frames/s")

    print()
    print("peak mag | meteors | found | recall | strong (snr>=5, >=4 frames) | found | recall")
    all_strong = all_strong_found = 0
    for key in sorted(by_mag, key=float):
        n, f, ns, fs = by_mag[key]
        all_strong += ns
        all_strong_found += fs
        rs = f"{100.0 * fs / ns:5.1f}%" if ns else "    -"
        print(f"{key:>8} | {n:7d} | {f:5d} | {100.0 * f / n:5.1f}% | {ns:27d} | {fs:5d} | {rs}")
    if all_strong:
        print(f"recall of strong meteors: {100.0 * all_strong_found / all_strong:.1f}%")
    hours = noise_hours if noise_hours > 0 else 1.0
    print(f"false detections: {false_positives} ({false_positives / hours:.2f} per hour of noise-only "
          f"video; all unmatched lines counted)")
    if begin_errors:
        mean = lambda v: sum(v) / len(v)
        print(f"begin position error: mean {mean(begin_errors):.2f} px, "
              f"end position error: mean {mean(end_errors):.2f} px, "
              f"time error: mean {mean(time_errors):.2f} frames")
    print(f"throughput: {frames_total / seconds_total:.0f} frames/s, "
          f"{frames_total / 25.0 / seconds_total:.0f} times real time")
    return 0


if __name__ == "__main__":
    sys.exit(main())
