// Writes grey frames as a video file FFmpeg reads: YUV4MPEG2 ("Cmono", written directly) or
// Matroska with a lossless codec, FFV1 or H.264 at quantiser 0, or with lossy H.264 at a set
// bitrate as a camera streams it (through libavformat and libavcodec).
#pragma once

#include "skysim/scenario.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace skysim {

class VideoWriter {
  public:
    VideoWriter();
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    /// Creates the file; the frame rate is rate_num / rate_den frames per second, `bitrate_bps`
    /// the bits per second of lossy H.264 (unused by the other formats).
    bool open(const char* path, OutputFormat format, int width, int height, int rate_num,
              int rate_den, double bitrate_bps, char* error, size_t error_size);

    /// Appends one frame of width x height grey bytes.
    bool write(const uint8_t* frame, char* error, size_t error_size);

    /// Flushes and closes the file; false when anything could not be written.
    bool close(char* error, size_t error_size);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace skysim
