#!/usr/bin/python3
"""Satellites and aircraft against meteors: the satellite filter on simulated slow lights.

Renders, with tools/skysim and the camera of the detection benchmark (detect_bench.py: PAL,
30 deg field, 25 frames per second), --minutes of each set:

- "aircraft": aircraft crossing in 10-60 s (0.5-5 deg/s) with a steady light and a strobe, one
  every 60 s on average (realistic_bench's aircraft, more of them);
- "satellite": satellites at 0.3-3 deg/s (realistic_bench's, faster and slower), a third of them with
  a flare, one every 40 s;
- "strobe": aircraft whose steady light is too faint to be seen, so that only the strobe blinks
  along their path: a string of short tracks with gaps;
- "crossing": satellites and aircraft, each with three bright meteors (0 to +2 mag) during its
  pass: one starting on its line ahead of it and running along the line in the same direction at
  10-30 deg/s, one along the line in the opposite direction at 3-6 deg/s, and one crossing the
  line at right angles at 6-25 deg/s.

and runs every program (--stelor, default BUILD/bin/stelor; --before adds a second one, such as
the program without the filter) with each setting of --grid (START/RECOGNITION/FLOOR/FRAMES/
MINIMUM_VELOCITY). The report, per program and setting: false meteors per hour of each set (for
the crossing set the detections that match no meteor), the "satellite or aircraft" lines per
hour, and the recall of the crossing set's meteors.

usage: satellite_bench.py BUILD_DIR [--work DIR] [--minutes N] [--chunk-minutes N] [--jobs N]
                          [--stelor PROGRAM] [--before PROGRAM] [--grid S/R/F/M/V,...]
                          [--sets aircraft,satellite,strobe,crossing] [--json FILE]
"""

import argparse
import json
import math
import os
import random
import re
import shutil
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import detect_bench as db  # noqa: E402
import realistic_bench as rb  # noqa: E402

W, H, PX_PER_DEG = db.WIDTH, db.HEIGHT, db.PX_PER_DEG
SETS = ("aircraft", "satellite", "strobe", "crossing")
SATELLITE_LINE = re.compile(r"^\d\d:\d\d:\d\d satellite or aircraft ")


PASS = re.compile(r"start=([-\d.]+) duration=([\d.]+) from=pixel:([-\d.]+),([-\d.]+) "
                  r"to=pixel:([-\d.]+),([-\d.]+)")


def light_pass(line):
    """(start, duration, from, to) of a satellite or aircraft line."""
    v = [float(g) for g in PASS.search(line).groups()]
    return v[0], v[1], (v[2], v[3]), (v[4], v[5])


def satellites(rng, t0, t1, every_s):
    """Satellites at 0.3-3 deg/s."""
    return rb.satellite_lines(rng, t0, t1, every_s, speeds_deg_s=(0.3, 3.0))


def strobes(rng, t0, t1, every_s):
    """Aircraft whose steady light is too faint to be seen."""
    return [re.sub(r" mag=[\d.]+ ", " mag=9.0 ", line)
            for line in rb.aircraft_lines(rng, t0, t1, every_s)]


def inside(xy, margin=8):
    return margin <= xy[0] <= W - margin and margin <= xy[1] <= H - margin


def crossing_meteors(rng, pass_):
    """Three meteors during a light's pass: ahead of it along its line, back along its line
    slowly, and across it."""
    t0, dur, a, b = pass_
    ux, uy = (b[0] - a[0]) / math.hypot(b[0] - a[0], b[1] - a[1]), \
        (b[1] - a[1]) / math.hypot(b[0] - a[0], b[1] - a[1])
    speed = math.hypot(b[0] - a[0], b[1] - a[1]) / dur

    def at(t):
        u = (t - t0) / dur
        return (a[0] + u * (b[0] - a[0]), a[1] + u * (b[1] - a[1]))

    events = []
    # (start within the pass, along, meteor speed deg/s)
    for share, kind in ((0.3, "ahead"), (0.5, "back"), (0.7, "across")):
        t = t0 + share * dur + rng.uniform(-0.05, 0.05) * dur
        if kind == "ahead":
            v = rng.uniform(10, 30) * PX_PER_DEG
            start = at(t + 2.0)
            d = (ux, uy)
        elif kind == "back":
            v = rng.uniform(3, 6) * PX_PER_DEG
            start = at(t + 3.0)
            d = (-ux, -uy)
        else:
            v = rng.uniform(6, 25) * PX_PER_DEG
            centre = at(t - rng.uniform(1.0, 3.0))
            d = (-uy, ux) if rng.random() < 0.5 else (uy, -ux)
            length = min(120.0, v * 0.8)
            start = (centre[0] - d[0] * length / 2, centre[1] - d[1] * length / 2)
        length = min(v * rng.uniform(0.4, 0.9), 150.0)
        end = (start[0] + d[0] * length, start[1] + d[1] * length)
        if inside(start) and inside(end) and speed > 0:
            events.append((t, length / v, rng.uniform(0.0, 2.0), start, end, "triangle"))
    return events


def set_lines(name, rng, t0, t1):
    """Scenario lines and meteor events of one set for [t0, t1)."""
    if name == "aircraft":
        return rb.aircraft_lines(rng, t0, t1, 60.0), []
    if name == "satellite":
        return satellites(rng, t0, t1, 40.0), []
    if name == "strobe":
        return strobes(rng, t0, t1, 60.0), []
    lights = satellites(rng, t0, t1 - 60.0, 80.0) + rb.aircraft_lines(rng, t0, t1 - 60.0, 80.0)
    events = []
    for line in lights:
        events += crossing_meteors(rng, light_pass(line))
    return lights, sorted(events)


def run_program(build, program, prefix, run_dir, setting):
    """Runs a program on a rendered video with a setting; returns the exit code, the detections
    and the number of "satellite or aircraft" lines."""
    start, recog, floor, mfc, vmin = setting
    with open(prefix + ".cfg") as f:
        text = rb.set_keys(f.read(), {"MinimumMeteorVelocity": vmin})
    with open(run_dir + ".cfg", "w") as f:
        f.write(text)
    code, found, _, _ = rb.run_setting(build, program, run_dir, run_dir,
                                       ((start, recog, floor), mfc))
    with open(os.path.join(run_dir, "night.log"), "rb") as f:
        dropped = sum(1 for raw in f if SATELLITE_LINE.match(raw.decode("latin-1")))
    shutil.rmtree(run_dir, ignore_errors=True)
    os.remove(run_dir + ".cfg")
    return code, found, dropped


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--work", default="satellite-bench")
    ap.add_argument("--minutes", type=float, default=60.0, help="minutes of each set")
    ap.add_argument("--chunk-minutes", type=float, default=10.0)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--stelor", help="the detection program (else BUILD_DIR/bin/stelor)")
    ap.add_argument("--before", help="a second program to compare, such as one without the filter")
    ap.add_argument("--grid", default="1.0/1.2/0.8/4/2.0,1.0/1.2/0.8/3/2.0,1.0/1.2/0.8/4/1.0",
                    help="START/RECOGNITION/FLOOR/FRAMES/MINIMUM_VELOCITY,...")
    ap.add_argument("--sets", default=",".join(SETS))
    ap.add_argument("--json", help="write the figures to this file")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    programs = [("after", os.path.abspath(args.stelor) if args.stelor
                 else os.path.join(build, "bin/stelor"))]
    if args.before:
        programs.insert(0, ("before", os.path.abspath(args.before)))
    grid = []
    for item in args.grid.split(","):
        s, r, f, m, v = item.split("/")
        grid.append((float(s), float(r), float(f), int(m), float(v)))
    wanted = [s for s in SETS if s in args.sets.split(",")]

    rng = random.Random(37)
    chunks = max(1, int(math.ceil(args.minutes / args.chunk_minutes)))
    chunk_s = args.minutes * 60.0 / chunks
    videos = []  # (name, set, duration, lines, events, seed)
    for k, name in enumerate(wanted):
        for c in range(chunks):
            lines, events = set_lines(name, rng, 0.0, chunk_s)
            videos.append((f"{name}{c + 1}", name, chunk_s, lines, events, 201 + 10 * k + c))

    results = {}
    lock = threading.Lock()
    began = time.monotonic()

    def work_on(video):
        name, _, duration, lines, events, seed = video
        scn = os.path.join(work, name + ".scn")
        rb.write_night(scn, duration, events, lines, seed)
        prefix = os.path.join(work, name)
        subprocess.run([os.path.join(build, "tools/skysim/skysim"), scn, "-o", prefix,
                        "--catalog", os.path.join(build, "data/kalibron.tyc")], check=True,
                       stdout=subprocess.DEVNULL)
        for p, (_, program) in enumerate(programs):
            for i, setting in enumerate(grid):
                out = run_program(build, program, prefix,
                                  os.path.join(work, f"run-{name}-{p}-{i}"), setting)
                with lock:
                    results[(name, p, i)] = out
        os.remove(prefix + ".y4m")
        print(f"{name} run by every program", flush=True)

    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        list(pool.map(work_on, videos))  # raises what a video raised

    truths = {v[0]: db.read_truth(os.path.join(work, v[0] + ".truth.csv"))[0] for v in videos
              if v[1] == "crossing"}
    report = []
    for p, (label, _) in enumerate(programs):
        for i, setting in enumerate(grid):
            row = {"program": label, "setting": setting, "false_per_hour": {},
                   "dropped_per_hour": {}, "recall": [0, 0], "codes": []}
            for name in wanted:
                false, dropped, hours = 0, 0, 0.0
                for v in videos:
                    if v[1] != name:
                        continue
                    code, found, lines = results[(v[0], p, i)]
                    row["codes"].append(code)
                    hours += v[2] / 3600.0
                    dropped += lines
                    if name != "crossing":
                        false += len(found)
                        continue
                    used = set()
                    for _, samples in sorted(truths[v[0]].items()):
                        row["recall"][0] += 1
                        best = None
                        for k, d in enumerate(found):
                            score = None if k in used else db.match_score(d, samples)
                            if score is not None and (best is None or score < best[0]):
                                best = (score, k)
                        if best is not None:
                            used.add(best[1])
                            row["recall"][1] += 1
                    false += len(found) - len(used)
                row["false_per_hour"][name] = false / max(hours, 1e-9)
                row["dropped_per_hour"][name] = dropped / max(hours, 1e-9)
            report.append(row)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(report, f, indent=1)
    print(f"\n{len(videos)} videos of {chunk_s / 60:.0f} min, {time.monotonic() - began:.0f} s")
    print("false meteors per hour | 'satellite or aircraft' lines per hour | crossing recall")
    print("program setting S/R/F/MFC/Vmin | " + " | ".join(f"{s:>9}" for s in wanted) +
          " | " + " | ".join(f"{s:>9}" for s in wanted) + " | recall")
    for row in report:
        s = "/".join(str(x) for x in row["setting"])
        print(f"{row['program']:6s} {s:18s} | " +
              " | ".join(f"{row['false_per_hour'][n]:9.2f}" for n in wanted) + " | " +
              " | ".join(f"{row['dropped_per_hour'][n]:9.2f}" for n in wanted) +
              f" | {row['recall'][1]}/{row['recall'][0]}" +
              ("" if all(c == 0 for c in row["codes"]) else f" (exit codes {set(row['codes'])})"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
