/*
 * Turns grey frames into a video along one of two paths chosen in open(): plain YUV4MPEG2 through
 * stdio, or a libavcodec encoder feeding a Matroska muxer. Both paths keep their handles in Impl,
 * and write() and close() tell from the non-null handle which one is active. On the encoder path
 * each frame is sent to the encoder and the finished packets are drained into the file at once.
 * The order is open(), write() per frame, then close(), which alone flushes the encoder and writes
 * the trailer. Failures return false with a message in the caller's buffer.
 */
#include "skysim/video_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace skysim {

struct VideoWriter::Impl {
    OutputFormat format = OutputFormat::Y4m;
    int width = 0, height = 0;
    // Non-null only while a YUV4MPEG2 file is open; write() and close() test it before the
    // encoder.
    FILE* y4m = nullptr;
    AVFormatContext* fc = nullptr;
    AVCodecContext* cc = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Number of the next frame, in ticks of the encoder's time base: at 25 frames per second, 50
    // stands for 2 s.
    int64_t pts = 0;
    // Lets close() write a trailer only when the Matroska header went out, as libavformat
    // requires.
    bool header_written = false;

    // Can be called in any state and repeatedly, because every handle is null afterwards. The
    // output is closed before its context, since avformat_free_context does not close it; the
    // stream belongs to that context, so only the pointer is cleared.
    void release() {
        if (y4m) std::fclose(y4m);
        y4m = nullptr;
        if (fc) {
            if (fc->pb) avio_closep(&fc->pb);
            avformat_free_context(fc);
            fc = nullptr;
        }
        avcodec_free_context(&cc);
        av_frame_free(&frame);
        av_packet_free(&packet);
        stream = nullptr;
        header_written = false;
    }

    // Moves every packet the encoder has ready into the file. EAGAIN means it wants another frame
    // and EOF that a flush is complete; both end the loop as success.
    bool drain(char* error, size_t error_size) {
        for (;;) {
            const int r = avcodec_receive_packet(cc, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return fail("encoding failed", r, error, error_size);
            // The muxer may choose another time base than the encoder's: with 1/25 s ticks and a
            // stream in milliseconds, time 3 becomes 120.
            av_packet_rescale_ts(packet, cc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int w = av_interleaved_write_frame(fc, packet);
            av_packet_unref(packet);
            if (w < 0) return fail("writing the video failed", w, error, error_size);
        }
    }

    // The result is false in every case, so callers can report and return in one statement.
    static bool fail(const char* what, int code, char* error, size_t error_size) {
        char reason[128];
        av_strerror(code, reason, sizeof reason);
        std::snprintf(error, error_size, "%s: %s", what, reason);
        return false;
    }
};

VideoWriter::VideoWriter() : impl_(std::make_unique<Impl>()) {}

// Frees the handles without flushing the encoder or writing a trailer, so a Matroska file is
// complete only after close().
VideoWriter::~VideoWriter() {
    impl_->release();
}

bool VideoWriter::open(const char* path, OutputFormat format, int width, int height, int rate_num,
                       int rate_den, double bitrate_bps, char* error, size_t error_size) {
    Impl& m = *impl_;
    // A video still open from an earlier call is dropped here without being finished.
    m.release();
    m.format = format;
    m.width = width;
    m.height = height;
    m.pts = 0;
    if (format == OutputFormat::Y4m) {
        m.y4m = std::fopen(path, "wb");
        if (!m.y4m) {
            std::snprintf(error, error_size, "cannot create video '%s'", path);
            return false;
        }
        // "Cmono" announces a luma plane only, which is why write() puts out exactly width x
        // height bytes per frame.
        if (std::fprintf(m.y4m, "YUV4MPEG2 W%i H%i F%i:%i Ip A1:1 Cmono\n", width, height, rate_num,
                         rate_den) < 0) {
            std::snprintf(error, error_size, "cannot write video '%s'", path);
            m.release();
            return false;
        }
        return true;
    }
    const bool lossy = format == OutputFormat::H264Lossy;
    const bool h264 = format == OutputFormat::H264 || lossy;
    const AVCodec* codec =
        h264 ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (!codec) {
        std::snprintf(error, error_size, "this libavcodec has no %s encoder",
                      h264 ? "libx264" : "FFV1");
        return false;
    }
    av_log_set_level(AV_LOG_ERROR);
    int r = avformat_alloc_output_context2(&m.fc, nullptr, "matroska", path);
    if (r < 0 || !m.fc) return Impl::fail("cannot set up Matroska output", r, error, error_size);
    // Keeps library versions and random identifiers out of the file, which would otherwise differ
    // between runs or builds.
    m.fc->flags |= AVFMT_FLAG_BITEXACT;
    m.cc = avcodec_alloc_context3(codec);
    m.frame = av_frame_alloc();
    m.packet = av_packet_alloc();
    m.stream = avformat_new_stream(m.fc, nullptr);
    if (!m.cc || !m.frame || !m.packet || !m.stream) {
        m.release();
        std::snprintf(error, error_size, "out of memory");
        return false;
    }
    m.cc->width = width;
    m.cc->height = height;
    // A camera's stream is 4:2:0 colour; the grey picture is its luma with neutral chroma.
    m.cc->pix_fmt = lossy ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_GRAY8;
    // The inverse of the frame rate, so one tick is one frame and `pts` can simply count.
    m.cc->time_base = AVRational{rate_den, rate_num};
    m.cc->framerate = AVRational{rate_num, rate_den};
    // Two seconds of frames for the lossy format: 25/1 gives 50, 30000/1001 gives 59 by integer
    // division. The others use 1, making every frame a key frame.
    m.cc->gop_size = lossy ? 2 * rate_num / rate_den : 1;
    m.cc->thread_count = 1;
    m.cc->flags |= AV_CODEC_FLAG_BITEXACT;
    // Grey levels use the full range 0..255; decoders must not stretch them.
    m.cc->color_range = AVCOL_RANGE_JPEG;
    // Matroska keeps the codec's parameter sets in the file header, and the encoder must know this
    // before it is opened.
    if (m.fc->oformat->flags & AVFMT_GLOBALHEADER) m.cc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (lossy) {
        // A camera's encoder: constant bitrate within a buffer of one second, a key frame every
        // two seconds, no B frames; one thread, so every run writes the same bytes.
        const int64_t rate = static_cast<int64_t>(bitrate_bps);
        m.cc->bit_rate = rate;
        m.cc->rc_max_rate = rate;
        // The field is an int, so a rate beyond its range is capped. A buffer of as many bits as
        // the rate holds one second.
        m.cc->rc_buffer_size = static_cast<int>(std::min<int64_t>(rate, INT32_MAX));
        m.cc->max_b_frames = 0;
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "x264-params", "threads=1:sliced-threads=0:lookahead-threads=1", 0);
    } else if (h264) {
        // Lossless, every frame a key frame, one thread: the same bytes on every run.
        av_dict_set(&options, "qp", "0", 0);
        av_dict_set(&options, "preset", "ultrafast", 0);
        av_dict_set(&options, "x264-params", "threads=1:sliced-threads=0:lookahead-threads=1", 0);
    }
    r = avcodec_open2(m.cc, codec, &options);
    av_dict_free(&options);
    if (r < 0) {
        m.release();
        return Impl::fail("cannot open the video encoder", r, error, error_size);
    }
    // Has to follow avcodec_open2, which produces the codec's header data, and precede
    // avformat_write_header, which stores it.
    avcodec_parameters_from_context(m.stream->codecpar, m.cc);
    m.stream->time_base = m.cc->time_base;
    m.stream->avg_frame_rate = m.cc->framerate;
    r = avio_open(&m.fc->pb, path, AVIO_FLAG_WRITE);
    if (r < 0) {
        m.release();
        std::snprintf(error, error_size, "cannot create video '%s'", path);
        return false;
    }
    r = avformat_write_header(m.fc, nullptr);
    if (r < 0) {
        m.release();
        return Impl::fail("cannot write the Matroska header", r, error, error_size);
    }
    m.header_written = true;
    m.frame->format = m.cc->pix_fmt;
    m.frame->width = width;
    m.frame->height = height;
    // Needs format and size set first. The library picks the row alignment, so rows may be longer
    // than the width.
    r = av_frame_get_buffer(m.frame, 0);
    if (r < 0) {
        m.release();
        return Impl::fail("cannot allocate a frame", r, error, error_size);
    }
    // 128 is neutral chroma. The planes are filled once, as write() changes only plane 0; the
    // sizes round up, so a height of 5 has 3 chroma rows.
    if (lossy) {
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < (height + 1) / 2; ++y)
                std::memset(m.frame->data[plane] +
                                static_cast<size_t>(y) * m.frame->linesize[plane],
                            128, static_cast<size_t>((width + 1) / 2));
    }
    return true;
}

bool VideoWriter::write(const uint8_t* frame, char* error, size_t error_size) {
    Impl& m = *impl_;
    const size_t row = static_cast<size_t>(m.width);
    if (m.y4m) {
        static const char kFrame[] = "FRAME\n";
        if (std::fwrite(kFrame, 1, 6, m.y4m) != 6 ||
            std::fwrite(frame, 1, row * m.height, m.y4m) != row * m.height) {
            std::snprintf(error, error_size, "cannot write the video (disk full?)");
            return false;
        }
        return true;
    }
    if (!m.cc) {
        std::snprintf(error, error_size, "the video is not open");
        return false;
    }
    // The encoder may still hold a reference to the previous picture; in that case this gives the
    // frame its own copy, chroma included.
    int r = av_frame_make_writable(m.frame);
    if (r < 0) return Impl::fail("cannot reuse the frame", r, error, error_size);
    // Copied row by row because linesize can exceed the width.
    for (int y = 0; y < m.height; ++y)
        std::memcpy(m.frame->data[0] + static_cast<size_t>(y) * m.frame->linesize[0],
                    frame + y * row, row);
    m.frame->pts = m.pts++;
    r = avcodec_send_frame(m.cc, m.frame);
    if (r < 0) return Impl::fail("encoding failed", r, error, error_size);
    return m.drain(error, error_size);
}

// Later steps still run after an error, but `ok` keeps the first message from being overwritten.
// With nothing open it returns true.
bool VideoWriter::close(char* error, size_t error_size) {
    Impl& m = *impl_;
    bool ok = true;
    if (m.y4m) {
        ok = std::fclose(m.y4m) == 0;
        m.y4m = nullptr;
        if (!ok) std::snprintf(error, error_size, "cannot write the video (disk full?)");
    } else if (m.cc && m.header_written) {
        // A null frame tells the encoder that no more input comes, and the drain below then
        // collects the packets it held back.
        int r = avcodec_send_frame(m.cc, nullptr);
        if (r < 0) ok = Impl::fail("encoding failed", r, error, error_size);
        if (ok) ok = m.drain(error, error_size);
        r = av_write_trailer(m.fc);
        if (ok && r < 0) ok = Impl::fail("cannot finish the Matroska file", r, error, error_size);
        // Closed here rather than in release() so that an error in the last flush is reported; the
        // pointer becomes null, and release() skips it.
        if (m.fc->pb) {
            r = avio_closep(&m.fc->pb);
            if (ok && r < 0) ok = Impl::fail("cannot close the video", r, error, error_size);
        }
    }
    m.release();
    return ok;
}

} // namespace skysim
