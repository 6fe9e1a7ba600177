"""The stelor night benches' shared parts: the simulated night's scenario, its rendering with
skysim, the work folder and a run of stelor with its times and largest resident size."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

# The fixed camera of the star night tests: 30 degree field at altitude 60 east, Perseid night
# from 22:00:45.
SCENARIO = """standard = PAL
grab_scale = {scale}
duration = {seconds}
start = 2020-08-12 22:00:45
site = 48.1 11.6 520
site_code = 1
centre_altaz = 60 90
fov = 30
rotation = 0
distortion = 0.01
tracking = fixed
background = 30
read_noise = {noise}
shot_gain = 0.4
limiting_magnitude = {limit}
psf_sigma = 0.8
seed = 5
config.WaitForDusk = no
"""

DATA_FILES = ("kalibron.tyc", "planets.ndx", "planets.dat", "stelor.shw")


def scenario(seconds, scale=1, noise=2.5, limit=6.5):
    """The scenario text of a night of `seconds` at grab scale `scale`."""
    return SCENARIO.format(seconds=seconds, scale=scale, noise=noise, limit=limit)


def work_folder(build, work, prefix):
    """The work folder (`work`, or a new temporary one named by `prefix`) with stelor's data
    files copied from the build."""
    work = work or tempfile.mkdtemp(prefix=prefix)
    os.makedirs(work, exist_ok=True)
    for data in DATA_FILES:
        shutil.copy(os.path.join(build, "data", data), work)
    return work


def render(build, work, name, text, catalog=None):
    """Writes the scenario `text` to NAME.scn and renders it with skysim into NAME.* (the video
    and its configuration), with the build's star catalog unless `catalog` is given."""
    with open(os.path.join(work, name + ".scn"), "w") as f:
        f.write(text)
    catalog = catalog or os.path.join(build, "data/kalibron.tyc")
    subprocess.run([os.path.join(build, "tools/skysim/skysim"), name + ".scn", "-o", name,
                    "--catalog", catalog], cwd=work, check=True, stdout=subprocess.DEVNULL)


def run_stelor(build, work, config, log="bench.log", core=None):
    """Runs stelor on `config` in `work` (on CPU `core` if given), its input and output sent
    nowhere. Returns its exit code, the wall time, the CPU time (user + system) in seconds and
    the largest resident size in KiB."""
    command = [os.path.join(build, "bin/stelor"), config, log]
    if core is not None:
        command = ["taskset", "-c", str(core)] + command
    start = time.monotonic()
    with open(os.devnull, "rb") as stdin, open(os.devnull, "wb") as out:
        child = subprocess.Popen(command, cwd=work, stdin=stdin, stdout=out, stderr=out)
        _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    return (os.waitstatus_to_exitcode(status), wall, usage.ru_utime + usage.ru_stime,
            usage.ru_maxrss)


def run_or_exit(build, work, config, core=None):
    """As run_stelor, ending the bench when stelor fails; returns wall time, CPU time and the
    largest resident size."""
    code, wall, cpu, rss = run_stelor(build, work, config, core=core)
    if code != 0:
        sys.exit("stelor failed on " + config)
    return wall, cpu, rss
