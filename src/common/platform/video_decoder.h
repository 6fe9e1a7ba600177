// Demuxing and decoding of one video stream with FFmpeg: files, capture devices, named pipes
// and network streams. Used by the video source's capture thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "common/platform/fifo_reader.h"
#include "common/platform/media_time.h"
#include "common/platform/video_format.h"
#include "common/platform/video_input_kind.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace platform {

enum class DecodeStatus {
    frame, // a picture was decoded
    again, // a live source has nothing yet; ask again
    end,   // the input has ended (or failed for good)
};

class VideoDecoder {
  public:
    VideoDecoder() = default;
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Opens the input and its decoder. A capture device is asked for the standard and the grab
    // size width x height (it may choose another size). Opening gives up after open_timeout.
    // On failure writes FFmpeg's reason ("<input>: <reason>") into reason and returns false. A
    // decoder may be opened again after close() (a live source that went away).
    bool open(const char* input, VideoInputKind kind, VideoStandard standard, int width, int height,
              std::chrono::milliseconds open_timeout, char* reason, std::size_t reason_size);
    void close();

    // Decodes the next picture into frame (which is unreferenced first) and gives its
    // presentation time in seconds from the first picture, rising from picture to picture also
    // where the stream's time stamps jump back (media_time.h). Blocks on a file or network stream
    // until a picture is decoded; returns `again` while a capture device has no frame.
    DecodeStatus read(AVFrame* frame, double* media_time_s);

    // Ends a blocking open or read from another thread: the pending and every later call fail
    // (read returns `end`). Lasts for the life of the decoder.
    void request_stop() { stop_.store(true); }

    // True (once) when the time stamps jumped back before the picture read last.
    bool take_time_jump() {
        const bool jumped = jumped_back_;
        jumped_back_ = false;
        return jumped;
    }

    // The stream's frame period (its nominal rate, or the standard's when the stream gives none).
    FramePeriod frame_period() const { return period_; }

    // The stream's own picture size in pixels, as found at open (0 when unknown).
    int source_width() const { return source_width_; }
    int source_height() const { return source_height_; }

  private:
    static int interrupt(void* opaque);
    bool open_format(const char* input, VideoInputKind kind, VideoStandard standard, int width,
                     int height, bool ask_format, int* error);
    double presentation_time(const AVFrame& frame);

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    FifoReader fifo_;
    VideoInputKind kind_ = VideoInputKind::file;
    int stream_ = -1;
    bool network_ = false; // network support taken for this input
    bool draining_ = false;
    bool ended_ = false;
    FramePeriod period_;
    int source_width_ = 0;
    int source_height_ = 0;
    std::int64_t time_base_num_ = 1;
    std::int64_t time_base_den_ = 1;
    std::int64_t first_pts_ = 0;
    bool have_first_pts_ = false;
    std::int64_t pictures_ = 0;
    RisingTime rising_;
    bool jumped_back_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> open_phase_{false};
    std::chrono::steady_clock::time_point open_deadline_;
};

} // namespace platform
