#!/usr/bin/python3
"""Cost of the star monitoring in the frame loop.

Renders simulated PAL nights (fixed camera, catalog stars, no meteors) of two lengths at grab
scale S = 1 and S = 2, runs stelor on each with EquatorialCoordinates yes and no, and takes the
CPU time of the process (user + system, from the kernel's accounting of the child). The
difference between the long and the short night is the frame loop alone (start-up and shut-down
cancel out); divided by the extra frames it gives the time per frame. With sky coordinates the
loop also builds one star row per frame and runs the minute step once a minute.

With --callgrind each night runs once under valgrind's callgrind instead, and the figures are
instruction counts: the same on an idle and on a loaded machine, where CPU times scatter more
than the effect. Per frame it gives the frame loop (`loop_pass`, inclusive) with and without sky
coordinates and, of the run with them, the star row, the minute step's star tracking and the
collection area update that the minute step calls for the flux.

usage: frame_loop_stars.py BUILD_DIR [--work DIR] [--repeats N] [--core N] [--callgrind]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys

import night_bench


def render(build, work, name, scale, seconds):
    night_bench.render(build, work, name, night_bench.scenario(seconds, scale=scale))


def with_coordinates(work, name, on):
    path = os.path.join(work, "{}-{}.cfg".format(name, "eq" if on else "plain"))
    lines = []
    with open(os.path.join(work, name + ".cfg")) as f:
        for line in f:
            key = line.split("=")[0].strip()
            if key == "EquatorialCoordinates":
                line = "EquatorialCoordinates = {}\n".format("yes" if on else "no")
            elif key in ("LLWindowContent", "LRWindowContent"):
                line = "{} = G\n".format(key)  # the same windows in both runs
            elif key in ("SaveMeteorData", "CreatePosDatEntry", "RealTimeFluxUpload"):
                line = "{} = no\n".format(key)  # they need sky coordinates
            lines.append(line)
    if not on:
        lines.append("FrameSize = 30\n")  # else given by the plate
    with open(path, "w") as f:
        f.writelines(lines)
    return os.path.basename(path)


def cpu_seconds(build, work, config, core):
    shutil.rmtree(os.path.join(work, "night"), ignore_errors=True)
    return night_bench.run_or_exit(build, work, config, core)[1]


# The functions whose inclusive instruction counts the callgrind mode reports.
FUNCTIONS = {
    "loop": "stelor::run::loop_pass(",
    "star_step": "stelor::run::star_step(",
    "star_row": "stelor::detect::build_star_row(",
    "tracking": "astro::track_stars(",
    "area": "stelor::run::minute_collection_area_update(",
}


def instruction_counts(build, work, config):
    """Inclusive instruction counts of FUNCTIONS in one run of stelor under callgrind."""
    shutil.rmtree(os.path.join(work, "night"), ignore_errors=True)
    out = os.path.join(work, "callgrind.out")
    command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
               os.path.join(build, "bin/stelor"), config, "bench.log"]
    with open(os.devnull, "rb") as stdin, open(os.devnull, "wb") as sink:
        if subprocess.run(command, cwd=work, stdin=stdin, stdout=sink, stderr=sink).returncode:
            sys.exit("stelor failed under callgrind on " + config)
    report = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                            check=True, capture_output=True, text=True).stdout
    os.remove(out)
    counts = {name: 0 for name in FUNCTIONS}
    for line in report.splitlines():
        m = re.match(r"\s*([\d,]+) \(.*?\)\s+\S*?:(.*)", line)
        if not m:
            continue
        for name, symbol in FUNCTIONS.items():
            if m.group(2).startswith(symbol):
                counts[name] = max(counts[name], int(m.group(1).replace(",", "")))
    return counts


def callgrind_series(build, work, scale, configs, frames):
    per_frame = {}
    for on in (False, True):
        short_cfg, long_cfg = configs[on]
        short = instruction_counts(build, work, short_cfg)
        long = instruction_counts(build, work, long_cfg)
        per_frame[on] = {k: (long[k] - short[k]) / frames for k in FUNCTIONS}
    loop = per_frame[False]["loop"]
    difference = per_frame[True]["loop"] - loop
    print("{}  {:9.0f}  {:9.0f}  {:+8.0f} ({:+.2f} %)".format(
        scale, loop, per_frame[True]["loop"], difference, 100.0 * difference / loop))
    with_eq = per_frame[True]
    for name, text in (("star_step", "star row and minute step"), ("star_row", "star row"),
                       ("tracking", "star tracking"),
                       ("area", "collection area update (flux)")):
        print("   {:31s} {:8.0f} ({:.2f} %)".format(text, with_eq[name],
                                                    100.0 * with_eq[name] / loop))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--work")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--core", type=int)
    parser.add_argument("--callgrind", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = night_bench.work_folder(build, args.work, "stelor-loop-")
    short_s, long_s = 20, 140
    frames = (long_s - short_s) * 25
    if args.callgrind:
        print("frame loop, instructions per frame (callgrind; {} frames)".format(frames))
        print("S    without       with  difference")
    else:
        print("frame loop, ms per frame (CPU, median of {} runs; {} frames)".format(
            args.repeats, frames))
        print("S  without   with    difference")
    for scale in (1, 2):
        render(build, work, "short{}".format(scale), scale, short_s)
        render(build, work, "long{}".format(scale), scale, long_s)
        configs = {on: (with_coordinates(work, "short{}".format(scale), on),
                        with_coordinates(work, "long{}".format(scale), on)) for on in (False, True)}
        if args.callgrind:
            callgrind_series(build, work, scale, configs, frames)
            continue
        samples = {False: [], True: []}
        # The two settings take turns, so that a change in the machine's load hits both alike.
        for _ in range(args.repeats):
            for on in (False, True):
                short_cfg, long_cfg = configs[on]
                samples[on].append(cpu_seconds(build, work, long_cfg, args.core) -
                                   cpu_seconds(build, work, short_cfg, args.core))
        per_frame = {on: statistics.median(samples[on]) / frames * 1000.0 for on in (False, True)}
        difference = per_frame[True] - per_frame[False]
        print("{}  {:7.3f}  {:7.3f}  {:+.3f} ({:+.1f} %)".format(
            scale, per_frame[False], per_frame[True], difference,
            100.0 * difference / per_frame[False]))
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
