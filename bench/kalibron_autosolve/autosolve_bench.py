#!/usr/bin/python3
"""Benchmark of the automatic calibration (kalibron --auto).

Renders simulated snapshots with the sky simulator (random pointing above 15 degrees altitude,
random rotation, fields of 15-90 degrees, two noise levels, some with lens distortion, some with a
bright Moon or a cloud over part of the field), runs `kalibron --auto` on each and checks what it
wrote against the simulator's own reference star file: a solution is right when at least four of
its stars are among the simulator's reference stars and at least 80 % of those lie within 1.5 px
of the simulator's centroid; any other file is a wrong solution. With --solve-field the same
snapshots go to astrometry.net's solve-field (the Debian packages astrometry.net and
astrometry-data-tycho2-10-19, installed for the benchmark only); its WCS is right when the median
distance between the simulator's reference stars and their sky positions through the WCS is
below two pixels, poor (the field found, but its distortion model unusable as a calibration)
below 20 pixels, and wrong otherwise. solve-field gets the scale range 10-180 degrees of image width and a source
significance of 4 (`--nsigma 4`; its default of 8 finds only a handful of sources on these
snapshots); each run may take up to --cpulimit seconds.

Every program runs on one core (--core, else the first core this script may use).

usage: autosolve_bench.py BUILD_DIR [--count N] [--seed S] [--work DIR] [--solve-field]
                          [--cpulimit SECONDS] [--core N] [--keep]
"""

import argparse
import math
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import time

WIDTH, HEIGHT = 384, 288


def scenario(rng, index):
    """One random snapshot: the scenario text and its description."""
    alt = rng.uniform(15.0, 90.0)
    az = rng.uniform(0.0, 360.0)
    rotation = rng.uniform(0.0, 360.0)
    fov = rng.uniform(15.0, 90.0)
    noisy = index % 2 == 1
    distortion = rng.choice([0.0, 0.0, 0.02, 0.04])
    extra = rng.choice(["", "", "", "moon", "cloud"])
    lat = rng.uniform(-60.0, 65.0)
    lon = rng.uniform(-180.0, 180.0)
    day = 1 + index % 28
    month = 1 + (index * 7) % 12
    hour = rng.randrange(0, 24)
    text = [
        "standard = PAL", "grab_scale = 1", "duration = 0.2",
        f"start = 2021-{month:02d}-{day:02d} {hour:02d}:{rng.randrange(60):02d}:00",
        f"site = {lat:.3f} {lon:.3f} 300", "site_code = 1",
        f"centre_altaz = {alt:.3f} {az:.3f}", f"fov = {fov:.2f}", f"rotation = {rotation:.2f}",
        f"distortion = {distortion}", "tracking = fixed", "background = 30",
        f"read_noise = {3.0 if noisy else 1.5}", f"shot_gain = {0.6 if noisy else 0.3}",
        "limiting_magnitude = 6.5", "psf_sigma = 0.8", f"seed = {index + 1}",
    ]
    if extra == "moon":
        x, y = rng.uniform(0, WIDTH), rng.uniform(0, HEIGHT)
        text.append(f"glare at=pixel:{x:.0f},{y:.0f} mag=-12 halo=80 halo_radius=60")
    elif extra == "cloud":
        x, y = rng.uniform(0, WIDTH), rng.uniform(0, HEIGHT)
        text.append(f"cloud start=0 duration=10 from=pixel:{x:.0f},{y:.0f} "
                    f"to=pixel:{x + 1:.0f},{y:.0f} radius=110 opacity=0.9 glow=10")
    site = f"Bench_Site {lon:.4f} {lat:.4f} 300 1\n"
    when = f"2021-{month:02d}-{day:02d}T{hour:02d}:{text[3][-5:-3]}:00"
    desc = dict(alt=alt, az=az, rotation=rotation, fov=fov, noisy=noisy, distortion=distortion,
                extra=extra or "-", site=site, time=when)
    return "\n".join(text) + "\n", desc


def reference_stars(path):
    """RefStar lines: list of (ra, dec, x, y)."""
    out = []
    try:
        with open(path, encoding="latin-1") as f:
            for line in f:
                w = line.split()
                if len(w) == 8 and w[0].startswith("RefStar"):
                    out.append((float(w[4]), float(w[5]), float(w[6]), float(w[7])))
    except OSError:
        pass
    return out


def check_kalibron(made, truth):
    """'right' or 'wrong' for a written file."""
    by_position = {(round(r, 3), round(d, 3)): (x, y) for r, d, x, y in truth}
    common = close = 0
    for r, d, x, y in made:
        t = by_position.get((round(r, 3), round(d, 3)))
        if t is None:
            continue
        common += 1
        if math.hypot(t[0] - x, t[1] - y) < 1.5:
            close += 1
    return "right" if common >= 4 and close >= 0.8 * common else "wrong"


def bmp_to_fits(bmp, path):
    """The 8-bit grey BMP as a FITS image whose first row is the picture's top row (solve-field's
    image converter does not take BMP or PGM)."""
    with open(bmp, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width + 3) // 4 * 4
    rows = [data[offset + r * stride: offset + r * stride + width] for r in range(abs(height))]
    if height > 0:
        rows.reverse()
    import numpy
    from astropy.io import fits
    image = numpy.frombuffer(b"".join(rows), dtype=numpy.uint8).reshape(abs(height), width)
    fits.PrimaryHDU(image).writeto(path, overwrite=True)


def check_wcs(wcs_path, truth):
    """'right' or 'wrong' for solve-field's WCS (astropy from Debian's python3-astropy)."""
    from astropy.io import fits
    from astropy.wcs import WCS
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        w = WCS(fits.getheader(wcs_path))
    errors = []
    scale = None
    for r, d, x, y in truth:
        # FITS pixels start at 1 at the first row of the file: the PGM's top row.
        ra, dec = w.all_pix2world([[x + 1.0, y + 1.0]], 1)[0]
        c = (math.sin(math.radians(d)) * math.sin(math.radians(dec)) +
             math.cos(math.radians(d)) * math.cos(math.radians(dec)) *
             math.cos(math.radians(r * 15.0 - ra)))
        errors.append(math.degrees(math.acos(max(-1.0, min(1.0, c)))))
    if scale is None:
        a = w.all_pix2world([[WIDTH / 2, HEIGHT / 2], [WIDTH / 2 + 1, HEIGHT / 2]], 1)
        scale = math.hypot((a[1][0] - a[0][0]) * math.cos(math.radians(a[0][1])),
                           a[1][1] - a[0][1])
    if not errors:
        return "wrong"
    median = statistics.median(errors)
    # Right within two pixels; "poor" when the field is found but its distortion model puts the
    # stars up to 20 pixels off (not usable as a calibration); otherwise wrong.
    return "right" if median < 2.0 * scale else "poor" if median < 20.0 * scale else "wrong"


def run_timed(cmd, cwd, timeout=None):
    start = time.perf_counter()
    try:
        p = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=timeout)
        code, out = p.returncode, p.stdout.decode("latin-1")
    except subprocess.TimeoutExpired:
        code, out = -1000, "timeout"
    return code, out, time.perf_counter() - start


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--seed", type=int, default=27)
    ap.add_argument("--work", default="/tmp/kalibron-autosolve-bench")
    ap.add_argument("--solve-field", action="store_true")
    ap.add_argument("--cpulimit", type=int, default=30)
    ap.add_argument("--core", type=int, default=None)
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    skysim = os.path.join(build, "tools/skysim/skysim")
    kalibron = os.path.join(build, "bin/kalibron")
    catalog = os.path.join(build, "data/kalibron.tyc")
    core = a.core if a.core is not None else sorted(os.sched_getaffinity(0))[0]
    os.sched_setaffinity(0, {core})
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    rng = random.Random(a.seed)
    rows = []
    for i in range(a.count):
        text, desc = scenario(rng, i)
        d = os.path.join(a.work, f"s{i:03d}")
        os.makedirs(d)
        with open(os.path.join(d, "snap.scn"), "w") as f:
            f.write(text)
        with open(os.path.join(d, "kalibron.osc"), "w") as f:
            f.write(desc["site"])
        os.symlink(catalog, os.path.join(d, "kalibron.tyc"))
        code, out, _ = run_timed([skysim, "snap.scn", "-o", "sim", "--snapshot", "--catalog",
                                  catalog], d)
        if code != 0:
            print(f"skysim failed on {d}:\n{out}", file=sys.stderr)
            return 1
        truth = reference_stars(os.path.join(d, "sim.ref"))
        code, out, seconds = run_timed([kalibron, "--auto", "--site", "1", "--time", desc["time"],
                                        "sim.snapshot.bmp", "auto.ref"], d)
        made = reference_stars(os.path.join(d, "auto.ref"))
        search = next((l for l in out.splitlines() if l.startswith("Field search: ")), "")
        if code == 0 and made:
            result = check_kalibron(made, truth)
        else:
            result = "unsolved"
        row = dict(desc, kalibron=result, k_seconds=seconds, truth=len(truth), stars=len(made))
        if a.solve_field:
            bmp_to_fits(os.path.join(d, "sim.snapshot.bmp"), os.path.join(d, "snap.fits"))
            code, out, seconds = run_timed(
                ["solve-field", "--overwrite", "--no-plots", "--no-verify", "--downsample", "1",
                 "--nsigma", "4",
                 "--scale-units", "degwidth", "--scale-low", "10", "--scale-high", "180",
                 "--cpulimit", str(a.cpulimit), "--dir", d, "snap.fits"], d,
                timeout=a.cpulimit + 60)
            wcs = os.path.join(d, "snap.wcs")
            if os.path.exists(os.path.join(d, "snap.solved")) and os.path.exists(wcs):
                row["solve_field"] = check_wcs(wcs, truth)
            else:
                row["solve_field"] = "unsolved"
            row["s_seconds"] = seconds
        rows.append(row)
        print(f"{i:3d} alt {desc['alt']:5.1f} fov {desc['fov']:5.1f} rot {desc['rotation']:5.1f} "
              f"{'noisy' if desc['noisy'] else 'clean'} k1 {desc['distortion']:.2f} "
              f"{desc['extra']:5s} stars {len(truth):3d}: kalibron {result:8s} "
              f"{row['k_seconds']:.2f} s ({search[14:] or 'no search'})"
              + (f", solve-field {row['solve_field']:8s} {row['s_seconds']:.1f} s"
                 if a.solve_field else ""), flush=True)

    def summary(key, seconds_key, name):
        solved = sum(1 for r in rows if r[key] == "right")
        poor = sum(1 for r in rows if r[key] == "poor")
        wrong = sum(1 for r in rows if r[key] == "wrong")
        times = [r[seconds_key] for r in rows]
        print(f"| {name} | {solved}/{len(rows)} ({100.0 * solved / len(rows):.0f} %) | {poor} | "
              f"{wrong} | {statistics.mean(times):.2f} s | {statistics.median(times):.2f} s | "
              f"{max(times):.2f} s |")

    print("\n| program | solved | poor | wrong | mean time | median time | longest |")
    print("|---|---|---|---|---|---|---|")
    summary("kalibron", "k_seconds", "kalibron --auto")
    if a.solve_field:
        summary("solve_field", "s_seconds", "solve-field")
    print("\nby group (solved by kalibron / solve-field):")
    groups = [("fields 15-30", lambda r: r["fov"] < 30), ("fields 30-60",
              lambda r: 30 <= r["fov"] < 60), ("fields 60-90", lambda r: r["fov"] >= 60),
              ("clean", lambda r: not r["noisy"]), ("noisy", lambda r: r["noisy"]),
              ("distortion", lambda r: r["distortion"] > 0), ("Moon", lambda r: r["extra"] ==
              "moon"), ("cloud", lambda r: r["extra"] == "cloud")]
    for name, test in groups:
        g = [r for r in rows if test(r)]
        k = sum(1 for r in g if r["kalibron"] == "right")
        s = sum(1 for r in g if r.get("solve_field") == "right")
        print(f"  {name:14s} {len(g):3d}: {k:3d}" + (f" / {s:3d}" if a.solve_field else ""))
    if not a.keep:
        shutil.rmtree(a.work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
