#!/usr/bin/python3
"""Detection on realistic nights: false-alarm sources and a grid of threshold settings.

Renders, with tools/skysim, the camera of the detection benchmark (detect_bench.py) watching

- "meteors": the meteor set of detect_bench (one night per peak magnitude -1, 0.5, 2, 3, 4, 5,
  twenty meteors each at 4, 10, 20 and 32 deg/s on five paths, one every 40 s);
- "mixed": the same meteors with the false-alarm sources mixed in (aircraft, satellites, a cloud,
  a planet at the edge, twinkling stars, birds, lightning and headlight sweeps at a lower rate);
- one hour (--source-minutes) of each false-alarm source without meteors: aircraft, satellite,
  cloud, glare (a bright planet in the corner, then the Moon beyond the edge), twinkle
  (scintillating stars), bird (bats and birds), lightning (whole-picture flashes), headlight;

and runs stelor on every video once for every setting of the grid (StartThreshold /
RecognitionThreshold / FloorThreshold, crossed with MinimumFrameCount 3, 4 and 5). Each video is
deleted as soon as every setting has run on it; at most --jobs videos (and so --jobs stelor
processes) are worked on at once.

The report, for every setting: recall by peak signal-to-noise class (the meteor's brightest grab
pixel over the sky's pixel noise, from the truth file) on the meteor set and on the mixed set,
false meteors per hour of each source, and every false meteor of the chosen settings with the
source object it lies on. docs/detection.md ("Choosing the thresholds") explains the figures.

usage: realistic_bench.py BUILD_DIR [--work DIR] [--source-minutes N] [--chunk-minutes N]
                          [--jobs N] [--quick] [--keep] [--json FILE] [--stelor PROGRAM]
                          [--grid S/R/F/M,...] [--sets meteors,mixed,source]
"""

import argparse
import csv
import json
import math
import os
import random
import shutil
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import detect_bench as db  # noqa: E402

W, H, RATE = db.WIDTH, db.HEIGHT, db.RATE
PX_PER_DEG = db.PX_PER_DEG

# (StartThreshold, RecognitionThreshold, FloorThreshold)
THRESHOLDS = [(2.5, 2.5, 1.8), (2.0, 2.0, 1.5), (1.5, 2.0, 1.2), (1.5, 1.5, 1.2),
              (1.2, 1.5, 1.0), (1.0, 1.2, 0.8), (1.0, 1.0, 0.8), (0.8, 0.8, 0.6)]
FRAME_COUNTS = (3, 4, 5)
SOURCES = ("aircraft", "satellite", "cloud", "glare", "twinkle", "bird", "lightning", "headlight")
SNR_CLASSES = ((0, 3), (3, 5), (5, 8), (8, 15), (15, 1e9))
NUISANCE_KINDS = ("aircraft", "satellite", "bird", "cloud", "headlight", "flash")


def edge_path(rng, margin=10):
    """A straight path from one edge of the picture to another (working pixels)."""
    a = rng.randrange(4)
    b = rng.choice([s for s in range(4) if s != a])
    return db.edge_point(rng, a, margin), db.edge_point(rng, b, margin)


def p(xy):
    return f"pixel:{xy[0]:.1f},{xy[1]:.1f}"


def aircraft_lines(rng, t0, t1, every_s):
    out, t = [], t0 + rng.uniform(0, every_s)
    while t < t1:
        a, b = edge_path(rng, 20)
        cross = rng.uniform(10, 60)
        out.append(f"aircraft start={t:.2f} duration={cross:.2f} from={p(a)} to={p(b)} "
                   f"mag={rng.uniform(0.5, 3.5):.1f} strobe_mag={rng.uniform(-2, 0.5):.1f} "
                   f"blink={rng.uniform(0.9, 1.6):.2f}")
        t += rng.expovariate(1.0 / every_s)
    return out


def satellite_lines(rng, t0, t1, every_s, speeds_deg_s=(0.5, 2.0)):
    out, t = [], t0 + rng.uniform(0, every_s)
    while t < t1:
        a, b = edge_path(rng, 5)
        speed = rng.uniform(*speeds_deg_s) * PX_PER_DEG
        dur = math.hypot(b[0] - a[0], b[1] - a[1]) / speed
        line = (f"satellite start={t:.2f} duration={dur:.2f} from={p(a)} to={p(b)} "
                f"mag={rng.uniform(2.5, 5.5):.1f}")
        if rng.random() < 0.35:
            line += (f" flare_at={rng.uniform(0.2, 0.8) * dur:.2f} "
                     f"flare_mag={rng.uniform(-2, 1.5):.1f} flare_width={rng.uniform(0.2, 1.0):.2f}")
        out.append(line)
        t += rng.expovariate(1.0 / every_s)
    return out


def cloud_lines(rng, t0, t1, every_s):
    out, t = [], t0 - 200.0
    while t < t1:
        r = rng.uniform(60, 160)
        y0, y1 = rng.uniform(-40, H + 40), rng.uniform(-40, H + 40)
        speed = rng.uniform(1.5, 5.0)
        dur = (W + 2 * r) / speed
        if t + dur > t0:
            start = max(t, t0)
            # Where the cloud is at the video's start when it began before it.
            u = (start - t) / dur
            x_from = -r + u * (W + 2 * r)
            y_from = y0 + u * (y1 - y0)
            out.append(f"cloud start={start:.2f} duration={(1 - u) * dur:.2f} "
                       f"from=pixel:{x_from:.1f},{y_from:.1f} to=pixel:{W + r:.1f},{y1:.1f} "
                       f"radius={r:.0f} opacity={rng.uniform(0.4, 0.9):.2f} "
                       f"glow={rng.uniform(3, 18):.1f}")
        t += rng.expovariate(1.0 / every_s)
    return out


def bird_lines(rng, t0, t1, every_s):
    out, t = [], t0 + rng.uniform(0, every_s)
    while t < t1:
        a, b = edge_path(rng, 8)
        lit = rng.random() < 0.3
        level = rng.uniform(15, 40) if lit else -rng.uniform(8, 25)
        out.append(f"bird start={t:.2f} duration={rng.uniform(0.1, 0.35):.2f} from={p(a)} "
                   f"to={p(b)} size={rng.uniform(1.5, 5):.1f} level={level:.0f}")
        t += rng.expovariate(1.0 / every_s)
    return out


def lightning_lines(rng, t0, t1, every_s):
    out, t = [], t0 + rng.uniform(10, every_s)
    while t < t1:
        level = rng.uniform(25, 90)
        for k in range(rng.choice((1, 1, 2, 3))):  # a stroke flickers one to three times
            start = t + k * rng.uniform(0.1, 0.3)
            dur = rng.uniform(0.04, 0.2)
            if rng.random() < 0.25:
                half = rng.choice(("0,0,384,144", "0,144,384,288", "0,0,192,288", "192,0,384,288"))
                out.append(f"flash start={start:.2f} duration={dur:.2f} level={level:.0f} "
                           f"region={half}")
            else:
                out.append(f"flash start={start:.2f} duration={dur:.2f} level={level:.0f}")
        t += rng.expovariate(1.0 / every_s) + 2.0
    return out


def headlight_lines(rng, t0, t1, every_s):
    out, t = [], t0 + rng.uniform(10, every_s)
    while t < t1:
        direction = rng.choice((0, 90, 180, 270)) + rng.uniform(-20, 20)
        out.append(f"headlight start={t:.2f} duration={rng.uniform(0.6, 1.6):.2f} "
                   f"level={rng.uniform(40, 100):.0f} direction={direction:.0f} "
                   f"width={rng.uniform(150, 450):.0f}")
        t += rng.expovariate(1.0 / every_s) + 3.0
    return out


def source_lines(source, rng, t0, t1, chunk_index):
    """Scenario lines of one false-alarm source for the stretch [t0, t1) of a video."""
    if source == "aircraft":
        return aircraft_lines(rng, t0, t1, 150.0)
    if source == "satellite":
        return satellite_lines(rng, t0, t1, 100.0)
    if source == "cloud":
        return cloud_lines(rng, t0, t1, 90.0)
    if source == "glare":
        # A bright planet in the corner of the picture, or the Moon just beyond its edge.
        if chunk_index % 2 == 0:
            return [f"glare at=pixel:{rng.uniform(340, 375):.0f},{rng.uniform(10, 40):.0f} "
                    f"mag={rng.uniform(-4.5, -2):.1f} halo={rng.uniform(15, 40):.0f} "
                    f"halo_radius={rng.uniform(15, 35):.0f}"]
        return [f"glare at=pixel:{rng.uniform(-60, -20):.0f},{rng.uniform(60, 220):.0f} "
                f"mag=-12 halo={rng.uniform(60, 120):.0f} halo_radius={rng.uniform(40, 80):.0f}"]
    if source == "twinkle":
        return [f"twinkle = {0.25 if chunk_index % 2 == 0 else 0.5}"]
    if source == "bird":
        return bird_lines(rng, t0, t1, 60.0)
    if source == "lightning":
        return lightning_lines(rng, t0, t1, 120.0)
    if source == "headlight":
        return headlight_lines(rng, t0, t1, 180.0)
    raise ValueError(source)


def mixed_lines(rng, t0, t1):
    """Every source at once, at a lower rate, over a meteor night."""
    lines = aircraft_lines(rng, t0, t1, 400.0) + satellite_lines(rng, t0, t1, 300.0)
    lines += cloud_lines(rng, t0, t1, 400.0) + bird_lines(rng, t0, t1, 240.0)
    lines += lightning_lines(rng, t0, t1, 600.0) + headlight_lines(rng, t0, t1, 600.0)
    lines += ["twinkle = 0.2", "glare at=pixel:375,15 mag=-3 halo=25 halo_radius=25"]
    return lines


def write_night(path, duration, meteors, lines, seed):
    db.write_scenario(path, duration, meteors, [], seed, 12)
    with open(path, "a") as f:
        for line in lines:
            f.write(line + "\n")


def set_keys(text, values):
    out = []
    for line in text.splitlines():
        key = line.split("=", 1)[0].strip()
        if key in values:
            line = f"{key:<24} = {values.pop(key)}"
        out.append(line)
    out += [f"{k:<24} = {v}" for k, v in values.items()]
    return "\n".join(out) + "\n"


def run_setting(build, stelor, prefix, run_dir, setting):
    (start, recog, floor), mfc = setting
    shutil.rmtree(run_dir, ignore_errors=True)
    os.makedirs(run_dir)
    for f in ("kalibron.tyc", "planets.ndx", "planets.dat", "stelor.shw"):
        os.symlink(os.path.join(build, "data", f), os.path.join(run_dir, f))
    with open(prefix + ".cfg") as f:
        text = f.read()
    text = set_keys(text, {"StartThreshold": start, "RecognitionThreshold": recog,
                           "FloorThreshold": floor, "MinimumFrameCount": mfc,
                           "BaseDirectory": os.path.join(run_dir, "night")})
    with open(os.path.join(run_dir, "night.cfg"), "w") as f:
        f.write(text)
    command = [stelor, "night.cfg", "night.log"]
    with open(os.devnull, "rb") as nothing:
        code = subprocess.run(command, cwd=run_dir, stdin=nothing, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode
    found, flashes = db.read_detections(os.path.join(run_dir, "night.log"),
                                        os.path.join(run_dir, "night"))
    history = db.threshold_history(os.path.join(run_dir, "threshold.txt"))
    shutil.rmtree(os.path.join(run_dir, "night"), ignore_errors=True)
    return code, found, flashes, history


def read_nuisances(path):
    """Rows of the false-alarm sources: frame -> list of (kind, id, x, y)."""
    rows = {}
    with open(path) as f:
        for row in csv.DictReader(f):
            if row["kind"] in NUISANCE_KINDS and row["frame"] != "-1":
                rows.setdefault(int(row["frame"]), []).append(
                    (row["kind"], int(row["id"]), float(row["x_work"]), float(row["y_work"])))
    return rows


def detection_frame_and_place(d):
    if d["points"]:
        t, x, y = d["points"][0][:3]
        return int(round(t * RATE)), x, y
    return int(round(d["t_whole"] * RATE)), d["begin"][0], d["begin"][1]


def attribute(d, nuisances):
    """The source object a false meteor lies on, or what lit the picture at its time."""
    frame, x, y = detection_frame_and_place(d)
    best = None
    for f in range(frame - 3, frame + 4):
        for (kind, ident, nx, ny) in nuisances.get(f, []):
            dist = math.hypot(nx - x, ny - y)
            if kind in ("flash", "headlight"):
                dist = 0.0 if kind == "flash" else 30.0
            if best is None or dist < best[0]:
                best = (dist, kind, ident)
    if best is None or best[0] > 40.0:
        return "noise or a star"
    return f"{best[1]} #{best[2]} ({best[0]:.0f} px)"


def snr_class(snr):
    for lo, hi in SNR_CLASSES:
        if lo <= snr < hi:
            return (lo, hi)
    return SNR_CLASSES[-1]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--work", default="realistic-bench")
    ap.add_argument("--source-minutes", type=float, default=60.0)
    ap.add_argument("--chunk-minutes", type=float, default=10.0)
    ap.add_argument("--jobs", type=int, default=4, help="videos (and stelor runs) at once")
    ap.add_argument("--quick", action="store_true", help="a short set for trying the harness")
    ap.add_argument("--keep", action="store_true", help="keep the videos")
    ap.add_argument("--json", help="write the figures to this file")
    ap.add_argument("--stelor", help="the detection program to run (else BUILD_DIR/bin/stelor)")
    ap.add_argument("--grid", help="settings to run instead of the grid: START/RECOGNITION/"
                    "FLOOR/FRAMES,... (for example 1.0/1.2/0.8/4)")
    ap.add_argument("--sets", default="meteors,mixed,source",
                    help="which videos: meteors, mixed, source (comma separated)")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)

    grid = [(t, m) for t in THRESHOLDS for m in FRAME_COUNTS]
    mags, speeds = (-1.0, 0.5, 2.0, 3.0, 4.0, 5.0), (4.0, 10.0, 20.0, 32.0)
    if args.quick:
        grid = [(t, m) for t in THRESHOLDS[1:3] for m in (3, 4)]
        mags, speeds = (0.5, 3.0), (10.0, 32.0)
        args.source_minutes = min(args.source_minutes, 2.0)
        args.chunk_minutes = min(args.chunk_minutes, 2.0)

    # Videos: (name, set, source, duration, meteor events, extra lines, seed)
    videos = []
    rng = random.Random(19)
    for k, mag in enumerate(mags):
        events, duration = db.meteor_night(mag, speeds, 40.0)
        videos.append((f"meteors{k + 1}", "meteors", None, duration, events, [], 11 + k))
        videos.append((f"mixed{k + 1}", "mixed", None, duration, events,
                       mixed_lines(rng, 0.0, duration), 61 + k))
    chunks = max(1, int(math.ceil(args.source_minutes / args.chunk_minutes)))
    chunk_s = args.source_minutes * 60.0 / chunks
    for s, source in enumerate(SOURCES):
        for c in range(chunks):
            lines = source_lines(source, rng, 0.0, chunk_s, c)
            videos.append((f"{source}{c + 1}", "source", source, chunk_s, [], lines,
                           101 + 10 * s + c))
    if args.grid:
        grid = []
        for item in args.grid.split(","):
            a, b, c, m = item.split("/")
            grid.append(((float(a), float(b), float(c)), int(m)))
    wanted = set(args.sets.split(","))
    videos = [v for v in videos if v[1] in wanted]
    stelor = os.path.abspath(args.stelor) if args.stelor else os.path.join(build, "bin/stelor")
    # The longest renderings first, so that the pool ends together.
    order = sorted(videos, key=lambda v: -v[3] * (3 if v[2] in ("cloud", "headlight") else 1))

    results = {}  # (video name, setting index) -> (code, found, flashes, history)
    lock = threading.Lock()
    began = time.monotonic()
    frames_run = [0]

    def work_on(video):
        name, _, _, duration, events, lines, seed = video
        scn = os.path.join(work, name + ".scn")
        write_night(scn, duration, events, lines, seed)
        prefix = os.path.join(work, name)
        subprocess.run([os.path.join(build, "tools/skysim/skysim"), scn, "-o", prefix,
                        "--catalog", os.path.join(build, "data/kalibron.tyc")], check=True,
                       stdout=subprocess.DEVNULL)
        for i, setting in enumerate(grid):
            out = run_setting(build, stelor, prefix, os.path.join(work, f"run-{name}-{i}"), setting)
            with lock:
                results[(name, i)] = out
                frames_run[0] += int(duration * RATE)
        if not args.keep:
            os.remove(prefix + ".y4m")
        with lock:
            print(f"{name}: done after {time.monotonic() - began:.0f} s", flush=True)

    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for f in [pool.submit(work_on, v) for v in order]:
            f.result()
    elapsed = time.monotonic() - began

    report = {"grid": [], "elapsed_s": elapsed}
    truths = {v[0]: db.read_truth(os.path.join(work, v[0] + ".truth.csv")) for v in videos}
    nuisances = {v[0]: read_nuisances(os.path.join(work, v[0] + ".truth.csv")) for v in videos
                 if v[1] != "meteors"}
    for i, setting in enumerate(grid):
        entry = {"setting": setting, "recall": {}, "false_per_hour": {}, "false": [],
                 "flashes": {}}
        for part in [q for q in ("meteors", "mixed") if q in wanted]:
            classes = {c: [0, 0] for c in SNR_CLASSES}
            unmatched = 0
            for v in videos:
                if v[1] != part:
                    continue
                truth, _, noise = truths[v[0]]
                _, found, _, _ = results[(v[0], i)]
                used = set()
                for mid, samples in sorted(truth.items()):
                    speed = db.speed_of(samples)
                    if not (db.MIN_VELOCITY < speed < db.MAX_VELOCITY):
                        continue
                    best = None
                    for k, d in enumerate(found):
                        if k in used:
                            continue
                        score = db.match_score(d, samples)
                        if score is not None and (best is None or score < best[0]):
                            best = (score, k)
                    c = snr_class(db.peak_snr(samples, noise))
                    classes[c][0] += 1
                    if best is not None:
                        used.add(best[1])
                        classes[c][1] += 1
                for k, d in enumerate(found):
                    if k not in used:
                        unmatched += 1
                        if part == "mixed":
                            entry["false"].append((v[0], detection_frame_and_place(d),
                                                   attribute(d, nuisances[v[0]]), d["frames"]))
            entry["recall"][part] = {f"{lo}-{hi if hi < 1e9 else 'inf'}": classes[(lo, hi)]
                                     for (lo, hi) in SNR_CLASSES}
            entry["recall"][part]["unmatched"] = unmatched
        for source in SOURCES:
            count, hours = 0, 0.0
            for v in videos:
                if v[2] != source:
                    continue
                _, found, flashes, _ = results[(v[0], i)]
                count += len(found)
                hours += v[3] / 3600.0
                for d in found:
                    entry["false"].append((v[0], detection_frame_and_place(d),
                                           attribute(d, nuisances[v[0]]), d["frames"]))
                entry["flashes"][source] = entry["flashes"].get(source, 0) + len(flashes)
            entry["false_per_hour"][source] = (count, hours)
        report["grid"].append(entry)

    if args.json:
        with open(args.json, "w") as f:
            json.dump(report, f, indent=1, default=str)
    print()
    print(f"{len(videos)} videos, {len(grid)} settings, {frames_run[0]} frames run in "
          f"{elapsed:.0f} s ({frames_run[0] / elapsed:.0f} frames/s with {args.jobs} jobs)")
    header = " | ".join(f"snr {lo}-{hi if hi < 1e9 else 'inf'}" for (lo, hi) in SNR_CLASSES)
    for part in [q for q in ("meteors", "mixed") if q in wanted]:
        print()
        print(f"Recall on the {part} set (found/meteors) by peak SNR class; strong = SNR >= 5")
        print(f"Start/Recog/Floor MFC | {header} | strong | unmatched")
        for entry in report["grid"]:
            r = entry["recall"][part]
            cells = [f"{r[k][1]:3d}/{r[k][0]:3d}" for k in r if k != "unmatched"]
            strong = [r[k] for k in r if k != "unmatched" and float(k.split("-")[0]) >= 5]
            n = sum(c[0] for c in strong)
            f = sum(c[1] for c in strong)
            (a, b, c), m = entry["setting"]
            print(f"{a:4.1f}/{b:3.1f}/{c:3.1f}   {m}  | " + " | ".join(cells) +
                  f" | {100.0 * f / max(1, n):5.1f}% | {r['unmatched']}")
    if "source" not in wanted:
        return 0
    print()
    print("False meteors per hour of each source (no meteors in these videos)")
    print("Start/Recog/Floor MFC | " + " | ".join(f"{s:>9}" for s in SOURCES) + " | all/h")
    for entry in report["grid"]:
        fp = entry["false_per_hour"]
        total = sum(c for c, _ in fp.values())
        hours = sum(h for _, h in fp.values())
        (a, b, c), m = entry["setting"]
        print(f"{a:4.1f}/{b:3.1f}/{c:3.1f}   {m}  | " +
              " | ".join(f"{fp[s][0] / max(fp[s][1], 1e-9):9.2f}" for s in SOURCES) +
              f" | {total / max(hours, 1e-9):.2f}")
    print()
    print("Flash lines per source video set")
    for entry in report["grid"]:
        (a, b, c), m = entry["setting"]
        print(f"{a:4.1f}/{b:3.1f}/{c:3.1f}   {m}  | " +
              " | ".join(f"{s} {entry['flashes'][s]}" for s in SOURCES))
    print()
    print("False meteors of every setting: video, (frame, x, y), what lies there, frames")
    for entry in report["grid"]:
        if entry["false"]:
            (a, b, c), m = entry["setting"]
            print(f"{a:.1f}/{b:.1f}/{c:.1f} MFC {m}:")
            for row in entry["false"]:
                print(f"    {row[0]:12s} frame {row[1][0]:6d} at ({row[1][1]:5.1f},"
                      f"{row[1][2]:5.1f})  {row[2]}  frames={row[3]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
