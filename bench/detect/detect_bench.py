#!/usr/bin/python3
"""End-to-end detection benchmark.

Renders a set of simulated nights with the sky simulator, runs stelor on each and compares what it
recorded with the truth files:

- "meteors1".."meteors6": one night per peak magnitude, with meteors at four angular velocities
  inside the velocity limits of the configuration on five paths (centre, top edge, corner,
  vertical, short), one every --spacing seconds;
- "limits": meteors faster than MaximumMeteorVelocity and slower than MinimumMeteorVelocity, which
  the detection rules reject, followed by meteors inside the limits, to show what the rejected
  ones do to the threshold;
- "noise": an hour of sky without meteors, with hot pixels and flashes.

Every detection is read from its meteor data file (.inf: one line per frame with the time and the
position of each track point) or, when no data file was written, from its "Meteor #" log line. A
detection matches the truth meteor whose path it follows in the same frames. The report gives
recall by peak magnitude, by angular velocity and by margin (the meteor's noise-free three-pixel
line signal over the pixel's noise level times the threshold in force), false detections per
hour, the position error of every track point and of the first and last point (pixels, against
the truth of the same frame), the time error of every point (frames), how many frames after the
meteor's first light the track begins, the flashes found, and the throughput (frames per second
and the ratio to real time). docs/detection-benchmark.md explains the figures.

usage: detect_bench.py BUILD_DIR [--work DIR] [--noise-minutes N] [--spacing S] [--quick]
                       [--format y4m|mkv|h264] [--grab-scale 1|2] [--standard PAL|NTSC]
                       [--timestamp] [--sparkles N] [--config KEY=VALUE ...] [--cores LIST]
                       [--keep]
"""

import argparse
import csv
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

# The video standard; main() switches them to NTSC with --standard NTSC.
STANDARD, WIDTH, HEIGHT, RATE = "PAL", 384, 288, 25.0
FOV_DEG = 30.0
PX_PER_DEG = HEIGHT / FOV_DEG
START_SECONDS = 22 * 3600
MINIMUM_FRAME_COUNT = 3
MIN_VELOCITY, MAX_VELOCITY = 2.0, 40.0

METEOR_LINE = re.compile(
    r"^(\d\d):(\d\d):(\d\d) Meteor #(\d+) at \(([\d.]+),([\d.]+)\)->\(([\d.]+),([\d.]+)\) "
    r"frames=(\d+)")
DATA_SAVED = re.compile(r"^(\d\d):(\d\d):(\d\d) Saving meteor data of #(\d+) \.\.\. ok!")
FLASH_LINE = re.compile(r"^(\d\d):(\d\d):(\d\d) Flash #(\d+)")

# Paths: start point (working pixels), direction (degrees, x right, y down) and the longest length.
PATHS = [((90, 70), 36.0, 230),    # long, through the centre
         ((160, 120), 20.0, 70),   # short, centre
         ((14, 14), 8.0, 200),     # along the top edge
         ((372, 276), 215.0, 160),  # from the lower right corner
         ((200, 30), 92.0, 220)]   # vertical
SHAPES = ["triangle", "early", "late", "flat"]


def edge_point(rng, side, margin):
    """A point `margin` working pixels outside edge `side` (0 left, 1 right, 2 top, 3 bottom)."""
    if side == 0:
        return (-margin, rng.uniform(0, HEIGHT))
    if side == 1:
        return (WIDTH + margin, rng.uniform(0, HEIGHT))
    if side == 2:
        return (rng.uniform(0, WIDTH), -margin)
    return (rng.uniform(0, WIDTH), HEIGHT + margin)


def meteor_path(path, speed_deg_s, longest_s=2.0):
    (x0, y0), angle, longest = path
    # The paths are laid out on a PAL picture; other sizes scale them.
    x0, y0, longest = x0 * WIDTH / 384.0, y0 * HEIGHT / 288.0, longest * HEIGHT / 288.0
    speed_px = speed_deg_s * PX_PER_DEG
    length = min(longest, speed_px * longest_s)
    a = math.radians(angle)
    return (x0, y0), (x0 + length * math.cos(a), y0 + length * math.sin(a)), length / speed_px


def meteor_night(mag, speeds, spacing, start=14.0):
    """Meteors of one peak magnitude at every speed and on every path, one every `spacing`
    seconds; returns (events, duration)."""
    events, t, k = [], start, 0
    for speed in speeds:
        for path in PATHS:
            a, b, dur = meteor_path(path, speed)
            events.append((t, dur, mag, a, b, SHAPES[k % len(SHAPES)]))
            k += 1
            t += spacing
    return events, t


def limits_night():
    """Meteors outside the velocity limits, each followed by two inside them a few seconds
    later."""
    events, t = [], 14.0
    for speed, mag in ((60.0, 0.5), (90.0, 0.5), (60.0, 2.0), (1.2, 1.0)):
        a, b, dur = meteor_path(PATHS[0], speed, longest_s=3.0)
        events.append((t, dur, mag, a, b, "triangle"))
        t += dur + 2.5
        for k in range(2):
            a, b, dur = meteor_path(PATHS[1 + 2 * k], 10.0)
            events.append((t, dur, 2.0, a, b, "triangle"))
            t += dur + 2.5
        t += 40.0
    return events, t


def bright_stars(build, work, video_format, grab_scale, timestamp):
    """(magnitude, x, y) of the reference stars of the benchmark's camera at the start, brightest
    first, away from the picture's edges: rendered once without events."""
    run_night_files(build, work, "calibration", 0.2, [], [], 5, 0, video_format, grab_scale,
                    timestamp)
    stars = []
    with open(os.path.join(work, "calibration.ref")) as f:
        for line in f:
            words = line.split()
            if len(words) == 8 and words[0].startswith("RefStar"):
                mag, x, y = float(words[1]), float(words[6]), float(words[7])
                if 70 < x < WIDTH - 70 and 70 < y < HEIGHT - 70:
                    stars.append((mag, x, y))
    for ext in (".y4m", ".mkv"):
        if os.path.exists(os.path.join(work, "calibration" + ext)):
            os.remove(os.path.join(work, "calibration" + ext))
    return sorted(stars)


def cases_night(stars):
    """Meteors in situations of their own: (label, event) pairs and the duration."""
    sx, sy = WIDTH / 384.0, HEIGHT / 288.0
    p = lambda x, y: (x * sx, y * sy)
    cases = []
    if len(stars) >= 2:
        (m1, x1, y1), (m2, x2, y2) = stars[0], stars[1]
        cases.append((f"over a {m1:.1f} mag star, horizontal",
                      (14.0, 1.0, 2.0, (x1 - 65, y1), (x1 + 65, y1), "flat")))
        cases.append((f"over a {m2:.1f} mag star, vertical",
                      (24.0, 1.0, 2.0, (x2, y2 - 60), (x2 + 1, y2 + 60), "flat")))
    cases.append(("two at once, first", (34.0, 0.8, 1.0, p(40, 40), p(150, 100), "triangle")))
    cases.append(("two at once, second", (34.1, 0.8, 1.0, p(300, 60), p(220, 150), "triangle")))
    cases.append(("leaving the picture", (44.0, 0.8, 1.0, p(300, 100), p(420, 160), "flat")))
    cases.append(("longer than the frame buffer (5 s)",
                  (54.0, 5.0, 1.0, p(60, 250), p(250, 250), "flat")))
    return cases, 64.0


# Intensifier sparkles per frame (--sparkles) and further configuration lines (--config).
SPARKLES = 0.0
EXTRA_CONFIG = []


def write_scenario(path, duration, events, flashes, seed, hot_pixels, video_format="y4m",
                   grab_scale=1, timestamp=False):
    with open(path, "w") as f:
        f.write("# detection benchmark scenario\n")
        f.write(f"standard = {STANDARD}\ngrab_scale = {grab_scale}\n")
        f.write(f"duration = {duration:.2f}\n")
        f.write("start = 2020-08-12 22:00:00\nsite = 48.1 11.6 520\nsite_code = 1\n")
        f.write(f"centre_altaz = 60 90\nfov = {FOV_DEG:.0f}\nrotation = 0\ndistortion = 0.01\n")
        f.write("tracking = fixed\nbackground = 30\ngradient = 4 -3\nvignetting = 0.15\n")
        f.write("read_noise = 2.5\nshot_gain = 0.4\nscintillation = 0.02\n")
        f.write(f"hot_pixels = {hot_pixels}\nhot_pixel_level = 110\nsparkles = {SPARKLES}\n")
        f.write("limiting_magnitude = 6.5\npsf_sigma = 0.8\n")
        f.write(f"seed = {seed}\noutput = {video_format}\n")
        if timestamp:
            # The time comes from a stamp burnt into the picture's lower left corner.
            y = HEIGHT - 22
            f.write("timestamp = yes\ntimestamp_x = " + " ".join(str(8 + 20 * i) for i in range(14))
                    + "\ntimestamp_y = " + " ".join([str(y)] * 14) + "\n")
            f.write("config.TimeBase = 2\nconfig.DateBase = 2\n")
        f.write("config.WaitForDusk = no\nconfig.StartThreshold = 1.5\n"
                "config.RecognitionThreshold = 2.0\nconfig.FloorThreshold = 1.2\n"
                f"config.MinimumFrameCount = {MINIMUM_FRAME_COUNT}\n"
                f"config.MinimumMeteorVelocity = {MIN_VELOCITY}\n"
                f"config.MaximumMeteorVelocity = {MAX_VELOCITY}\n")
        for line in EXTRA_CONFIG:
            key, _, value = line.partition("=")
            f.write(f"config.{key.strip()} = {value.strip()}\n")
        for (start, dur, mag, a, b, shape) in events:
            f.write(f"meteor start={start:.2f} duration={dur:.3f} mag={mag:.1f} "
                    f"from=pixel:{a[0]:.1f},{a[1]:.1f} to=pixel:{b[0]:.1f},{b[1]:.1f} "
                    f"shape={shape}\n")
        for (start, dur, level, region) in flashes:
            extra = f" region={region}" if region else ""
            f.write(f"flash start={start:.2f} duration={dur:.2f} level={level}{extra}\n")


def read_truth(path):
    meteors, flashes, noise = {}, set(), None
    with open(path) as f:
        for row in csv.DictReader(f):
            if row["kind"] == "noise":
                noise = float(row["level"])
            elif row["kind"] == "meteor":
                meteors.setdefault(int(row["id"]), []).append(
                    (int(row["frame"]), float(row["x_work"]), float(row["y_work"]),
                     float(row["mag"]), float(row["level"]), float(row["line"] or 0.0),
                     float(row["ra_hours"]), float(row["dec_deg"])))
            elif row["kind"] == "flash":
                flashes.add(int(row["frame"]))
    for samples in meteors.values():
        samples.sort()
    # A flash: a run of consecutive frames lit by any flash event; its first frame.
    runs = sorted(f for f in flashes if f - 1 not in flashes)
    return meteors, runs, noise


def clock_seconds(h, m, s):
    t = h * 3600 + m * 60 + s - START_SECONDS
    return t + 86400 if t < -43200 else t


def to_pixels(x_norm, y_norm):
    return x_norm * (WIDTH - 1), (1.0 - y_norm) * (HEIGHT - 1)


def read_data_file(path):
    """Track points of a meteor data file: list of (seconds after the start, x, y, right ascension
    hours, declination degrees)."""
    points, base = [], None
    with open(path, "rb") as f:
        for raw in f:
            words = raw.decode("latin-1").split()
            if len(words) >= 2 and words[0] == "AppearanceTime":
                h, m, s = (int(v) for v in words[1].split(":"))
                base = (clock_seconds(h, m, 0), s)
            elif len(words) == 12 and words[0].isdigit() and base is not None:
                if words[2].startswith("--"):
                    continue  # a frame before or after the track
                sec = float(words[1])
                if sec < base[1] - 30:
                    sec += 60.0  # the track ran into the next minute
                x, y = to_pixels(float(words[3]), float(words[4]))
                points.append((base[0] + sec, x, y, float(words[5]), float(words[6])))
    return points


def read_detections(log_path, night_dir):
    """Detections of a run: dicts with the track points (from the data file when there is one)."""
    found, by_number, flashes = [], {}, []
    with open(log_path, "rb") as f:
        for raw in f:
            line = raw.decode("latin-1").rstrip("\n")
            m = METEOR_LINE.match(line)
            if m:
                t = clock_seconds(int(m.group(1)), int(m.group(2)), int(m.group(3)))
                d = {"number": int(m.group(4)), "t_whole": t,
                     "begin": to_pixels(float(m.group(5)), float(m.group(6))),
                     "end": to_pixels(float(m.group(7)), float(m.group(8))),
                     "frames": int(m.group(9)), "points": None}
                found.append(d)
                by_number[d["number"]] = d
                continue
            m = FLASH_LINE.match(line)
            if m:
                flashes.append(clock_seconds(int(m.group(1)), int(m.group(2)), int(m.group(3))))
    for root, _, files in os.walk(night_dir):
        for name in files:
            m = re.match(r"me(\d+)\.inf$", name)
            if m and int(m.group(1)) in by_number:
                by_number[int(m.group(1))]["points"] = read_data_file(os.path.join(root, name))
    return found, flashes


def nearest_on_truth(samples, x, y):
    """The truth sample nearest to (x, y), by position."""
    return min(samples, key=lambda s: math.hypot(s[1] - x, s[2] - y))


def angular_distance_deg(ra1_h, dec1_deg, ra2_h, dec2_deg):
    a1, d1 = math.radians(ra1_h * 15.0), math.radians(dec1_deg)
    a2, d2 = math.radians(ra2_h * 15.0), math.radians(dec2_deg)
    c = math.sin(d1) * math.sin(d2) + math.cos(d1) * math.cos(d2) * math.cos(a1 - a2)
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def sample_at(samples, frame):
    for s in samples:
        if s[0] == frame:
            return s
    return None


def truth_of_point(samples, t, x, y):
    """The truth sample of a track point at time t: of the frame its time names and the frames
    beside it, the one nearest to the point (a time read from a stamp in the picture comes in
    steps of 0.02 s and can name the neighbouring frame); None when the meteor has none there.
    The time error reports how far the point's time lies from that frame's."""
    frame = int(round(t * RATE))
    near = [s for s in (sample_at(samples, k) for k in (frame - 1, frame, frame + 1)) if s]
    return min(near, key=lambda s: math.hypot(s[1] - x, s[2] - y)) if near else None


def match_score(d, samples):
    """Mean distance (pixels) of a detection's points from the truth of the same frames, or None
    when it does not lie on the meteor at its time."""
    first, last = samples[0][0] / RATE, (samples[-1][0] + 1) / RATE
    if d["points"]:
        dist = []
        for (t, x, y, _, _) in d["points"]:
            s = truth_of_point(samples, t, x, y)
            if s is None:
                return None
            dist.append(math.hypot(s[1] - x, s[2] - y))
        mean = sum(dist) / len(dist)
        return mean if mean < 6.0 else None
    if d["t_whole"] < math.floor(first) - 1 or d["t_whole"] > last + 1:
        return None
    s = nearest_on_truth(samples, *d["begin"])
    dist = math.hypot(s[1] - d["begin"][0], s[2] - d["begin"][1])
    return dist if dist < 6.0 else None


def run_night_files(build, work, name, duration, events, flashes, seed, hot, video_format,
                    grab_scale, timestamp):
    """Writes and renders a night's scenario; returns the prefix of its files."""
    scn = os.path.join(work, name + ".scn")
    write_scenario(scn, duration, events, flashes, seed, hot, video_format, grab_scale, timestamp)
    prefix = os.path.join(work, name)
    shutil.rmtree(prefix + ".night", ignore_errors=True)
    subprocess.run([os.path.join(build, "tools/skysim/skysim"), scn, "-o", prefix, "--catalog",
                    os.path.join(build, "data/kalibron.tyc")], check=True,
                   stdout=subprocess.DEVNULL)
    return prefix


def run_night(build, work, name, duration, events, flashes, seed, hot, cores, video_format,
              grab_scale, timestamp):
    """Renders a night, runs stelor on it and keeps its threshold history and flat field."""
    prefix = run_night_files(build, work, name, duration, events, flashes, seed, hot,
                             video_format, grab_scale, timestamp)
    for f in ("kalibron.tyc", "planets.ndx", "planets.dat", "stelor.shw"):
        shutil.copy(os.path.join(build, "data", f), work)
    command = [os.path.join(build, "bin/stelor"), name + ".cfg", name + ".log"]
    if cores and shutil.which("taskset"):
        command = ["taskset", "-c", cores] + command
    began = time.monotonic()
    with open(os.devnull, "rb") as nothing:
        code = subprocess.run(command, cwd=work, stdin=nothing, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode
    seconds = time.monotonic() - began
    for f in ("threshold.txt", "flatfield.raw"):
        if os.path.exists(os.path.join(work, f)):
            shutil.copy(os.path.join(work, f), f"{prefix}.{f}")
    return prefix, code, seconds


def read_flat_field(path):
    with open(path, "rb") as f:
        data = f.read()
    return data if len(data) == WIDTH * HEIGHT else None


def threshold_at(history, t):
    """The recognition threshold in force t seconds after the start."""
    value = history[0][1] if history else 1.0
    for (when, v) in history:
        if when > t:
            break
        value = v
    return value


def margins(samples, flat, history):
    """Per frame of a meteor: its three-pixel line signal over the pixel's noise level and the
    recognition threshold in force. Above 1 the noise-free meteor passes the elongation test."""
    out = []
    for s in samples:
        x = min(WIDTH - 1, max(0, int(round(s[1]))))
        y = min(HEIGHT - 1, max(0, int(round(s[2]))))
        level = flat[y * WIDTH + x] if flat else 13
        out.append(s[5] / (max(1, level) * threshold_at(history, s[0] / RATE)))
    return out


def margin_class(m):
    for limit in (0.8, 1.0, 1.25, 1.6, 2.5):
        if m < limit:
            return f"<{limit:.2f}"
    return ">=2.50"


def peak_snr(samples, noise):
    return max(s[4] for s in samples) / noise if noise else 0.0


def speed_of(samples):
    a, b = samples[0], samples[-1]
    frames = max(1, b[0] - a[0])
    return math.hypot(b[1] - a[1], b[2] - a[2]) / frames * RATE / PX_PER_DEG


def speed_class(v):
    for limit in (6.0, 15.0, 25.0, MAX_VELOCITY):
        if v < limit:
            return f"<{limit:.0f}"
    return f">={MAX_VELOCITY:.0f}"


def percentile(values, q):
    values = sorted(values)
    if not values:
        return float("nan")
    k = min(len(values) - 1, max(0, int(math.ceil(q * len(values))) - 1))
    return values[k]


def threshold_history(path):
    """(seconds after the start, threshold) of every line of a threshold history file."""
    values = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                words = line.split()
                if len(words) == 2 and words[0].count(":") == 2:
                    h, m, sec = (int(v) for v in words[0].split(":"))
                    values.append((clock_seconds(h, m, sec), float(words[1])))
    return values


class Tally:
    def __init__(self):
        self.rows = {}

    def add(self, key, strong, found):
        r = self.rows.setdefault(key, [0, 0, 0, 0])
        r[0] += 1
        r[1] += found
        r[2] += strong
        r[3] += strong and found

    def print(self, title, order):
        print(f"{title:>9} | meteors | found | recall | strong | found | recall")
        for key in sorted(self.rows, key=order):
            n, f, ns, fs = self.rows[key]
            rs = f"{100.0 * fs / ns:5.1f}%" if ns else "     -"
            print(f"{key:>9} | {n:7d} | {f:5d} | {100.0 * f / n:5.1f}% | {ns:6d} | {fs:5d} | {rs}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--work", default="detect-bench")
    ap.add_argument("--noise-minutes", type=float, default=60.0)
    ap.add_argument("--spacing", type=float, default=40.0, help="seconds between two meteors")
    ap.add_argument("--quick", action="store_true", help="a short set (for trying the harness)")
    ap.add_argument("--keep", action="store_true", help="keep the videos")
    ap.add_argument("--cores", default="0", help="cores for stelor (taskset list, '' for all)")
    ap.add_argument("--format", default="y4m", choices=("y4m", "mkv", "h264"),
                    help="video files: Y4M, FFV1 or lossless H.264 in Matroska")
    ap.add_argument("--grab-scale", type=int, default=1, choices=(1, 2),
                    help="1: 384 x 288 frames, 2: 768 x 576 frames reduced by stelor")
    ap.add_argument("--standard", default="PAL", choices=("PAL", "NTSC"))
    ap.add_argument("--config", action="append", default=[], metavar="KEY=VALUE",
                    help="a configuration value for every night (repeatable)")
    ap.add_argument("--sparkles", type=float, default=0.0,
                    help="intensifier sparkles (single-frame dots) per frame")
    ap.add_argument("--timestamp", action="store_true",
                    help="take the time from a stamp burnt into the picture (TimeBase 2)")
    args = ap.parse_args()
    global SPARKLES, EXTRA_CONFIG
    SPARKLES = args.sparkles
    EXTRA_CONFIG = args.config
    if args.standard == "NTSC":
        global STANDARD, WIDTH, HEIGHT, RATE, PX_PER_DEG
        STANDARD, WIDTH, HEIGHT, RATE = "NTSC", 320, 240, 30000.0 / 1001.0
        PX_PER_DEG = HEIGHT / FOV_DEG
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)

    mags = (-1.0, 0.5, 2.0, 3.0, 4.0, 5.0)
    speeds = (4.0, 10.0, 20.0, 32.0)
    if args.quick:
        mags, speeds = (0.5, 3.0), (10.0, 32.0)
        args.noise_minutes = min(args.noise_minutes, 2.0)
        args.spacing = min(args.spacing, 20.0)
    nights = []
    for k, mag in enumerate(mags):
        events, duration = meteor_night(mag, speeds, args.spacing)
        nights.append((f"meteors{k + 1}", duration, events, [], 11 + k, 12))
    limit_events, limit_duration = limits_night()
    nights.append(("limits", limit_duration, limit_events, [], 31, 12))
    cases, cases_duration = cases_night(
        bright_stars(build, work, args.format, args.grab_scale, args.timestamp))
    nights.append(("cases", cases_duration, [e for (_, e) in cases], [], 5, 12))
    noise_s = args.noise_minutes * 60.0
    # Two flashes of the whole picture and one of its upper left quarter, and three times
    # lightning behind clouds that lights six small gaps between them.
    noise_flashes = [(noise_s * f, 0.08, 60, None) for f in (0.2, 0.5)] + \
                    [(noise_s * 0.8, 0.12, 45, "0,0,192,144")]
    for f in (0.35, 0.65, 0.9):
        for (x, y) in ((40, 30), (120, 50), (200, 40), (280, 70), (90, 110), (300, 130)):
            noise_flashes.append((noise_s * f, 0.08, 80, f"{x},{y},{x + 4},{y + 4}"))
    nights.append(("noise", noise_s, [], noise_flashes, 41, 12))

    by_mag, by_speed, by_margin = Tally(), Tally(), Tally()
    point_errors, begin_errors, end_errors, time_errors, delays = [], [], [], [], []
    sky_errors = []
    false_in_meteors = false_in_noise = 0
    noise_hours = 0.0
    flashes_true = flashes_found = 0
    flash_rows = []
    frames_total, seconds_total = 0, 0.0
    noise_throughput = None
    missed_clear = []
    limits_rows, limits_history = [], []
    case_rows = []
    thresholds_seen = []
    for (name, dur, evs, fl, seed, hot) in nights:
        prefix, code, seconds = run_night(build, work, name, dur, evs, fl, seed, hot, args.cores,
                                          args.format, args.grab_scale, args.timestamp)
        frames = int(round(dur * RATE))
        frames_total += frames
        seconds_total += seconds
        if name == "noise":
            noise_throughput = frames / max(seconds, 1e-9)
        truth, flash_runs, noise = read_truth(prefix + ".truth.csv")
        found, flash_times = read_detections(prefix + ".log", prefix + ".night")
        flash_count, flash_lines = len(flash_runs), len(flash_times)
        for first in flash_runs:
            t0 = first / RATE
            hit = any(t0 - 1.0 <= t <= t0 + 2.0 for t in flash_times)
            flash_rows.append((name, t0, hit))
        history = threshold_history(prefix + ".threshold.txt")
        flat = read_flat_field(prefix + ".flatfield.raw")
        thresholds_seen += [v for (_, v) in history[1:]]
        flashes_true += flash_count
        flashes_found += flash_lines
        print(f"{name}: {len(truth)} meteors and {flash_count} flashes in {frames} frames; "
              f"{len(found)} meteors and {flash_lines} flashes recorded; exit code {code}; "
              f"{frames / max(seconds, 1e-9):.0f} frames/s", flush=True)
        used = set()
        for mid, samples in sorted(truth.items()):
            snr = peak_snr(samples, noise)
            speed = speed_of(samples)
            inside = MIN_VELOCITY < speed < MAX_VELOCITY
            strong = snr >= 5.0 and len(samples) >= MINIMUM_FRAME_COUNT
            m = sorted(margins(samples, flat, history), reverse=True)
            margin = m[MINIMUM_FRAME_COUNT - 1] if len(m) >= MINIMUM_FRAME_COUNT else 0.0
            best = None
            for i, d in enumerate(found):
                if i in used:
                    continue
                score = match_score(d, samples)
                if score is not None and (best is None or score < best[0]):
                    best = (score, i)
            hit = best is not None
            if hit:
                used.add(best[1])
            if name == "cases":
                hits = [d for d in found if match_score(d, samples) is not None]
                used.update(i for i, d in enumerate(found) if d in hits)
                errors = []
                for d in hits:
                    for (t, x, y, _, _) in d["points"] or []:
                        s = truth_of_point(samples, t, x, y)
                        errors.append(math.hypot(s[1] - x, s[2] - y))
                case_rows.append((cases[mid - 1][0], len(samples), [d["frames"] for d in hits],
                                  max(errors) if errors else None))
                continue
            if name == "limits":
                limits_rows.append((samples[0][0] / RATE, speed, min(s[3] for s in samples),
                                    snr, margin, hit))
                continue
            if not inside:
                continue
            by_mag.add(f"{min(s[3] for s in samples):+.1f}", strong, hit)
            by_speed.add(speed_class(speed), strong, hit)
            by_margin.add(margin_class(margin), strong, hit)
            if not hit:
                if margin >= 1.25:
                    missed_clear.append((name, mid, samples[0][0] / RATE, speed, snr, margin))
                continue
            d = found[best[1]]
            if d["points"]:
                for (t, x, y, ra, dec) in d["points"]:
                    s = truth_of_point(samples, t, x, y)
                    point_errors.append(math.hypot(s[1] - x, s[2] - y))
                    sky_errors.append(angular_distance_deg(ra, dec, s[6], s[7]) * 60.0)
                    time_errors.append(abs(t - s[0] / RATE) * RATE)
                t0, x0, y0 = d["points"][0][:3]
                t1, x1, y1 = d["points"][-1][:3]
                s0 = truth_of_point(samples, t0, x0, y0)
                s1 = truth_of_point(samples, t1, x1, y1)
                begin_errors.append(math.hypot(s0[1] - x0, s0[2] - y0))
                end_errors.append(math.hypot(s1[1] - x1, s1[2] - y1))
                delays.append(s0[0] - samples[0][0])
        unmatched = len(found) - len(used)
        if name == "noise":
            noise_hours += dur / 3600.0
            false_in_noise += unmatched
        else:
            false_in_meteors += unmatched
        if name == "limits":
            limits_history = history
        if not args.keep:
            for ext in (".y4m", ".mkv"):
                if os.path.exists(prefix + ext):
                    os.remove(prefix + ext)

    print()
    print(f"Meteors inside the velocity limits ({MIN_VELOCITY:.0f}..{MAX_VELOCITY:.0f} deg/s), "
          f"one every {args.spacing:.0f} s; strong: peak signal >= 5 x pixel noise and >= "
          f"{MINIMUM_FRAME_COUNT} frames")
    by_mag.print("peak mag", float)
    print()
    by_speed.print("deg/s", lambda k: float(k.lstrip("<>=")))
    print()
    print(f"By margin: the {MINIMUM_FRAME_COUNT}rd best frame's three-pixel line signal over "
          "noise level x threshold")
    by_margin.print("margin", lambda k: float("inf") if k.startswith(">") else float(k[1:]))
    strong = sum(r[2] for r in by_mag.rows.values())
    strong_found = sum(r[3] for r in by_mag.rows.values())
    clear = sum(r[0] for k, r in by_margin.rows.items() if float(k.lstrip("<>=")) > 1.25)
    clear_found = sum(r[1] for k, r in by_margin.rows.items() if float(k.lstrip("<>=")) > 1.25)
    if strong:
        print(f"recall of strong meteors: {100.0 * strong_found / strong:.1f}% "
              f"({strong_found} of {strong})")
    if clear:
        print(f"recall of meteors with margin >= 1.25: {100.0 * clear_found / clear:.1f}% "
              f"({clear_found} of {clear})")
    for (name, mid, t0, v, snr, margin) in missed_clear:
        print(f"  missed: {name} meteor {mid} at {t0:.1f} s, {v:.1f} deg/s, snr {snr:.1f}, "
              f"margin {margin:.2f}")
    if thresholds_seen:
        print(f"recognition threshold after each update: median "
              f"{statistics.median(thresholds_seen):.2f}, range {min(thresholds_seen):.2f}.."
              f"{max(thresholds_seen):.2f}")
    hours = noise_hours if noise_hours > 0 else 1.0
    print(f"false detections: {false_in_noise} in {noise_hours:.2f} h of noise-only video "
          f"({false_in_noise / hours:.2f} per hour); {false_in_meteors} unmatched in the meteor "
          f"nights")
    print(f"flashes: {flashes_found} recorded, {sum(1 for r in flash_rows if r[2])} of the "
          f"{flashes_true} in the videos found: " +
          ", ".join(f"{n} {t:.0f} s {'yes' if hit else 'no'}" for (n, t, hit) in flash_rows))
    if point_errors:
        print(f"position error of the track points (pixels): median "
              f"{percentile(point_errors, 0.5):.2f}, 95% {percentile(point_errors, 0.95):.2f}, "
              f"max {max(point_errors):.2f} ({len(point_errors)} points)")
        print(f"first point: median {percentile(begin_errors, 0.5):.2f}, 95% "
              f"{percentile(begin_errors, 0.95):.2f}; last point: median "
              f"{percentile(end_errors, 0.5):.2f}, 95% {percentile(end_errors, 0.95):.2f}")
        print(f"sky position of the track points (arcminutes; one pixel is "
              f"{FOV_DEG * 60.0 / HEIGHT:.2f}'): median {percentile(sky_errors, 0.5):.2f}, 95% "
              f"{percentile(sky_errors, 0.95):.2f}, max {max(sky_errors):.2f}")
        within = sum(1 for e in time_errors if e <= 1.0) / len(time_errors)
        print(f"time error of the track points (frames, against the truth frame nearest in "
              f"position among the frame the time names and its neighbours): median "
              f"{percentile(time_errors, 0.5):.2f}, max {max(time_errors):.2f}; within 1 frame: "
              f"{100.0 * within:.1f}%")
        print(f"track begins after the meteor's first light: median "
              f"{statistics.median(delays):.0f} frames, 95% {percentile(delays, 0.95):.0f}")
    print(f"throughput: {frames_total / seconds_total:.0f} frames/s over all nights, "
          f"{noise_throughput:.0f} frames/s on the noise night "
          f"({noise_throughput / RATE:.0f} times real time); stelor on core(s) "
          f"{args.cores or 'all'}, {args.format}, {STANDARD} at S = {args.grab_scale}")
    print()
    print("Night 'limits': start s, deg/s, peak mag, snr, margin, found")
    for (t0, v, mag, snr, margin, hit) in limits_rows:
        print(f"  {t0:6.1f} {v:6.1f} {mag:+5.1f} {snr:6.1f} {margin:6.2f} "
              f"{'yes' if hit else 'no'}")
    if limits_history:
        print("  recognition threshold: " +
              ", ".join(f"{t:.0f} s {v:.2f}" for t, v in limits_history))
    print()
    print("Night 'cases': truth frames, frames of each detection, largest point error (pixels)")
    for (label, frames, detections, worst) in case_rows:
        found_text = " + ".join(str(n) for n in detections) if detections else "missed"
        worst_text = f"{worst:.2f}" if worst is not None else "-"
        print(f"  {label:38s} {frames:4d}  {found_text:12s} {worst_text}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
