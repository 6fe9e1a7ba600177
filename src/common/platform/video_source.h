// The video input of both programs: a frame grabber's digitizer on top of FFmpeg. The input is
// chosen by a text: a video file in any container and codec FFmpeg reads (.y4m, .avi, .mkv,
// .mp4, ...), a V4L2 capture device (/dev/videoN), a named pipe, or a network stream (rtsp://,
// http://). Every frame arrives as 8-bit grey of the grab size S*W x S*H.
//
// Grabbing works like a frame grabber with two grab buffers used alternately: start_grab() starts
// the grab of the next frame into one buffer and returns at once, wait_grab() waits for the last
// started grab to end. A capture thread decodes ahead, so while the caller processes one buffer
// the next frame is already being decoded; the caller waits only when it is not ready yet.
//
// A recorded file delivers every frame in order and then reports the end of the input. A live
// source (device, pipe, stream) that stops delivering does not block the caller: after a time-out
// of at most one second the last frame is delivered again, marked as repeated, and then once per
// frame period until pictures arrive again. A live source that ends or fails (a camera unplugged,
// a stream dropped, the pipe's writer gone) is opened again once a second in the background.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/core/message_sink.h"
#include "common/platform/video_format.h"
#include "common/platform/video_input_kind.h"

namespace platform {

// One grabbed frame: grey bytes, rows one after another from the top, `width` bytes a row.
struct VideoFrame {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Presentation time in seconds from the first frame: from the stream's time stamps, exact
    // multiples of the frame period for constant-rate files. A repeated frame is one frame period
    // after the frame before it; the end-of-input frame keeps the time of the last frame.
    double media_time_s = 0.0;
    // Running number of the frames handed out since open (repeats included), from 0.
    std::int64_t index = -1;
    // A recorded file has no more frames; the buffer holds the last frame again.
    bool end_of_input = false;
    // A live source delivered nothing in time; the buffer holds the last frame again (black
    // before the first frame).
    bool repeated = false;
    // The stream's time stamps jumped back before this frame; media_time_s still rises (it goes
    // on one frame period after the frame before).
    bool time_jumped_back = false;
    // The decoded picture is bit for bit the one before it (always for a repeated frame): a
    // frozen source.
    bool identical = false;
    // The frame change test (picture_change.h), made on the decoded picture at the source's own
    // resolution: at least 50 pixels differ from the picture before by more than 2 grey levels.
    // Measured for an analogue grabber only (is_analogue()); for every other source it is the
    // opposite of `identical`. False for a repeated frame, true for the first.
    bool changed = true;
};

class VideoSource {
  public:
    static constexpr int grab_buffer_count = 2;
    static constexpr int default_setting = 128;
    static constexpr int max_stall_timeout_ms = 1000;
    static constexpr int open_timeout_ms = 10000;

    VideoSource();
    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    // Opens the input for the video standard and the grab scale (1 or 2) and starts the capture
    // thread. A capture device gets the stored brightness and contrast. On failure sends
    // "\nERROR: DigAlloc failed!\n" and then FFmpeg's reason as one line to the sink.
    bool open(const char* input, VideoStandard standard, int scale, core::MessageSink& sink);

    // The same, with the failure text ("\nERROR: DigAlloc failed!\n<reason>\n") written into
    // error_text (error_size bytes) instead.
    bool open(const char* input, VideoStandard standard, int scale, char* error_text,
              std::size_t error_size);

    // Stops the capture thread and releases the input. Safe to call when closed.
    void close();

    bool is_open() const;
    // True for a recorded file, false for a live source (capture device, pipe, stream).
    bool is_recorded() const;
    // True for a capture device whose input takes an analogue video standard (a frame grabber
    // digitising a PAL or NTSC camera); false for every digital source.
    bool is_analogue() const;
    // What kind of source is open (a file when closed).
    VideoInputKind kind() const;
    // Grab size in pixels: S*W x S*H.
    int width() const;
    int height() const;
    // The input's frame period (its nominal frame rate, or the standard's).
    FramePeriod frame_period() const;
    // The input's own picture size in pixels before scaling to the grab size (0 when unknown or
    // closed).
    int source_width() const;
    int source_height() const;

    // Starts the grab of the next frame into grab buffer 0 or 1. False when the source is closed,
    // the buffer number is wrong or a grab is still running (wait for it first).
    bool start_grab(int buffer);

    // Waits for the last started grab to end and returns its frame (valid until the next grab
    // into the same buffer starts). Without a running grab returns the last finished frame.
    const VideoFrame& wait_grab();

    // The frame last finished in grab buffer 0 or 1.
    const VideoFrame& frame(int buffer) const;

    // Video brightness and contrast, 0..255 (128 at start). On a capture device they are set
    // through its controls, mapped linearly onto each control's range; on files and streams they
    // are only stored. The setters clamp to 0..255 and return false when a device refused.
    int brightness() const { return brightness_; }
    int contrast() const { return contrast_; }
    bool set_brightness(int value);
    bool set_contrast(int value);

    // Time-out after which a stalled live source repeats its last frame, 1..1000 ms (default
    // 1000).
    void set_stall_timeout_ms(int timeout_ms);

  private:
    struct Capture;

    bool open_input(const char* input, VideoStandard standard, int scale, char* reason,
                    std::size_t reason_size);

    std::unique_ptr<Capture> capture_;
    VideoFrame no_frame_;
    int brightness_ = default_setting;
    int contrast_ = default_setting;
    int stall_timeout_ms_ = max_stall_timeout_ms;
};

} // namespace platform
