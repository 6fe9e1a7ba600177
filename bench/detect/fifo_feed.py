#!/usr/bin/python3
"""Feeds a video file into a named pipe at its frame rate, as a live camera stream arrives.

FFmpeg reads the file at its own pace (-re) and copies every packet unchanged into the pipe as a
stream container (MPEG-TS for H.264, as a network camera sends it; NUT for the other codecs),
flushing after each packet, so the reader gets one frame per frame time and sees a live source.
Opening the pipe waits for its reader.

usage: fifo_feed.py VIDEO FIFO [--container mpegts|nut]
Exit status 0 when every packet was written, 1 when FFmpeg failed (its messages on standard
error), 2 on a usage error.
"""

import argparse
import os
import sys


def feed_command(video, fifo, container):
    """FFmpeg's argument vector for feeding `video` into `fifo` at the frame rate."""
    return ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-i", video,
            "-map", "0:v:0", "-c", "copy", "-f", container, "-flush_packets", "1", "-y", fifo]


def start_feed(video, fifo, container="mpegts"):
    """Starts the feeder; returns its process id (collect it with finish_feed)."""
    return os.posix_spawnp("ffmpeg", feed_command(video, fifo, container), os.environ)


def finish_feed(pid):
    """Waits for a feeder; its exit status (0: every packet written), the failure reported on
    standard error."""
    _, status = os.waitpid(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        print(f"fifo_feed: ffmpeg ended with status {code}", file=sys.stderr)
    return code


def main():
    ap = argparse.ArgumentParser(description="feeds a video into a named pipe at its frame rate")
    ap.add_argument("video")
    ap.add_argument("fifo")
    ap.add_argument("--container", default="mpegts", choices=("mpegts", "nut"))
    args = ap.parse_args()
    return 0 if finish_feed(start_feed(args.video, args.fifo, args.container)) == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
