// What kind of source a video input text names. The kind decides how the source is opened and
// whether it is recorded (decoded as fast as the caller asks, ends) or live (delivers at its own
// pace, may stall).
#pragma once

namespace platform {

enum class VideoInputKind {
    file,    // a recorded video file in any container FFmpeg reads
    capture, // a V4L2 capture device such as /dev/video0
    fifo,    // a named pipe fed by another program (live)
    network, // a stream URL such as rtsp://host/path or http://host/path
};

// Classifies an input text: "scheme://..." (other than file://) is a network stream, a name
// under /dev/video or any other character device is a capture device, a named pipe is a FIFO,
// everything else a file. Looks at the file system only to tell these apart.
VideoInputKind classify_video_input(const char* input);

// True for the kinds that deliver frames at their own pace.
inline bool is_live(VideoInputKind kind) {
    return kind != VideoInputKind::file;
}

} // namespace platform
