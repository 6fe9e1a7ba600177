#!/usr/bin/python3
"""Detection on a real night's sky: synthetic meteors injected into a real camera's clip.

The simulator shares its assumptions with the detector (white Gaussian noise, steady stars, a
fixed field); a real clip does not. This benchmark takes the 64 s H.264 clip of a real night in
the shared data (854 x 480, 29.97 frames/s, stars, satellites, a real meteor, jumps of the field),
measures its pixel noise (consecutive frames' differences, robust) and its stars' PSF, and:

1. decodes it (ffmpeg, the luma plane untouched) and loops it COPIES times; the frames are kept
   one by one and played at the PAL rate (25 frames/s), so stelor grabs them as a PAL camera's
   and squeezes them to its grab size 768 x 576 (working 384 x 288);
2. adds meteors: straight trails smeared over each frame's exposure with a Gaussian PSF of the
   stars' width, a light curve, a peak (the brightest pixel of the frame's trail, in grey levels
   of the clip) of 2..100 times the clip's noise, 5..30 deg/s on a field of FIELD_W_DEG across the
   854 pixels, one every SPACING_S seconds, none in the first 12 s;
3. encodes every row (lossless H.264, and lossy at camera bitrates) and writes a truth file in
   the simulator's format (positions in working pixels, mapped as tools/skysim maps frame pixels
   to working pixels);
4. runs stelor without sky coordinates (FrameSize = the field's height, the shipped thresholds of
   data/stelor.cfg) and matches its detections against the truth.

Reported per row: recall of the strong meteors (peak >= 5 x noise) and of all, by peak class,
false meteors (each with its time, clip time and position, and what in the clip it is: the clip's
own meteor, a light seen in the clip alone, the loop's seam, a field jump), "No video signal"
warnings, "satellite or aircraft" lines, the start of recognition and the threshold over time.
docs/detection-benchmark.md ("A real night's sky") explains the figures.

usage: real_sky_bench.py BUILD_DIR [--work DIR] [--quick] [--markdown FILE] [--clip FILE]
"""

import argparse
import csv
import math
import os
import random
import re
import shutil
import subprocess
import sys
import time

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import camera_bench as cb  # noqa: E402
import detect_bench as db  # noqa: E402

CLIP = "/work/shared/data/real-sky/sat480.mp4"
FRAME_W, FRAME_H = 854, 480
CLIP_RATE = 30000.0 / 1001.0
RATE = db.RATE  # frames are played at the PAL rate
WORK_W, WORK_H = db.WIDTH, db.HEIGHT
FIELD_W_DEG = 60.0  # assumed field across the 854 pixels; the clip's README names none
PX_PER_DEG = FRAME_W / FIELD_W_DEG  # frame pixels per degree
FIELD_H_DEG = FRAME_H / PX_PER_DEG  # about 34 deg: FrameSize
START_S = 12.0  # no meteor before: the detector learns the background first
PEAKS = (2.0, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0, 15.0, 25.0, 40.0, 60.0, 100.0)  # x noise
SPEEDS = (5.0, 8.0, 12.0, 18.0, 24.0, 30.0)  # deg/s
SHAPES = ("triangle", "early", "late", "flat")
STRONG = 5.0
# What the default clip shows at its times (seconds into the clip), seen on the pictures of the
# brightest value of each pixel over a few seconds; the README names the meteor and the blinking
# satellite.
CLIP_EVENTS = ((23.0, 25.5, "the field moves (every star trails)"),
               (29.0, 31.0, "the blinking satellite"),
               (43.0, 48.0, "the clip's meteor (about 45 s in)"),
               (52.0, 54.5, "a satellite (a straight trail over 3 s)"),
               (58.0, 60.5, "the field moves (every star trails)"))
# The shipped thresholds (data/stelor.cfg).
SHIPPED = {"StartThreshold": "2.5", "RecognitionThreshold": "1.2", "FloorThreshold": "0.8",
           "FlashThreshold": "10", "FlashRecoveryFrameCount": "50", "MinimumFrameCount": "4",
           "MinimumMeteorVelocity": "2.0", "MaximumMeteorVelocity": "45.0"}


# --- the clip -----------------------------------------------------------------------------------

def decode_luma(path, size=(FRAME_W, FRAME_H), frames=0):
    """The clip's luma plane as uint8 frames (n, height, width), values as coded (no range
    change); at another size scaled by area averaging as stelor scales to its grab size."""
    chain = "extractplanes=y"
    if size != (FRAME_W, FRAME_H):
        chain += f",scale={size[0]}:{size[1]}:flags=area"
    command = ["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-vf", chain]
    if frames:
        command += ["-frames:v", str(frames)]
    command += ["-f", "rawvideo", "-pix_fmt", "gray", "-"]
    raw = subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout
    return numpy.frombuffer(raw, dtype=numpy.uint8).reshape(-1, size[1], size[0])


def key_frames(path):
    """Indices of the clip's intra-coded (key) frames (ffprobe's picture types)."""
    command = ["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
               "frame=pict_type", "-of", "csv=p=0", path]
    text = subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout.decode()
    types = [w.strip().strip(",") for w in text.split()]
    return [k for k, t in enumerate(types) if t.startswith("I")]


def robust_noise(frames, lag):
    """Temporal pixel noise (grey levels): the standard deviation of the differences of frames
    `lag` frames apart within 4 robust deviations (at least 2 grey levels, since the median of
    |d| is coarse below a grey level), over the square root of two. With the key-frame interval
    as the lag every difference spans a new key frame, so the noise that the encoder holds still
    between key frames counts whole."""
    d = (frames[lag:].astype(numpy.int16) - frames[:-lag]).astype(float)
    mad = numpy.median(numpy.abs(d - numpy.median(d)))
    inside = d[numpy.abs(d) <= max(4.0 * 1.4826 * mad, 2.0)]
    return float(numpy.std(inside)) / math.sqrt(2.0)


def frame_change(frames):
    """Mean absolute change of every frame against the one before (grey levels); 0 for the
    first."""
    d = numpy.mean(numpy.abs(numpy.diff(frames.astype(numpy.int16), axis=0)), axis=(1, 2))
    return numpy.concatenate([[0.0], d])


def field_changes(change, keys):
    """Frames other than key frames whose whole picture changed by more than five times the
    median change of such frames: the clip's jumps of the field, (index, grey levels)."""
    others = [k for k in range(1, len(change)) if k not in set(keys)]
    limit = 5.0 * float(numpy.median(change[others])) + 0.05
    return [(k, float(change[k])) for k in others if change[k] > limit]


def star_sigma(frames):
    """PSF of the clip's stars (frame pixels): the median of the Gaussian widths (second moments)
    of the isolated bright local maxima of the mean picture of the first frames."""
    mean = frames[:100].astype(float).mean(axis=0)
    background = numpy.median(mean)
    spread = 1.4826 * numpy.median(numpy.abs(mean - background))
    widths = []
    r = 4
    level = background + max(12.0 * spread, 8.0)
    ys, xs = numpy.nonzero(mean > level)
    for y, x in zip(ys, xs):
        if not (r <= y < FRAME_H - r and r <= x < FRAME_W - r):
            continue
        win = mean[y - r:y + r + 1, x - r:x + r + 1]
        if mean[y, x] < win.max() or win[0].max() > level or win[-1].max() > level:
            continue
        w = numpy.clip(win - numpy.median(win), 0, None)
        total = w.sum()
        if total <= 0 or mean[y, x] > 250:
            continue
        gy, gx = numpy.mgrid[-r:r + 1, -r:r + 1]
        cx, cy = (w * gx).sum() / total, (w * gy).sum() / total
        var = (w * ((gx - cx) ** 2 + (gy - cy) ** 2)).sum() / total / 2.0
        widths.append(math.sqrt(max(var, 0.04)))
    if not widths:
        return 1.0, 0
    return float(numpy.clip(numpy.median(widths), 0.6, 2.5)), len(widths)


# --- geometry and meteors -----------------------------------------------------------------------

def frame_to_work(fx, fy):
    """Working pixel of a frame pixel, as tools/skysim maps them: g = s x + s/2 - 1/2 across and
    s y + 3 s/4 - 1/2 down, s = frame size / working size."""
    sx, sy = FRAME_W / WORK_W, FRAME_H / WORK_H
    return (fx + 0.5 - 0.5 * sx) / sx, (fy + 0.5 - 0.75 * sy) / sy


def light_curve(shape, u):
    """Relative brightness (0..1) at the fraction u (0..1) of a meteor's duration."""
    peak = {"triangle": 0.5, "early": 0.25, "late": 0.75}.get(shape)
    if peak is None:
        return 0.6 + 0.4 * math.sin(math.pi * u)
    return max(0.05, u / peak if u < peak else (1.0 - u) / (1.0 - peak))


def plan_meteors(rng, duration_s, spacing_s):
    """Meteors one every `spacing_s` seconds (jittered) from START_S on, cycling through peaks,
    speeds and light curves, on random paths that stay inside the picture: dicts with start (s),
    duration (s), from/to (frame pixels), peak multiple and shape."""
    out, t, k = [], START_S, 0
    margin = 30.0
    while t + 3.0 < duration_s:
        speed_px = SPEEDS[k % len(SPEEDS)] * PX_PER_DEG
        dur = rng.uniform(0.4, 1.2)
        for _ in range(200):
            x0, y0 = rng.uniform(margin, FRAME_W - margin), rng.uniform(margin, FRAME_H - margin)
            a = rng.uniform(0.0, 2.0 * math.pi)
            x1, y1 = x0 + speed_px * dur * math.cos(a), y0 + speed_px * dur * math.sin(a)
            if margin <= x1 <= FRAME_W - margin and margin <= y1 <= FRAME_H - margin:
                break
            dur = max(0.4, dur * 0.95)
        out.append({"id": k + 1, "start": t, "duration": dur, "from": (x0, y0), "to": (x1, y1),
                    "multiple": PEAKS[k % len(PEAKS)], "shape": SHAPES[k % len(SHAPES)],
                    "speed": SPEEDS[k % len(SPEEDS)]})
        t += spacing_s * rng.uniform(0.8, 1.2)
        k += 1
    return out


def trail(sigma, a, b, box):
    """A trail from a to b (frame pixels) through a Gaussian PSF of `sigma`, inside the box
    (x0, y0, x1, y1): the picture normalised to a peak of 1."""
    x0, y0, x1, y1 = box
    gy, gx = numpy.mgrid[y0:y1, x0:x1].astype(float)
    length = math.hypot(b[0] - a[0], b[1] - a[1])
    steps = max(2, int(math.ceil(length / (0.3 * sigma))) + 1)
    image = numpy.zeros(gx.shape)
    for u in numpy.linspace(0.0, 1.0, steps):
        px, py = a[0] + u * (b[0] - a[0]), a[1] + u * (b[1] - a[1])
        image += numpy.exp(-((gx - px) ** 2 + (gy - py) ** 2) / (2.0 * sigma * sigma))
    top = image.max()
    return image / top if top > 0 else image


def inject(frames, meteors, noise, sigma):
    """Adds the meteors to the frames (uint8, changed in place, rounded and clipped); returns the
    truth rows: per frame the trail's centroid in working pixels and its peak (grey levels)."""
    rows = []
    for m in meteors:
        first = int(math.ceil(m["start"] * RATE))
        last = int(math.floor((m["start"] + m["duration"]) * RATE))
        (ax, ay), (bx, by) = m["from"], m["to"]
        for f in range(first, min(last, len(frames) - 1) + 1):
            t0 = max(f / RATE, m["start"]) - m["start"]
            t1 = min((f + 1) / RATE, m["start"] + m["duration"]) - m["start"]
            u0, u1 = t0 / m["duration"], t1 / m["duration"]
            if u1 <= u0:
                continue
            a = (ax + u0 * (bx - ax), ay + u0 * (by - ay))
            b = (ax + u1 * (bx - ax), ay + u1 * (by - ay))
            peak = m["multiple"] * noise * light_curve(m["shape"], 0.5 * (u0 + u1))
            r = int(math.ceil(4 * sigma)) + 1
            box = (max(0, int(min(a[0], b[0])) - r), max(0, int(min(a[1], b[1])) - r),
                   min(FRAME_W, int(max(a[0], b[0])) + r + 2),
                   min(FRAME_H, int(max(a[1], b[1])) + r + 2))
            signal = peak * trail(sigma, a, b, box)
            x0, y0, x1, y1 = box
            patch = frames[f, y0:y1, x0:x1].astype(float) + signal
            frames[f, y0:y1, x0:x1] = numpy.clip(numpy.rint(patch), 0, 255).astype(numpy.uint8)
            wx, wy = frame_to_work(0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]))
            rows.append((m["id"], f, wx, wy, peak))
    return rows


def write_truth(path, rows, noise):
    """The truth in the simulator's format (the columns detect_bench.read_truth reads)."""
    names = ["kind", "id", "frame", "x_work", "y_work", "mag", "level", "line", "ra_hours",
             "dec_deg"]
    tmp = path + ".tmp"
    with open(tmp, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(names)
        w.writerow(["noise", "", "", "", "", "", f"{noise:.4f}", "", "", ""])
        for (mid, frame, x, y, peak) in rows:
            w.writerow(["meteor", mid, frame, f"{x:.3f}", f"{y:.3f}", "0", f"{peak:.3f}", "0",
                        "0", "0"])
    os.replace(tmp, path)


def encode(frames, path, bitrate):
    """Encodes the luma frames as H.264 at 25 frames/s, limited range 4:2:0 with neutral chroma
    as the clip is: lossless (quantiser 0) without a bitrate, else a camera's stream (constant
    bitrate within a one-second buffer, a key frame every 2 s, no B frames)."""
    command = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p",
               "-s", f"{FRAME_W}x{FRAME_H}", "-r", "25", "-i", "-", "-c:v", "libx264",
               "-pix_fmt", "yuv420p", "-color_range", "tv", "-preset", "veryfast", "-g", "50",
               "-bf", "0"]
    if bitrate:
        command += ["-b:v", bitrate, "-maxrate", bitrate, "-bufsize", bitrate]
    else:
        command += ["-qp", "0"]
    command.append(path)
    chroma = numpy.full((FRAME_H // 2) * (FRAME_W // 2) * 2, 128, dtype=numpy.uint8).tobytes()
    with subprocess.Popen(command, stdin=subprocess.PIPE) as p:
        for frame in frames:
            p.stdin.write(frame.tobytes())
            p.stdin.write(chroma)
        p.stdin.close()
        if p.wait() != 0:
            raise RuntimeError(f"ffmpeg failed on {path}")


# --- stelor -------------------------------------------------------------------------------------

def write_config(build, run_dir, video, duration_s):
    """stelor's configuration: the one the simulator writes for an 854 x 480 camera, without sky
    coordinates (FrameSize = the field's height) and with the shipped thresholds."""
    scn = os.path.join(run_dir, "probe.scn")
    with open(scn, "w") as f:
        f.write("standard = PAL\nduration = 0.2\nstart = 2020-08-12 22:00:00\n"
                "site = 48.1 11.6 520\nsite_code = 1\ncentre_altaz = 60 90\nfov = 30\n"
                "frame_size = 854 480\noutput = h264\nseed = 1\n")
    prefix = os.path.join(run_dir, "night")
    subprocess.run([os.path.join(build, "tools/skysim/skysim"), scn, "-o", prefix, "--catalog",
                    os.path.join(build, "data/kalibron.tyc")], check=True,
                   stdout=subprocess.DEVNULL)
    os.remove(prefix + ".mkv")
    end = db.START_SECONDS + int(duration_s) + 2
    keys = dict(SHIPPED, VideoInput=video, EquatorialCoordinates="no",
                FrameSize=f"{FIELD_H_DEG:.0f}", ReferenceStars="none.ref",
                RecognitionEndTime=f"{end // 3600} {end // 60 % 60} {end % 60}",
                LLWindowContent="R", LRWindowContent="G", SaveMeteorData="no", SaveSumImage="no", SaveFlashImage="no", BaseDirectory=prefix + ".night")
    out = []
    with open(prefix + ".cfg") as f:
        for line in f:
            key = line.split("=")[0].strip()
            if key in keys:
                out.append(f"{key} = {keys.pop(key)}\n")
            else:
                out.append(line)
    out += [f"{k} = {v}\n" for k, v in keys.items()]
    with open(prefix + ".cfg.tmp", "w") as f:
        f.writelines(out)
    os.replace(prefix + ".cfg.tmp", prefix + ".cfg")
    return prefix


def run_stelor(build, run_dir, prefix):
    for f in ("kalibron.tyc", "planets.ndx", "planets.dat", "stelor.shw"):
        shutil.copy(os.path.join(build, "data", f), run_dir)
    log = prefix + ".log"
    began = time.monotonic()
    with open(os.devnull, "rb") as nothing:
        code = subprocess.run([os.path.join(build, "bin/stelor"), prefix + ".cfg", log],
                              cwd=run_dir, stdin=nothing, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode
    seconds = time.monotonic() - began
    if code != 0:
        with open(log, "rb") as f:
            tail = f.read().decode("latin-1").splitlines()[-5:]
        print(f"stelor exited with {code} on {prefix}.cfg:\n  " + "\n  ".join(tail),
              file=sys.stderr)
    history = os.path.join(run_dir, "threshold.txt")
    if os.path.exists(history):
        shutil.copy(history, prefix + ".threshold.txt")
    return log, code, seconds


# --- evaluation ---------------------------------------------------------------------------------

def clip_time(t_s, clip_frames):
    """Seconds into the original clip (at its own rate) of a time of the looped 25 frames/s
    video."""
    return (int(round(t_s * RATE)) % clip_frames) / CLIP_RATE


def detection_where(d):
    """Time (s) and working position of a detection's first point."""
    if d["points"]:
        t, x, y, _, _ = d["points"][0]
        return t, x, y
    return d["t_whole"], d["begin"][0], d["begin"][1]


def explain(t, x, y, clip_frames, seams, jumps, alone):
    """What in the clip a detection matching no injected meteor is."""
    ct = clip_time(t, clip_frames)
    if any(-0.5 <= t - s <= 1.5 for s in seams):
        return "loop seam"
    for (t0, t1, what) in CLIP_EVENTS:
        if t0 <= ct <= t1:
            return what
    for (ta, xa, ya) in alone:
        if abs(ta - t) > 10.0 and abs(clip_time(ta, clip_frames) - ct) <= 1.5 and \
                math.hypot(xa - x, ya - y) <= 25:
            return "a light of the clip (also in another loop of the clip alone)"
    if any(abs(ct - j / CLIP_RATE) <= 1.0 for j in jumps):
        return "field jump"
    return "unexplained"


def lines_matching(log, pattern):
    with open(log, "rb") as f:
        return [raw.decode("latin-1").rstrip() for raw in f
                if pattern.search(raw.decode("latin-1"))]


def evaluate(prefix, log, noise, duration_s, clip_frames, seams, jumps, alone):
    truth, _, _ = db.read_truth(prefix + ".truth.csv")
    found, flashes = db.read_detections(log, prefix + ".night")
    hits, used = cb.match(truth, found)
    classes = {}
    strong = strong_found = 0
    for mid, samples in truth.items():
        multiple = max(s[4] for s in samples) / noise
        c = next(p for p in reversed(PEAKS) if multiple >= p - 1e-6) if multiple >= PEAKS[0] \
            else PEAKS[0]
        n, k = classes.get(c, (0, 0))
        classes[c] = (n + 1, k + hits[mid])
        if multiple >= STRONG and len(samples) >= int(SHIPPED["MinimumFrameCount"]):
            strong += 1
            strong_found += hits[mid]
    false = []
    for i, d in enumerate(found):
        if i in used:
            continue
        t, x, y = detection_where(d)
        false.append({"number": d["number"], "t": t, "clip_t": clip_time(t, clip_frames), "x": x,
                      "y": y, "what": explain(t, x, y, clip_frames, seams, jumps, alone)})
    history = sorted(db.threshold_history(prefix + ".threshold.txt") + cb.threshold_changes(log))
    start = cb.recognition_start(log)
    values = [v for (t, v) in history if t > start]  # after the start threshold's time
    return {"meteors": len(truth), "found": sum(hits.values()), "strong": strong,
            "strong_found": strong_found, "classes": classes, "false": false,
            "detections": found, "flashes": flashes,
            "no_signal": cb.clock_lines(log, cb.NO_SIGNAL, duration_s + 5),
            "low_start": cb.clock_lines(log, cb.LOW_START, duration_s + 5),
            "slow_lines": lines_matching(log, cb.SLOW_LIGHT), "start": start,
            "t10": db.threshold_at(history, start + 10.0) if history else None,
            "t60": db.threshold_at(history, start + 60.0) if history else None,
            "t_min": min(values) if values else None, "t_max": max(values) if values else None,
            "t_end": values[-1] if values else None,
            "history": history}


# --- rows ---------------------------------------------------------------------------------------

def run_row(build, work, name, frames, meteors, noise, sigma, bitrate, context):
    run_dir = os.path.join(work, name.replace(" ", "-"))
    shutil.rmtree(run_dir, ignore_errors=True)
    os.makedirs(run_dir)
    video = os.path.join(run_dir, "sky.mkv")
    duration_s = len(frames) / RATE
    prefix = write_config(build, run_dir, video, duration_s)
    picture = frames.copy()
    rows = inject(picture, meteors, noise, sigma)
    write_truth(prefix + ".truth.csv", rows, noise)
    encode(picture, video, bitrate)
    del picture
    log, code, seconds = run_stelor(build, run_dir, prefix)
    result = evaluate(prefix, log, noise, duration_s, *context)
    result.update(name=name, code=code, fps=len(frames) / max(seconds, 1e-9),
                  video=f"854x480 H.264 {bitrate + 'bit/s' if bitrate else 'lossless'}",
                  minutes=duration_s / 60.0, log=log)
    os.remove(video)
    return result


def percent(k, n):
    return f"{100.0 * k / n:.0f} %" if n else "-"


def summary_table(results):
    out = ["| row | video | minutes | strong found | recall strong | all found | false meteors "
           "| flashes (s) | No video signal | Too low start | satellite lines | recognition starts "
           "| threshold 10 s / 60 s | threshold min / max / end | frames/s |",
           "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for r in results:
        f = lambda v: f"{v:.2f}" if v is not None else "-"  # noqa: E731
        out.append(f"| {r['name']} | {r['video']} | {r['minutes']:.1f} | "
                   f"{r['strong_found']}/{r['strong']} | {percent(r['strong_found'], r['strong'])}"
                   f" | {r['found']}/{r['meteors']} | {len(r['false'])} | "
                   f"{', '.join(f'{t:.0f}' for t in r['flashes']) or '-'} | {r['no_signal']} | "
                   f"{r['low_start']} | {len(r['slow_lines'])} | {r['start']:.0f} s | "
                   f"{f(r['t10'])} / {f(r['t60'])} | {f(r['t_min'])} / {f(r['t_max'])} / "
                   f"{f(r['t_end'])} | "
                   f"{r['fps']:.0f} |")
    return out


def class_table(results):
    peaks = sorted({c for r in results for c in r["classes"]})
    out = ["| peak / noise | " + " | ".join(r["name"] for r in results) + " |",
           "|---|" + "---|" * len(results)]
    for c in peaks:
        cells = []
        for r in results:
            n, k = r["classes"].get(c, (0, 0))
            cells.append(f"{k}/{n}" if n else "-")
        out.append(f"| {c:g} | " + " | ".join(cells) + " |")
    return out


def false_table(results):
    out = ["| row | meteor # | time (s) | clip time (s) | working x, y | what it is |",
           "|---|---|---|---|---|---|"]
    for r in results:
        for d in r["false"]:
            out.append(f"| {r['name']} | {d['number']} | {d['t']:.1f} | {d['clip_t']:.1f} | "
                       f"{d['x']:.0f}, {d['y']:.0f} | {d['what']} |")
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--work", default="real-sky-bench")
    ap.add_argument("--quick", action="store_true", help="one copy of the clip, two rows")
    ap.add_argument("--markdown", default="", help="also write the tables to this file")
    ap.add_argument("--clip", default=CLIP, help="another clip (the events named are the "
                    "default clip's)")
    ap.add_argument("--copies", type=int, default=0, help="loop the clip this often (4; quick 1)")
    ap.add_argument("--spacing", type=float, default=6.5, help="seconds between meteors")
    args = ap.parse_args()
    build, work = os.path.abspath(args.build), os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    began = time.monotonic()

    clip = decode_luma(args.clip)
    keys = key_frames(args.clip)
    gop = int(numpy.median(numpy.diff(keys))) if len(keys) > 1 else 1
    noise = robust_noise(clip[: int(10 * CLIP_RATE)], gop)
    change = frame_change(clip)
    key_change = float(numpy.mean(change[keys[1:]])) if len(keys) > 1 else 0.0
    other_change = float(numpy.median(numpy.delete(change, keys)[1:]))
    sigma, stars = star_sigma(clip)
    jumps = field_changes(change, keys)
    # What stelor sees: the frame scaled to the grab size, limited-range luma stretched to 0..255.
    grab = decode_luma(args.clip, (cb.GRAB_W, cb.GRAB_H), int(10 * CLIP_RATE))
    scaled = robust_noise(grab, gop) * 255.0 / 219.0
    copies = args.copies or (1 if args.quick else 4)
    frames = numpy.concatenate([clip] * copies)
    seams = [k * len(clip) / RATE for k in range(1, copies)]
    duration_s = len(frames) / RATE
    print(f"clip: {len(clip)} frames, noise {noise:.3f} grey levels at 854x480 "
          f"({scaled:.3f} scaled to 768x576 and stretched as stelor does), a key frame every {gop} frames "
          f"(mean change {key_change:.2f} grey levels at a key frame, {other_change:.2f} between), "
          f"star PSF sigma {sigma:.2f} px from {stars} stars, "
          f"{len(jumps)} frames with a jump of the field at clip s "
          f"{', '.join(f'{j / CLIP_RATE:.1f}' for j, _ in jumps) or '-'}; "
          f"looped {copies}x: {duration_s:.0f} s at 25 frames/s", flush=True)

    meteors = plan_meteors(random.Random(37), duration_s, args.spacing)
    # The clip alone first: the lights it has of its own explain the other rows' false meteors.
    context = (len(clip), seams, [j for j, _ in jumps], [])
    alone = run_row(build, work, "clip alone", frames, [], noise, sigma, "", context)
    lights = [detection_where(d) for d in alone["detections"]]
    alone["false"] = [dict(d, what=explain(d["t"], d["x"], d["y"], len(clip), seams,
                                           [j for j, _ in jumps], lights))
                      for d in alone["false"]]
    context = (len(clip), seams, [j for j, _ in jumps], lights)
    rows = [("lossless", "")] + ([("3M", "3M")] if args.quick else [("4M", "4M"), ("2M", "2M")])
    results = [alone]
    for name, bitrate in rows:
        r = run_row(build, work, name, frames, meteors, noise, sigma, bitrate, context)
        results.append(r)
        print(f"{name}: {r['found']}/{r['meteors']} meteors, strong "
              f"{r['strong_found']}/{r['strong']}, {len(r['false'])} false, "
              f"{r['no_signal']} No video signal, exit code {r['code']}", flush=True)

    text = ["Clip: " + os.path.basename(args.clip) + f", {len(clip)} frames looped {copies} times"
            f" ({duration_s:.0f} s at 25 frames/s); pixel noise {noise:.2f} grey levels at "
            f"854 x 480 (frames {gop} apart; {scaled:.2f} scaled to 768 x 576 and stretched to full range as stelor does); "
            f"a key frame every {gop} frames (mean change {key_change:.2f} grey levels at a key "
            f"frame, {other_change:.2f} between); field jumps at clip s "
            f"{', '.join(f'{j / CLIP_RATE:.1f}' for j, _ in jumps) or '-'}; star PSF sigma "
            f"{sigma:.2f} px;"
            f" {len(meteors)} meteors injected, one every {args.spacing:g} s on average.", ""]
    text += summary_table(results) + [""] + class_table(results[1:]) + [""] + false_table(results)
    text += ["", "Satellite lines:"] + [f"- {r['name']}: {line}" for r in results
                                        for line in r["slow_lines"]]
    text += ["", "Threshold history (s after the start, threshold), every second change:"]
    text += [f"- {r['name']}: " + ", ".join(f"{t:.0f} s {v:.2f}" for t, v in r["history"][::2])
             for r in results]
    print()
    print("\n".join(text))
    print(f"\n{len(results)} rows in {time.monotonic() - began:.0f} s")
    if args.markdown:
        with open(args.markdown + ".tmp", "w") as f:
            f.write("\n".join(text) + "\n")
        os.replace(args.markdown + ".tmp", args.markdown)
    return 0 if all(r["code"] == 0 for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
