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
}

#include "common/platform/capture_controls.h"
#include "common/platform/grey_converter.h"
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

} // namespace

struct VideoSource::Capture {
    VideoDecoder decoder;
    GreyConverter converter;
    CaptureControls controls;
    AVFrame* picture = nullptr;
    std::vector<std::uint8_t> pixels[grab_buffer_count];
    VideoFrame frames[grab_buffer_count];
    std::string input;
    VideoInputKind kind = VideoInputKind::file;
    VideoStandard standard = VideoStandard::pal;
    bool recorded = true;
    int width = 0;
    int height = 0;
    FramePeriod period;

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
    bool reopen();
    void stop();
    const VideoFrame& finish_without_picture(int k, bool end);
};

// The capture thread: decodes one picture ahead and converts it into the grab buffer as soon
// as a grab is started.
void VideoSource::Capture::run() {
    bool held = false;
    bool held_jumped_back = false;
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

int VideoSource::width() const {
    return capture_ ? capture_->width : 0;
}

int VideoSource::height() const {
    return capture_ ? capture_->height : 0;
}

FramePeriod VideoSource::frame_period() const {
    return capture_ ? capture_->period : FramePeriod{};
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
