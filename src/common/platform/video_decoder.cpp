#include "common/platform/video_decoder.h"

#include <cerrno>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "common/platform/media_time.h"

namespace platform {

namespace {

// The decoder threads of a recorded file: one for each processor the program may run on
// (av_cpu_count honours the process's CPU affinity), at most 16 (more than FFmpeg's decoders
// use), so that a night's recording decodes several times faster than real time. Live sources
// decode on one thread without frame delay.
constexpr int max_file_decoder_threads = 16;

int file_decoder_threads() {
    const int cpus = av_cpu_count();
    return cpus < 1 ? 1 : (cpus > max_file_decoder_threads ? max_file_decoder_threads : cpus);
}

void format_reason(const char* input, int error, char* reason, std::size_t size) {
    if (reason == nullptr || size == 0) return;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    std::snprintf(reason, size, "%s: %s", input, text);
}

bool valid_rate(AVRational r) {
    return r.num > 0 && r.den > 0 && r.num <= 1000 * r.den;
}

} // namespace

VideoDecoder::~VideoDecoder() {
    close();
}

int VideoDecoder::interrupt(void* opaque) {
    auto* self = static_cast<VideoDecoder*>(opaque);
    if (self->stop_.load()) return 1;
    if (self->open_phase_.load() && std::chrono::steady_clock::now() > self->open_deadline_)
        return 1;
    return 0;
}

bool VideoDecoder::open_format(const char* input, VideoInputKind kind, VideoStandard standard,
                               int width, int height, bool ask_format, int* error) {
    format_ = avformat_alloc_context();
    if (format_ == nullptr) {
        *error = AVERROR(ENOMEM);
        return false;
    }
    format_->interrupt_callback.callback = &VideoDecoder::interrupt;
    format_->interrupt_callback.opaque = this;

    const AVInputFormat* forced = nullptr;
    AVDictionary* options = nullptr;
    if (kind == VideoInputKind::capture) {
        forced = av_find_input_format("video4linux2");
        // Non-blocking reads: a device without frames answers "again" instead of hanging.
        format_->flags |= AVFMT_FLAG_NONBLOCK;
        if (ask_format) {
            char size[32];
            std::snprintf(size, sizeof size, "%dx%d", width, height);
            av_dict_set(&options, "video_size", size, 0);
            av_dict_set(&options, "standard", standard == VideoStandard::pal ? "PAL" : "NTSC", 0);
        }
    } else if (kind == VideoInputKind::fifo) {
        const int rc = fifo_.open(input, &VideoDecoder::interrupt, this);
        if (rc < 0) {
            *error = rc;
            avformat_free_context(format_);
            format_ = nullptr;
            return false;
        }
        format_->pb = fifo_.context();
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    if (is_live(kind)) {
        // Start as soon as the stream's parameters are known instead of waiting for seconds of
        // pictures to measure the frame rate; a live source may deliver only a few.
        format_->max_analyze_duration = AV_TIME_BASE / 2;
        format_->fps_probe_size = 0;
    }

    const int rc = avformat_open_input(&format_, input, forced, &options);
    av_dict_free(&options);
    if (rc < 0) {
        *error = rc; // avformat_open_input frees the context on failure
        format_ = nullptr;
        fifo_.close();
        return false;
    }
    return true;
}

bool VideoDecoder::open(const char* input, VideoInputKind kind, VideoStandard standard, int width,
                        int height, std::chrono::milliseconds open_timeout, char* reason,
                        std::size_t reason_size) {
    close();
    // The library's own messages would interleave with the program's console output; failures
    // are reported through the returned error codes instead.
    av_log_set_level(AV_LOG_QUIET);
    avdevice_register_all();
    if (kind == VideoInputKind::network && !network_) {
        avformat_network_init();
        network_ = true;
    }

    kind_ = kind;
    open_deadline_ = std::chrono::steady_clock::now() + open_timeout;
    open_phase_.store(true);

    int error = 0;
    bool ok = !stop_.load();
    if (!ok) error = AVERROR_EXIT;
    if (ok) ok = open_format(input, kind, standard, width, height, true, &error);
    if (!ok && kind == VideoInputKind::capture && error != AVERROR(ENOENT) &&
        error != AVERROR_EXIT) {
        // Devices without analogue standards (or fixed sizes) refuse the request; take them as
        // they come, the grey conversion scales to the grab size.
        ok = open_format(input, kind, standard, width, height, false, &error);
    }
    if (ok) {
        error = avformat_find_stream_info(format_, nullptr);
        ok = error >= 0;
    }
    if (ok) {
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream_ < 0) {
            error = stream_;
            ok = false;
        }
    }
    const AVCodec* codec = nullptr;
    if (ok) {
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
        }
        codec = avcodec_find_decoder(format_->streams[stream_]->codecpar->codec_id);
        if (codec == nullptr) {
            error = AVERROR_DECODER_NOT_FOUND;
            ok = false;
        }
    }
    if (ok) {
        codec_ = avcodec_alloc_context3(codec);
        packet_ = av_packet_alloc();
        if (codec_ == nullptr || packet_ == nullptr) {
            error = AVERROR(ENOMEM);
            ok = false;
        }
    }
    if (ok) {
        error = avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar);
        ok = error >= 0;
    }
    if (ok) {
        if (is_live(kind)) {
            codec_->thread_count = 1;
            codec_->flags |= AV_CODEC_FLAG_LOW_DELAY;
        } else {
            codec_->thread_count = file_decoder_threads();
        }
        error = avcodec_open2(codec_, codec, nullptr);
        ok = error >= 0;
    }
    open_phase_.store(false);
    if (!ok) {
        // The interrupt check ends a source that sends nothing; say so instead of "exit".
        if (error == AVERROR_EXIT && !stop_.load()) error = AVERROR(ETIMEDOUT);
        format_reason(input, error, reason, reason_size);
        close();
        return false;
    }

    const AVStream* st = format_->streams[stream_];
    source_width_ = codec_->width;
    source_height_ = codec_->height;
    time_base_num_ = st->time_base.num;
    time_base_den_ = st->time_base.den > 0 ? st->time_base.den : 1;
    AVRational rate = st->r_frame_rate;
    // Field-coded interlaced streams give the field rate here; the frame rate is half of it.
    const AVRational avg = st->avg_frame_rate;
    if (!valid_rate(rate) ||
        (valid_rate(avg) && static_cast<std::int64_t>(rate.num) * avg.den ==
                                2 * static_cast<std::int64_t>(avg.num) * rate.den))
        rate = avg;
    if (valid_rate(rate)) {
        period_ = FramePeriod{rate.den, rate.num};
    } else {
        period_ = standard_frame_period(standard);
    }
    draining_ = false;
    ended_ = false;
    have_first_pts_ = false;
    pictures_ = 0;
    rising_ = RisingTime{};
    jumped_back_ = false;
    return true;
}

void VideoDecoder::close() {
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    if (format_ != nullptr) avformat_close_input(&format_);
    fifo_.close();
    stream_ = -1;
    if (network_) avformat_network_deinit();
    network_ = false;
}

double VideoDecoder::presentation_time(const AVFrame& frame) {
    const std::int64_t pts = frame.best_effort_timestamp;
    const std::int64_t n = pictures_++;
    if (pts == AV_NOPTS_VALUE) {
        return static_cast<double>(n * period_.num) / static_cast<double>(period_.den);
    }
    if (!have_first_pts_) {
        first_pts_ = pts;
        have_first_pts_ = true;
    }
    const double raw_s = static_cast<double>(pts - first_pts_) *
                         static_cast<double>(time_base_num_) / static_cast<double>(time_base_den_);
    const double own_s = kind_ == VideoInputKind::file ? snap_to_frame_grid(raw_s, period_) : raw_s;
    const RisingTimeStep step = rising_time(rising_, own_s, period_);
    if (step.jumped_back) jumped_back_ = true;
    return step.time_s;
}

DecodeStatus VideoDecoder::read(AVFrame* frame, double* media_time_s) {
    if (codec_ == nullptr || ended_) return DecodeStatus::end;
    av_frame_unref(frame);
    for (;;) {
        if (stop_.load()) return DecodeStatus::end;
        int rc = avcodec_receive_frame(codec_, frame);
        if (rc == 0) {
            *media_time_s = presentation_time(*frame);
            return DecodeStatus::frame;
        }
        if (rc != AVERROR(EAGAIN)) {
            ended_ = true; // drained (AVERROR_EOF) or a decoder failure
            return DecodeStatus::end;
        }
        rc = av_read_frame(format_, packet_);
        if (rc == AVERROR(EAGAIN)) return DecodeStatus::again;
        if (rc < 0) {
            // End of the input, a read failure or a truncated file: hand out what the decoder
            // still holds, then end.
            if (!draining_) {
                draining_ = true;
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            ended_ = true;
            return DecodeStatus::end;
        }
        if (packet_->stream_index == stream_) {
            // A damaged packet is skipped; the next one decodes on its own or after the next
            // key frame.
            avcodec_send_packet(codec_, packet_);
        }
        av_packet_unref(packet_);
    }
}

} // namespace platform
