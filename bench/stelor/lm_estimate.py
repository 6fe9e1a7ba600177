#!/usr/bin/python3
"""The limiting magnitude estimate against the simulated sky.

Renders 20-minute PAL nights (the fixed camera of the star night tests: 30 degree field at
altitude 60 east, Perseid night from 22:00:45, shot gain 0.4, seed 5) for several simulated
`limiting_magnitude` settings and two read noises, runs stelor on each and prints, from the
limiting magnitude history file, the estimate of the third minute (22:03, NoiseLevel still
adapting from the reference file's value) and of the last whole minute (22:19, settled) with its
matched and listed star counts.

usage: lm_estimate.py BUILD_DIR [--work DIR] [--minutes N]
"""

import argparse
import os
import re
import shutil
import sys

import night_bench

LINE = re.compile(r"^(\d\d:\d\d) (\d\.\d{3}) +(\d+) +(\d+) (\d+\.\d) +(\d+) +(\d+) (\d+\.\d\d) +(\d+\.\d)$")


def night(build, work, limit, noise, minutes):
    """The history file's minute lines of one simulated night, by their time."""
    name = "lm{}-{}".format(limit, noise).replace(".", "_")
    night_bench.render(build, work, name,
                       night_bench.scenario(minutes * 60 + 20, noise=noise, limit=limit),
                       catalog="kalibron.tyc")
    shutil.rmtree(os.path.join(work, name + ".night"), ignore_errors=True)
    if night_bench.run_stelor(build, work, name + ".cfg", log=name + ".log")[0] != 0:
        return None
    lines = {}
    with open(os.path.join(work, name + ".night", "20200812", "20200812.mag")) as f:
        for text in f:
            m = LINE.match(text.rstrip("\n"))
            if m:
                lines[m.group(1)] = {"nl": int(m.group(3)), "detected": int(m.group(4)),
                                     "listed": int(m.group(6)), "matched": int(m.group(7)),
                                     "lm": float(m.group(8))}
    for suffix in (".y4m", ".mkv"):
        if os.path.exists(os.path.join(work, name + suffix)):
            os.remove(os.path.join(work, name + suffix))
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--work")
    parser.add_argument("--minutes", type=int, default=20)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = night_bench.work_folder(build, args.work, "stelor-lm-")
    third = "22:03"
    last = "22:{:02d}".format(args.minutes - 1)
    print("| simulated limiting_magnitude | LM {0}, noise 2.5 | LM {0}, noise 5 | "
          "LM {1}, noise 2.5 | #IS / #RS {1} | NL {1} |".format(third, last))
    print("|---|---|---|---|---|---|")
    for limit in (7.0, 6.5, 6.0, 5.5, 5.0):
        low = night(build, work, limit, 2.5, args.minutes)
        high = night(build, work, limit, 5, args.minutes)
        if not low or not high or third not in low or third not in high or last not in low:
            print("| {} | the night did not run |".format(limit))
            continue
        settled = low[last]
        print("| {} | {:.2f} | {:.2f} | {:.2f} | {} / {} | {} |".format(
            limit, low[third]["lm"], high[third]["lm"], settled["lm"], settled["matched"],
            settled["listed"], settled["nl"]))
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
