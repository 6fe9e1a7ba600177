#include "common/platform/video_source.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include "common/platform/capture_controls.h"
#include "common/platform/capture_standard.h"
#include "common/platform/grey_converter.h"
#include "common/platform/picture_change.h"
#include "common/platform/video_decoder.h"
#include "common/platform/video_input_kind.h"

namespace platform {

namespace {

constexpr char dig_alloc_failed[] = "\nERROR: DigAlloc failed!\n";

// How long the capture thread sleeps when a capture device has no frame yet.
constexpr std::chrono::milliseconds device_poll_interval{2};

// Pause between attempts to open a live source again after it ended or failed.
constexpr std::chrono::milliseconds reopen_interval{1000};

enum class GrabState {
    idle,    // no grab running
    pending, // a grab was started, the capture thread has not begun to fill the buffer
    filling, // the capture thread writes the buffer
    done,    // the buffer holds the new frame
};

int clamp_setting(int value) {
    return value < 0 ? 0 : (value > 255 ? 255 : value);
}

// The picture decoded before the current one, kept to tell how the current one differs from it:
// the first plane's rows as decoded (a digital source), or the picture as grey at its own size
// (an analogue grabber, whose frame change test counts grey levels).
struct PreviousPicture {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> grey; // an analogue grabber's current picture as grey
    int width = 0;
    int height = 0;
    int format = -1;
    bool valid = false;
};

// How a decoded picture differs from the one before.
struct PictureDifference {
    bool identical = false;
    bool changed = true;
};

} // namespace

struct VideoSource::Capture {
    VideoDecoder decoder;
    GreyConverter converter;
    GreyConverter native_converter; // an analogue grabber's picture as grey at its own size
    PreviousPicture previous;
    CaptureControls controls;
    AVFrame* picture = nullptr;
    std::vector<std::uint8_t> pixels[grab_buffer_count];
    VideoFrame frames[grab_buffer_count];
    std::string input;
    VideoInputKind kind = VideoInputKind::file;
    VideoStandard standard = VideoStandard::pal;
    bool recorded = true;
    bool analogue = false;
    int width = 0;
    int height = 0;
    FramePeriod period;
    int source_width = 0; // the input's own picture size
    int source_height = 0;

    // Shared between the caller and the capture thread, under `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    GrabState state = GrabState::idle;
    int buffer = 0;
    bool input_ended = false;
    std::atomic<bool> stopping{false};
    std::thread thread;

    // The caller's side only.
    int last_buffer = -1;
    double last_time_s = 0.0;
    std::int64_t next_index = 0;
    bool stalled = false;

    ~Capture() { av_frame_free(&picture); }

    void run();
    PictureDifference compare_with_previous(const AVFrame& p);
    bool reopen();
    void stop();
    const VideoFrame& finish_without_picture(int k, bool end);
};

// Compares the decoded picture with the one before it and keeps it for the next: an analogue
// grabber's as grey at the picture's own size (the frame change test), any other source's first
// plane as decoded (bit-identical pictures only).
PictureDifference VideoSource::Capture::compare_with_previous(const AVFrame& p) {
    PictureDifference d;
    PreviousPicture& prev = previous;
    const bool same_shape =
        prev.valid && prev.width == p.width && prev.height == p.height && prev.format == p.format;
    if (analogue) {
        const std::size_t size = static_cast<std::size_t>(p.width) * p.height;
        prev.grey.resize(size);
        if (!native_converter.convert(p, prev.grey.data(), p.width, p.height)) {
            prev.valid = false;
            return d;
        }
        if (same_shape) {
            d.identical = picture_identical(prev.grey.data(), p.width, prev.bytes.data(), p.width,
                                            static_cast<std::size_t>(p.width), p.height);
            d.changed =
                !d.identical && picture_changed(prev.grey.data(), p.width, prev.bytes.data(),
                                                p.width, p.width, p.height);
        }
        prev.bytes.swap(prev.grey);
    } else {
        const int line = av_image_get_linesize(static_cast<AVPixelFormat>(p.format), p.width, 0);
        if (line <= 0 || p.data[0] == nullptr) {
            prev.valid = false;
            return d;
        }
        const auto row_bytes = static_cast<std::size_t>(line);
        if (same_shape) {
            d.identical =
                picture_identical(p.data[0], p.linesize[0], prev.bytes.data(),
                                  static_cast<std::ptrdiff_t>(row_bytes), row_bytes, p.height);
            d.changed = !d.identical;
        }
        if (!d.identical) {
            prev.bytes.resize(row_bytes * static_cast<std::size_t>(p.height));
            for (int y = 0; y < p.height; ++y)
                std::memcpy(prev.bytes.data() + y * row_bytes, p.data[0] + y * p.linesize[0],
                            row_bytes);
        }
    }
    prev.width = p.width;
    prev.height = p.height;
    prev.format = p.format;
    prev.valid = true;
    return d;
}

// The capture thread: decodes one picture ahead and converts it into the grab buffer as soon
// as a grab is started.
void VideoSource::Capture::run() {
    bool held = false;
    bool held_jumped_back = false;
    PictureDifference held_difference;
    bool decoder_ended = false;
    double held_time_s = 0.0;
    // Times of a live source continue across a reopening instead of starting at 0 again.
    double time_offset_s = 0.0;
    double next_time_s = 0.0;
    for (;;) {
        if (stopping.load()) return;
        if (!held && !decoder_ended) {
            const DecodeStatus status = decoder.read(picture, &held_time_s);
            if (status == DecodeStatus::frame) {
                held = true;
                held_jumped_back = decoder.take_time_jump();
                held_difference = compare_with_previous(*picture);
                held_time_s += time_offset_s;
                next_time_s = held_time_s + period.seconds();
            } else if (status == DecodeStatus::again) {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait_for(lock, device_poll_interval, [&] { return stopping.load(); });
            } else if (recorded) {
                decoder_ended = true;
                std::lock_guard<std::mutex> lock(mutex);
                input_ended = true;
                changed.notify_all();
            } else if (reopen()) {
                // A live source that ended or failed (camera unplugged, stream dropped, writer
                // gone) is opened again; meanwhile the caller gets repeated frames.
                time_offset_s = next_time_s;
            }
            continue;
        }
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock,
                     [&] { return stopping.load() || (held && state == GrabState::pending); });
        if (stopping.load()) return;
        const int k = buffer;
        state = GrabState::filling;
        lock.unlock();
        const bool converted = converter.convert(*picture, pixels[k].data(), width, height);
        av_frame_unref(picture);
        held = false;
        lock.lock();
        if (converted) {
            VideoFrame& f = frames[k];
            f.media_time_s = held_time_s;
            f.end_of_input = false;
            f.repeated = false;
            f.time_jumped_back = held_jumped_back;
            f.identical = held_difference.identical;
            f.changed = held_difference.changed;
            state = GrabState::done;
        } else {
            state = GrabState::pending; // an unconvertible picture is skipped
        }
        changed.notify_all();
    }
}

// Closes the decoder, waits the reopen interval and opens the live input again. False when
// stopping or when the input still cannot be opened (the next read ends at once and the thread
// tries again).
bool VideoSource::Capture::reopen() {
    decoder.close();
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (changed.wait_for(lock, reopen_interval, [&] { return stopping.load(); })) return false;
    }
    char reason[256];
    return decoder.open(input.c_str(), kind, standard, width, height,
                        std::chrono::milliseconds(open_timeout_ms), reason, sizeof reason);
}

void VideoSource::Capture::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping.store(true);
    }
    decoder.request_stop();
    changed.notify_all();
    if (thread.joinable()) thread.join();
}

// Hands out buffer k without a new picture: the last frame again (black before the first),
// marked as the end of a file or as a repeat. Called with `mutex` held.
const VideoFrame& VideoSource::Capture::finish_without_picture(int k, bool end) {
    if (last_buffer < 0) {
        std::memset(pixels[k].data(), 0, pixels[k].size());
    } else if (last_buffer != k) {
        std::memcpy(pixels[k].data(), pixels[last_buffer].data(), pixels[k].size());
    }
    VideoFrame& f = frames[k];
    if (!end && last_buffer >= 0) last_time_s += period.seconds();
    f.media_time_s = last_time_s;
    f.index = next_index++;
    f.end_of_input = end;
    f.repeated = !end;
    f.time_jumped_back = false;
    f.identical = true;
    f.changed = false;
    last_buffer = k;
    stalled = !end;
    state = GrabState::idle;
    return f;
}

VideoSource::VideoSource() = default;

VideoSource::~VideoSource() {
    close();
}

bool VideoSource::open(const char* input, VideoStandard standard, int scale,
                       core::MessageSink& sink) {
    char reason[256] = {};
    if (open_input(input, standard, scale, reason, sizeof reason)) return true;
    char line[260];
    std::snprintf(line, sizeof line, "%s\n", reason);
    sink.message(dig_alloc_failed);
    sink.message(line);
    return false;
}

bool VideoSource::open(const char* input, VideoStandard standard, int scale, char* error_text,
                       std::size_t error_size) {
    char reason[256] = {};
    if (open_input(input, standard, scale, reason, sizeof reason)) return true;
    if (error_text != nullptr && error_size > 0)
        std::snprintf(error_text, error_size, "%s%s\n", dig_alloc_failed, reason);
    return false;
}

bool VideoSource::open_input(const char* input, VideoStandard standard, int scale, char* reason,
                             std::size_t reason_size) {
    close();
    if (input == nullptr || input[0] == '\0') {
        std::snprintf(reason, reason_size, "No video input given");
        return false;
    }
    if (scale != 1 && scale != 2) {
        std::snprintf(reason, reason_size, "%s: grab scale %d (must be 1 or 2)", input, scale);
        return false;
    }
    auto capture = std::make_unique<Capture>();
    Capture& c = *capture;
    const VideoInputKind kind = classify_video_input(input);
    c.input = input;
    c.kind = kind;
    c.standard = standard;
    c.recorded = !is_live(kind);
    c.analogue = kind == VideoInputKind::capture && capture_has_analogue_standard(input);
    c.width = scale * working_width(standard);
    c.height = scale * working_height(standard);
    if (!c.decoder.open(input, kind, standard, c.width, c.height,
                        std::chrono::milliseconds(open_timeout_ms), reason, reason_size))
        return false;
    c.picture = av_frame_alloc();
    if (c.picture == nullptr) {
        std::snprintf(reason, reason_size, "%s: out of memory", input);
        return false;
    }
    c.period = c.decoder.frame_period();
    c.source_width = c.decoder.source_width();
    c.source_height = c.decoder.source_height();
    for (int k = 0; k < grab_buffer_count; ++k) {
        c.pixels[k].assign(static_cast<std::size_t>(c.width) * c.height, 0);
        c.frames[k].pixels = c.pixels[k].data();
        c.frames[k].width = c.width;
        c.frames[k].height = c.height;
    }
    if (kind == VideoInputKind::capture && c.controls.open(input)) {
        c.controls.set(CaptureControl::brightness, brightness_);
        c.controls.set(CaptureControl::contrast, contrast_);
    }
    c.thread = std::thread([&c] { c.run(); });
    capture_ = std::move(capture);
    return true;
}

void VideoSource::close() {
    if (!capture_) return;
    capture_->stop();
    capture_->decoder.close();
    capture_.reset();
}

bool VideoSource::is_open() const {
    return capture_ != nullptr;
}

bool VideoSource::is_recorded() const {
    return capture_ ? capture_->recorded : true;
}

bool VideoSource::is_analogue() const {
    return capture_ && capture_->analogue;
}

VideoInputKind VideoSource::kind() const {
    return capture_ ? capture_->kind : VideoInputKind::file;
}

int VideoSource::width() const {
    return capture_ ? capture_->width : 0;
}

int VideoSource::height() const {
    return capture_ ? capture_->height : 0;
}

FramePeriod VideoSource::frame_period() const {
    return capture_ ? capture_->period : FramePeriod{};
}

int VideoSource::source_width() const {
    return capture_ ? capture_->source_width : 0;
}

int VideoSource::source_height() const {
    return capture_ ? capture_->source_height : 0;
}

bool VideoSource::start_grab(int buffer) {
    if (!capture_ || buffer < 0 || buffer >= grab_buffer_count) return false;
    Capture& c = *capture_;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (c.state != GrabState::idle) return false;
        c.buffer = buffer;
        c.state = GrabState::pending;
    }
    c.changed.notify_all();
    return true;
}

const VideoFrame& VideoSource::wait_grab() {
    if (!capture_) return no_frame_;
    Capture& c = *capture_;
    std::unique_lock<std::mutex> lock(c.mutex);
    if (c.state == GrabState::idle) return c.last_buffer >= 0 ? c.frames[c.last_buffer] : no_frame_;
    const int k = c.buffer;
    if (c.recorded) {
        c.changed.wait(lock, [&] {
            return c.state == GrabState::done || (c.state == GrabState::pending && c.input_ended);
        });
    } else {
        const auto timeout = c.stalled ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::duration<double>(c.period.seconds()))
                                       : std::chrono::milliseconds(stall_timeout_ms_);
        if (!c.changed.wait_for(lock, timeout, [&] { return c.state == GrabState::done; })) {
            // A conversion under way takes well under a frame period; let it finish.
            c.changed.wait(lock, [&] { return c.state != GrabState::filling; });
        }
    }
    if (c.state != GrabState::done) return c.finish_without_picture(k, c.recorded);
    VideoFrame& f = c.frames[k];
    f.index = c.next_index++;
    c.last_time_s = f.media_time_s;
    c.last_buffer = k;
    c.stalled = false;
    c.state = GrabState::idle;
    return f;
}

const VideoFrame& VideoSource::frame(int buffer) const {
    if (!capture_ || buffer < 0 || buffer >= grab_buffer_count) return no_frame_;
    return capture_->frames[buffer];
}

bool VideoSource::set_brightness(int value) {
    brightness_ = clamp_setting(value);
    if (!capture_ || !capture_->controls.is_open()) return true;
    return capture_->controls.set(CaptureControl::brightness, brightness_);
}

bool VideoSource::set_contrast(int value) {
    contrast_ = clamp_setting(value);
    if (!capture_ || !capture_->controls.is_open()) return true;
    return capture_->controls.set(CaptureControl::contrast, contrast_);
}

void VideoSource::set_stall_timeout_ms(int timeout_ms) {
    stall_timeout_ms_ =
        timeout_ms < 1 ? 1
                       : (timeout_ms > max_stall_timeout_ms ? max_stall_timeout_ms : timeout_ms);
}

} // namespace platform
