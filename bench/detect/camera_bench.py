#!/usr/bin/python3
"""Detection on the video of today's cameras: clean digital video, compressed HD streams, a live
start, dense nights and slow lights.

Renders with tools/skysim, runs stelor with the configuration the simulator writes (the shipped
thresholds) and compares what it recorded with the truth files, one row per case:

- "clean N": a low-noise digital camera at 854 x 480 squeezed to the grab size 768 x 576 by
  stelor, the read noise chosen so that the noise after that scaling is N = 0.5, 1, 2, 4 grey
  levels (measured on a calibration rendering scaled as stelor scales it);
- "720p/1080p B": an HD camera's H.264 stream (libx264 at B bits per second, a key frame every
  2 s, no B frames) decoded by stelor's own decoder;
- "live 720p": the 720p stream fed through a named pipe at the frame rate (fifo_feed.py), so
  stelor treats it as a live source;
- "dense": the camera of detect_bench.py (PAL, 2.5 grey levels of read noise) on a night with a
  meteor every 7 s on average, some overlapping;
- "slow lights": the same camera with satellites (0.3-3 deg/s, some flaring) and blinking
  aircraft crossing the field between the meteors.

For every row: the noise after scaling to the grab size (measured on the row's own video through
the decoder, consecutive frames' differences), recall of the strong meteors (peak signal in a grab
pixel >= 5 x that noise, at least MinimumFrameCount frames) and of all meteors, whether the first
meteor of the night was found, detections matching no meteor (false meteors, and per hour),
"No video signal" warnings while the video runs, "Too low start threshold" warnings, "satellite
or aircraft" lines, the recognition threshold 10 s and 60 s after the start of recognition, and
stelor's frames per second. docs/detection-benchmark.md ("Cameras of today") explains the figures.

usage: camera_bench.py BUILD_DIR [--work DIR] [--jobs N] [--quick] [--rows NAME,...] [--keep]
                       [--markdown FILE]
"""

import argparse
import math
import os
import random
import re
import shutil
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import detect_bench as db  # noqa: E402
import fifo_feed  # noqa: E402

W, H, RATE = db.WIDTH, db.HEIGHT, db.RATE
PX_PER_DEG = db.PX_PER_DEG
GRAB_W, GRAB_H = 2 * W, 2 * H
MINIMUM_FRAME_COUNT = 4  # the simulator's configuration, the shipped value
NO_SIGNAL = re.compile(r"^(\d\d):(\d\d):(\d\d) WARNING: No video signal present!")
LOW_START = re.compile(r"^(\d\d):(\d\d):(\d\d) WARNING: Too low start threshold!")
SLOW_LIGHT = re.compile(r"satellite or aircraft", re.IGNORECASE)
RECOGNITION = re.compile(r"^(\d\d):(\d\d):(\d\d) Start recognition")
SET_THRESHOLD = re.compile(r"^(\d\d):(\d\d):(\d\d) Set recognition threshold to ([\d.]+)")

# Cameras: scenario settings before the noise.
CLEAN_CAMERA = {"background": 20, "gradient": "2 -1", "vignetting": 0.1, "shot_gain": 0,
                "scintillation": 0, "hot_pixels": 0}
HD_CAMERA = {"background": 25, "gradient": "3 -2", "vignetting": 0.15, "read_noise": 2.5,
             "shot_gain": 0.05, "scintillation": 0, "hot_pixels": 0}
PAL_CAMERA = {"background": 30, "gradient": "4 -3", "vignetting": 0.15, "read_noise": 2.5,
              "shot_gain": 0.4, "scintillation": 0.02, "hot_pixels": 12}
MAGS = (1.0, 2.0, 3.0, 3.5, 4.0, 4.5)
SPEEDS = (5.0, 10.0, 18.0, 25.0)  # deg/s; a 16:9 picture's working pixel is wider on the sky


def spaced_meteors(first_s, spacing_s, duration_s):
    """Meteors every `spacing_s` seconds from `first_s` on, cycling through magnitudes, speeds,
    paths and light curves: (start, duration, mag, from, to, shape) tuples."""
    events, t, k = [], first_s, 0
    while t + 3.0 < duration_s:
        a, b, dur = db.meteor_path(db.PATHS[k % len(db.PATHS)], SPEEDS[k % len(SPEEDS)])
        events.append((t, dur, MAGS[k % len(MAGS)], a, b, db.SHAPES[k % len(db.SHAPES)]))
        t += spacing_s
        k += 1
    return events


def dense_meteors(rng, duration_s, mean_gap_s=7.0):
    """A meteor every `mean_gap_s` seconds on average (gaps uniform in 0.2..2 x the mean), so
    that some overlap: random paths, speeds inside the limits, 1 to 4.5 mag."""
    events, t = [], 14.0
    while t + 3.0 < duration_s:
        path = db.PATHS[rng.randrange(len(db.PATHS))]
        a, b, dur = db.meteor_path(path, rng.uniform(5.0, 30.0))
        events.append((t, dur, rng.uniform(1.0, 4.5), a, b, rng.choice(db.SHAPES)))
        t += rng.uniform(0.2, 2.0) * mean_gap_s
    return events


def slow_light_lines(rng, duration_s, every_s=45.0):
    """Satellites (0.3-3 deg/s, a third of them flaring) and blinking aircraft (6-40 px/s)
    entering at an edge, one every `every_s` seconds on average, on for 15-60 s."""
    out, t, k = [], 5.0, 0
    while t < duration_s - 10.0:
        side = rng.randrange(4)
        a = db.edge_point(rng, side, 5)
        b = db.edge_point(rng, rng.choice([s for s in range(4) if s != side]), 5)
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        aircraft = k % 3 == 2
        speed = rng.uniform(6.0, 40.0) if aircraft else rng.uniform(0.3, 3.0) * PX_PER_DEG
        on = min(length / speed, rng.uniform(15.0, 60.0), duration_s - t)
        u = on * speed / length
        c = (a[0] + u * (b[0] - a[0]), a[1] + u * (b[1] - a[1]))
        span = f"start={t:.2f} duration={on:.2f} from={db_pixel(a)} to={db_pixel(c)}"
        if aircraft:
            out.append(f"aircraft {span} mag={rng.uniform(1.0, 3.5):.1f} "
                       f"strobe_mag={rng.uniform(-2.0, 0.5):.1f} blink={rng.uniform(0.9, 1.6):.2f}")
        else:
            line = f"satellite {span} mag={rng.uniform(2.0, 5.0):.1f}"
            if k % 3 == 1:
                line += (f" flare_at={rng.uniform(0.2, 0.8) * on:.2f} "
                         f"flare_mag={rng.uniform(-1.5, 1.5):.1f} flare_width=0.5")
            out.append(line)
        t += rng.uniform(0.5, 1.5) * every_s
        k += 1
    return out


def db_pixel(xy):
    return f"pixel:{xy[0]:.1f},{xy[1]:.1f}"


def write_scenario(path, row, camera, read_noise, seed, duration_s):
    """The scenario of a row: its camera, its events, its video format."""
    lines = ["# camera benchmark scenario", "standard = PAL", f"duration = {duration_s:.2f}",
             "start = 2020-08-12 22:00:00", "site = 48.1 11.6 520", "site_code = 1",
             "centre_altaz = 60 90", "fov = 30", "rotation = 0", "distortion = 0.01",
             "tracking = fixed", "limiting_magnitude = 6.5", "psf_sigma = 0.8", f"seed = {seed}",
             f"output = {row['output']}", f"read_noise = {read_noise:.4f}"]
    lines += [f"{k} = {v}" for k, v in camera.items() if k != "read_noise"]
    if row.get("frame"):
        lines.append(f"frame_size = {row['frame'][0]} {row['frame'][1]}")
    else:
        lines.append("grab_scale = 1")
    if row.get("bitrate"):
        lines.append(f"bitrate = {row['bitrate']}")
    for (start, dur, mag, a, b, shape) in row.get("meteors", []):
        lines.append(f"meteor start={start:.2f} duration={dur:.3f} mag={mag:.2f} "
                     f"from={db_pixel(a)} to={db_pixel(b)} shape={shape}")
    lines += row.get("lights", [])
    lines += [f"config.{k} = {v}" for k, v in row.get("config", {}).items()]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def render(build, scn, prefix):
    subprocess.run([os.path.join(build, "tools/skysim/skysim"), scn, "-o", prefix, "--catalog",
                    os.path.join(build, "data/kalibron.tyc")], check=True,
                   stdout=subprocess.DEVNULL)
    return prefix + (".y4m" if os.path.exists(prefix + ".y4m") else ".mkv")


def scaled_noise(video, frames=40, skip=10):
    """Pixel noise of a video after scaling it to the grab size as stelor does (the luma plane,
    area averaging): robust standard deviation of consecutive frames' differences over the square
    root of two."""
    command = ["ffmpeg", "-nostdin", "-v", "error", "-i", video, "-vf",
               f"select=gte(n\\,{skip}),extractplanes=y,scale={GRAB_W}:{GRAB_H}:flags=area",
               "-frames:v", str(frames), "-f", "rawvideo", "-pix_fmt", "gray", "-"]
    raw = subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout
    data = numpy.frombuffer(raw, dtype=numpy.uint8).reshape(-1, GRAB_H, GRAB_W).astype(float)
    d = numpy.diff(data, axis=0)
    mad = numpy.median(numpy.abs(d - numpy.median(d)))
    # The median of |d| is coarse for sub-grey noise: take the standard deviation within 4 MADs.
    inside = d[numpy.abs(d) <= max(4.0 * 1.4826 * mad, 2.0)]
    return float(numpy.std(inside)) / math.sqrt(2.0)


def calibrate_read_noise(build, work, row, target):
    """Read noise at frame size that gives `target` grey levels after scaling to the grab size
    (secant steps on short renderings of the row's camera without events)."""
    probe = dict(row, meteors=[], lights=[])

    def measured(r):
        scn = os.path.join(work, "calibration.scn")
        write_scenario(scn, probe, row["camera"], r, 99, 2.2)
        video = render(build, scn, os.path.join(work, "calibration"))
        value = scaled_noise(video)
        os.remove(video)
        return value

    r0, r1 = target, target * 1.3
    m0, m1 = measured(r0), measured(r1)
    for _ in range(4):
        if abs(m1 - target) < 0.01 * target or m1 == m0:
            break
        r2 = max(0.05, r1 + (target - m1) * (r1 - r0) / (m1 - m0))
        r0, m0, r1, m1 = r1, m1, r2, measured(r2)
    return r1, m1


def recognition_start(log):
    """Seconds after the start of the video at which recognition first starts (0 if never)."""
    with open(log, "rb") as f:
        for raw in f:
            m = RECOGNITION.match(raw.decode("latin-1"))
            if m:
                return db.clock_seconds(*(int(v) for v in m.groups()))
    return 0.0


def threshold_changes(log):
    """(seconds after the start, threshold) of the log's "Set recognition threshold" lines."""
    out = []
    with open(log, "rb") as f:
        for raw in f:
            m = SET_THRESHOLD.match(raw.decode("latin-1"))
            if m:
                t = db.clock_seconds(int(m.group(1)), int(m.group(2)), int(m.group(3)))
                out.append((t, float(m.group(4).rstrip("."))))
    return out


def overlapping(truth):
    """Ids of the meteors whose frames overlap another meteor's frames."""
    spans = {mid: (s[0][0], s[-1][0]) for mid, s in truth.items()}
    return {a for a, (a0, a1) in spans.items()
            for b, (b0, b1) in spans.items() if a != b and a0 <= b1 and b0 <= a1}


def clock_lines(log, pattern, until_s):
    count = 0
    with open(log, "rb") as f:
        for raw in f:
            m = pattern.match(raw.decode("latin-1"))
            if m and db.clock_seconds(*(int(v) for v in m.groups())) < until_s:
                count += 1
    return count


def run_stelor(build, run_dir, prefix, row, duration_s):
    """Runs stelor on the row's video (fed through a named pipe for a live row); returns the log
    path, exit code and seconds."""
    for f in ("kalibron.tyc", "planets.ndx", "planets.dat", "stelor.shw"):
        shutil.copy(os.path.join(build, "data", f), run_dir)
    cfg = prefix + ".cfg"
    feeder = None
    if row.get("live"):
        fifo = os.path.join(run_dir, "camera.fifo")
        if os.path.exists(fifo):
            os.remove(fifo)
        os.mkfifo(fifo)
        with open(cfg) as f:
            text = f.read()
        text = re.sub(r"(?m)^VideoInput\s*=.*$", f"VideoInput = {fifo}", text)
        with open(cfg, "w") as f:
            f.write(text)
        feeder = fifo_feed.start_feed(prefix + ".mkv", fifo)
    log = prefix + ".log"
    began = time.monotonic()
    with open(os.devnull, "rb") as nothing:
        code = subprocess.run([os.path.join(build, "bin/stelor"), cfg, log], cwd=run_dir,
                              stdin=nothing, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode
    seconds = time.monotonic() - began
    if feeder is not None:
        fifo_feed.finish_feed(feeder)
    for f in ("threshold.txt",):
        if os.path.exists(os.path.join(run_dir, f)):
            shutil.copy(os.path.join(run_dir, f), f"{prefix}.{f}")
    return log, code, seconds


def shifted(found, frames):
    """The detections with their times moved by `frames` frame times."""
    dt = frames / RATE
    out = []
    for d in found:
        e = dict(d, t_whole=d["t_whole"] + dt)
        if d["points"]:
            e["points"] = [(t + dt, x, y, ra, dec) for (t, x, y, ra, dec) in d["points"]]
        out.append(e)
    return out


def match(truth, found):
    """Matches every truth meteor to its closest unused detection: {meteor id: hit} and the
    indices of the detections used."""
    used, hits = set(), {}
    for mid, samples in sorted(truth.items()):
        best = None
        for i, d in enumerate(found):
            if i in used:
                continue
            score = db.match_score(d, samples)
            if score is not None and (best is None or score < best[0]):
                best = (score, i)
        hits[mid] = best is not None
        if best is not None:
            used.add(best[1])
    return hits, used


def evaluate(row, prefix, log, noise, duration_s):
    truth, _, _ = db.read_truth(prefix + ".truth.csv")
    found, _ = db.read_detections(log, prefix + ".night")
    # A live source's frame times may lie a few frames off the video's: the shift that matches
    # the most meteors, reported with the row.
    offset = 0
    hits, used = match(truth, found)
    if row.get("live"):
        for k in range(-12, 13):
            h, u = match(truth, shifted(found, k))
            if sum(h.values()) > sum(hits.values()):
                offset, hits, used = k, h, u
    strong = strong_found = 0
    for mid, samples in truth.items():
        is_strong = max(s[4] for s in samples) >= 5.0 * noise and \
            len(samples) >= MINIMUM_FRAME_COUNT
        strong += is_strong
        strong_found += is_strong and hits[mid]
    first_found = hits[min(truth)] if truth else None
    # The threshold in force: the history file's updates and the changes the log reports.
    history = sorted(db.threshold_history(prefix + ".threshold.txt") + threshold_changes(log))
    start = recognition_start(log)
    both = overlapping(truth)
    return {"meteors": len(truth), "found": sum(hits.values()), "strong": strong,
            "strong_found": strong_found, "offset": offset, "overlapping": len(both),
            "overlapping_found": sum(hits[m] for m in both),
            "first": first_found, "false": len(found) - len(used),
            "no_signal": clock_lines(log, NO_SIGNAL, duration_s),
            "low_start": clock_lines(log, LOW_START, duration_s),
            "slow_lines": sum(1 for line in open(log, "rb")
                              if SLOW_LIGHT.search(line.decode("latin-1"))),
            "t10": db.threshold_at(history, start + 10.0) if history else None,
            "t60": db.threshold_at(history, start + 60.0) if history else None}


def run_row(build, work, row, keep):
    run_dir = os.path.join(work, row["name"].replace(" ", "-").replace("/", "-"))
    shutil.rmtree(run_dir, ignore_errors=True)
    os.makedirs(run_dir)
    read_noise = row["camera"].get("read_noise", 0.0)
    if row.get("target"):
        read_noise, _ = calibrate_read_noise(build, run_dir, row, row["target"])
    scn = os.path.join(run_dir, "night.scn")
    prefix = os.path.join(run_dir, "night")
    write_scenario(scn, row, row["camera"], read_noise, row["seed"], row["duration"])
    began = time.monotonic()
    video = render(build, scn, prefix)
    render_s = time.monotonic() - began
    noise = scaled_noise(video) if row.get("frame") else None
    if noise is None:
        _, _, noise = db.read_truth(prefix + ".truth.csv")
    log, code, seconds = run_stelor(build, run_dir, prefix, row, row["duration"])
    result = evaluate(row, prefix, log, noise, row["duration"])
    frames = int(round(row["duration"] * RATE))
    result.update(name=row["name"], noise=noise, read_noise=read_noise, code=code,
                  fps=frames / max(seconds, 1e-9), render_s=render_s, live=row.get("live", False),
                  hours=row["duration"] / 3600.0, video=video_text(row))
    if not keep:
        os.remove(video)
    return result


def rows_of(quick):
    rng = random.Random(7)
    minutes = 3.0 if quick else 10.0
    rows = []
    for k, target in enumerate((1.0,) if quick else (0.5, 1.0, 2.0, 4.0)):
        d = minutes * 60.0
        rows.append({"name": f"clean {target:g}", "camera": CLEAN_CAMERA, "target": target,
                     "frame": (854, 480), "output": "y4m", "duration": d, "seed": 11 + k,
                     "meteors": spaced_meteors(14.0, 20.0, d)})
    hd = [] if quick else \
        [((1280, 720), "4M"), ((1280, 720), "12M"), ((1920, 1080), "8M"), ((1920, 1080), "26M")]
    for k, (frame, rate) in enumerate(hd):
        d = 240.0
        rows.append({"name": f"{frame[1]}p {rate}", "camera": HD_CAMERA, "frame": frame,
                     "output": "h264-lossy", "bitrate": rate, "duration": d, "seed": 21 + k,
                     "meteors": spaced_meteors(14.0, 20.0, d)})
    # The same 720p stream as a file and as a live source through a named pipe: five minutes
    # with a meteor every 7.5 s.
    d = 60.0 if quick else 300.0
    for live in (False, True):
        row = {"name": ("live " if live else "") + "720p 8M 7.5 s", "camera": HD_CAMERA,
               "frame": (1280, 720), "output": "h264-lossy", "bitrate": "8M", "duration": d,
               "seed": 31, "meteors": spaced_meteors(14.0, 7.5, d)}
        if live:
            # A live source's night ends with its stream: recognition ends 2 s after it.
            end = 22 * 3600 + int(d) + 2
            row.update(live=True, config={"RecognitionEndTime":
                                          f"{end // 3600} {end // 60 % 60} {end % 60}"})
        rows.append(row)
    d = minutes * 60.0
    rows.append({"name": "dense", "camera": PAL_CAMERA, "output": "y4m", "duration": d,
                 "seed": 41, "meteors": dense_meteors(rng, d)})
    rows.append({"name": "slow lights", "camera": PAL_CAMERA, "output": "y4m", "duration": d,
                 "seed": 51, "meteors": spaced_meteors(12.0, 30.0, d),
                 "lights": slow_light_lines(rng, d)})
    return rows


def video_text(row):
    w, h = row.get("frame") or (W, H)
    if row["output"] == "h264-lossy":
        return f"{w}x{h} H.264 {row['bitrate']}bit/s" + (" FIFO" if row.get("live") else "")
    return f"{w}x{h} Y4M"


def table(results):
    out = ["| row | video | pixel noise at grab size | strong found | recall strong | all found "
           "| first meteor | false meteors (per hour) | No video signal | Too low start "
           "| satellite lines | threshold 10 s / 60 s | overlapping found | time offset "
           "| frames/s |",
           "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for r in results:
        recall = f"{100.0 * r['strong_found'] / r['strong']:.0f} %" if r["strong"] else "-"
        t10 = f"{r['t10']:.2f}" if r["t10"] is not None else "-"
        t60 = f"{r['t60']:.2f}" if r["t60"] is not None else "-"
        fps = "live" if r["live"] else f"{r['fps']:.0f}"
        out.append(f"| {r['name']} | {r['video']} | {r['noise']:.2f} | "
                   f"{r['strong_found']}/{r['strong']} | {recall} | "
                   f"{r['found']}/{r['meteors']} | {'yes' if r['first'] else 'no'} | "
                   f"{r['false']} ({r['false'] / r['hours']:.0f}) | {r['no_signal']} | "
                   f"{r['low_start']} | {r['slow_lines']} | {t10} / {t60} | "
                   f"{r['overlapping_found']}/{r['overlapping']} | {r['offset']} | {fps} |")
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--work", default="camera-bench")
    ap.add_argument("--jobs", type=int, default=4, help="rows worked on at once")
    ap.add_argument("--quick", action="store_true", help="one row of each kind, shorter")
    ap.add_argument("--rows", default="", help="only these rows (comma-separated names)")
    ap.add_argument("--keep", action="store_true", help="keep the videos")
    ap.add_argument("--markdown", default="", help="also write the table to this file")
    args = ap.parse_args()
    build, work = os.path.abspath(args.build), os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    rows = rows_of(args.quick)
    if args.rows:
        wanted = set(args.rows.split(","))
        rows = [r for r in rows if r["name"] in wanted]
    # The live row runs in real time: start it first.
    rows.sort(key=lambda r: not r.get("live"))
    began = time.monotonic()
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run_row, build, work, r, args.keep) for r in rows]
        results = []
        for f in futures:
            r = f.result()
            results.append(r)
            print(f"{r['name']}: read noise {r['read_noise']:.2f} at frame size, "
                  f"{r['noise']:.2f} after scaling; {r['found']}/{r['meteors']} meteors, strong "
                  f"{r['strong_found']}/{r['strong']}, {r['false']} false; exit code "
                  f"{r['code']}; rendered in {r['render_s']:.0f} s; detections' times shifted by "
                  f"{r['offset']} frames to match", flush=True)
    order = {r["name"]: k for k, r in enumerate(rows_of(args.quick))}
    results.sort(key=lambda r: order[r["name"]])
    text = table(results)
    print()
    print(text)
    print(f"\n{len(results)} rows in {time.monotonic() - began:.0f} s")
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text + "\n")
    return 0 if all(r["code"] == 0 for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
