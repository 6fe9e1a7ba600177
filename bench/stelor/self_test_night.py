#!/usr/bin/python3
"""Cost of the self test (SelfTest) in a whole night.

Renders a simulated PAL night at grab scale S = 1 as Y4M (fixed camera, catalog stars, a meteor
every ten seconds) of two lengths, and runs stelor on each with SelfTest off, on at the default
rate (60 per hour) and on at the highest rate (3600 per hour, one synthetic meteor after the
other). For each it gives the whole night's frames per second (frames / wall time of the whole
run, start-up and shut-down included), the frame loop's CPU time per frame (the difference
between the long and the short night, as in frame_loop_stars.py) and the largest resident size of
the process (ru_maxrss): the same for the short and the long night when nothing is allocated per
frame, and with SelfTest on about one more set of the detection's buffers.

usage: self_test_night.py BUILD_DIR [--work DIR] [--repeats N] [--core N]
"""

import argparse
import os
import shutil
import statistics

import night_bench


def render(build, work, name, seconds):
    events = "".join(
        "meteor start={} duration=0.5 mag=2 from=pixel:{},{} to=pixel:{},{}\n".format(
            t, 60 + t % 200, 80, 160 + t % 200, 140) for t in range(8, seconds - 5, 10))
    night_bench.render(build, work, name, night_bench.scenario(seconds) + events)


def config_with(work, name, self_test, rate):
    path = os.path.join(work, "{}-{}-{}.cfg".format(name, self_test, rate))
    with open(os.path.join(work, name + ".cfg")) as f:
        lines = [l for l in f if l.split("=")[0].strip() not in ("SelfTest", "SelfTestRate")]
    lines.append("SelfTest = {}\nSelfTestRate = {}\n".format(self_test, rate))
    with open(path, "w") as f:
        f.writelines(lines)
    return os.path.basename(path)


def run(build, work, config, core):
    shutil.rmtree(os.path.join(work, config.split("-")[0] + ".night"), ignore_errors=True)
    return night_bench.run_or_exit(build, work, config, core)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--work")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--core", type=int)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = night_bench.work_folder(build, args.work, "stelor-selftest-")
    short_s, long_s = 20, 300
    render(build, work, "short", short_s)
    render(build, work, "long", long_s)
    settings = (("no", 60), ("yes", 60), ("yes", 3600))
    samples = {s: {"wall": [], "cpu_long": [], "cpu_short": [], "rss_short": [], "rss_long": []}
               for s in settings}
    for _ in range(args.repeats):
        for s in settings:  # the settings take turns, so that a change of load hits all alike
            wall, cpu, rss = run(build, work, config_with(work, "long", *s), args.core)
            samples[s]["wall"].append(wall)
            samples[s]["cpu_long"].append(cpu)
            samples[s]["rss_long"].append(rss)
            _, cpu, rss = run(build, work, config_with(work, "short", *s), args.core)
            samples[s]["cpu_short"].append(cpu)
            samples[s]["rss_short"].append(rss)
    frames = long_s * 25
    extra = (long_s - short_s) * 25
    print("whole night of {} frames at S = 1 from Y4M, median of {} runs".format(frames,
                                                                              args.repeats))
    print("SelfTest rate   frames/s (wall)  loop ms/frame (CPU)  max RSS short/long (MiB)")
    for s in settings:
        m = samples[s]
        per_frame = (statistics.median(m["cpu_long"]) - statistics.median(m["cpu_short"])) / extra
        print("{:8} {:5}  {:15.0f}  {:19.3f}  {:8.1f} / {:.1f}".format(
            s[0], s[1], frames / statistics.median(m["wall"]), per_frame * 1000.0,
            max(m["rss_short"]) / 1024.0, max(m["rss_long"]) / 1024.0))
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
