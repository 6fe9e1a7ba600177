/*
 * Encodes grey frames into an MP4 file with libavcodec and libavformat. encode_clip opens the
 * encoder, then the file, writes the header, and passes each picture through fill_frame, the
 * encoder and write_packets. After the last picture the encoder is drained and the trailer
 * written, an order the libraries require. One ClipContext holds the objects throughout, so an
 * early return at a failed step still releases them.
 */
#include "common/platform/clip_encoder.h"

#include <cstdio>
#include <cstring>

#include "common/core/message_report.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace platform {

namespace {

// The libraries' objects of one clip, released together.
struct ClipContext {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    // Owned by format and released with it, so the destructor does not free it separately.
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~ClipContext() {
        if (format != nullptr) {
            // avformat_free_context does not close the output file, so it is closed first. After a
            // successful encode_clip pb is already null and this is skipped.
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
        avcodec_free_context(&codec);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

// Returns false in every case, so a caller can report and leave in one statement.
bool fail(core::MessageSink& log, const char* path, const char* what, int code) {
    char reason[128] = "";
    av_strerror(code, reason, sizeof reason);
    core::report(log, "\nWARNING: Could not write clip '%s': %s (%s)!\n", path, what, reason);
    return false;
}

const AVCodec* clip_codec() {
    // Looked up by name, because a search by H.264 codec id could return a different encoder. The
    // result is null when the MPEG-4 encoder is missing too.
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    return x264 != nullptr ? x264 : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
}

// Sends the encoder's finished packets to the file.
bool write_packets(ClipContext& c, const char* path, core::MessageSink& log) {
    for (;;) {
        const int r = avcodec_receive_packet(c.codec, c.packet);
        // EAGAIN means the encoder wants another frame first, and EOF that it is fully drained.
        // Both end the loop as success.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return fail(log, path, "encoding failed", r);
        // The encoder counts in frame periods, but writing the header may have changed the
        // stream's time base. With 1/25 in the codec and 1/12800 in the stream, timestamp 3
        // becomes 1536; without this the clip would play at the wrong speed.
        av_packet_rescale_ts(c.packet, c.codec->time_base, c.stream->time_base);
        c.packet->stream_index = c.stream->index;
        const int w = av_interleaved_write_frame(c.format, c.packet);
        av_packet_unref(c.packet);
        if (w < 0) return fail(log, path, "writing failed", w);
    }
}

bool open_encoder(ClipContext& c, const AVCodec* codec, const ClipSettings& s, int width,
                  int height, const char* path, core::MessageSink& log) {
    c.codec = avcodec_alloc_context3(codec);
    c.frame = av_frame_alloc();
    c.packet = av_packet_alloc();
    c.stream = avformat_new_stream(c.format, nullptr);
    if (c.codec == nullptr || c.frame == nullptr || c.packet == nullptr || c.stream == nullptr)
        return fail(log, path, "out of memory", AVERROR(ENOMEM));
    c.codec->width = width;
    c.codec->height = height;
    c.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    c.codec->color_range = AVCOL_RANGE_JPEG; // grey levels 0..255 as they are
    // The time base is the inverse of the frame rate, so one tick is one frame: 30000/1001 frames
    // per second gives 1001/30000 s.
    c.codec->time_base = AVRational{s.rate_den, s.rate_num};
    c.codec->framerate = AVRational{s.rate_num, s.rate_den};
    c.codec->thread_count = 1; // one core: the frame loop keeps the others
    // Such containers keep the codec's headers once in the file header instead of in the stream.
    // The flag must be set before avcodec_open2 to have effect.
    if ((c.format->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        c.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int quality = s.quality < 0 ? 0 : (s.quality > 51 ? 51 : s.quality);
    AVDictionary* options = nullptr;
    if (codec->id == AV_CODEC_ID_H264) {
        char crf[16];
        std::snprintf(crf, sizeof crf, "%i", quality);
        // The dictionary copies the text, so the local buffer may go out of scope before the
        // encoder opens.
        av_dict_set(&options, quality == 0 ? "qp" : "crf", crf, 0);
        av_dict_set(&options, "preset", "veryfast", 0);
    } else {
        c.codec->flags |= AV_CODEC_FLAG_QSCALE;
        // Integer scaling of 0..51 onto quantisers 1..31: quality 23 gives 1 + 690 / 51 = 14, and
        // 51 gives 31. The factor converts to the library's lambda units.
        c.codec->global_quality = FF_QP2LAMBDA * (1 + quality * 30 / 51);
    }
    const int r = avcodec_open2(c.codec, codec, &options);
    // avcodec_open2 leaves the options it did not recognise in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&options);
    if (r < 0) return fail(log, path, "the encoder does not open", r);
    // Done after opening, because only then does the context hold the codec headers that the file
    // header needs.
    if (avcodec_parameters_from_context(c.stream->codecpar, c.codec) < 0)
        return fail(log, path, "the stream is not set up", AVERROR(EINVAL));
    c.stream->time_base = c.codec->time_base;
    c.stream->avg_frame_rate = c.codec->framerate;
    c.frame->format = AV_PIX_FMT_YUV420P;
    c.frame->width = width;
    c.frame->height = height;
    // The buffer is sized from the format, width and height, which must therefore be set before
    // this call.
    const int b = av_frame_get_buffer(c.frame, 0);
    if (b < 0) return fail(log, path, "no frame buffer", b);
    return true;
}

// One grey frame into the frame's planes: the luma as it is, the chroma neutral.
void fill_frame(AVFrame* frame, const std::uint8_t* grey, int stride) {
    // Copied row by row because linesize can be larger than the width for alignment, and the
    // source has its own stride.
    for (int y = 0; y < frame->height; ++y)
        std::memcpy(frame->data[0] + static_cast<long>(y) * frame->linesize[0],
                    grey + static_cast<long>(y) * stride, static_cast<std::size_t>(frame->width));
    // In 4:2:0 each chroma plane has half the luma's width and height, and 128 is the value
    // without colour.
    for (int plane = 1; plane <= 2; ++plane)
        for (int y = 0; y < (frame->height + 1) / 2; ++y)
            std::memset(frame->data[plane] + static_cast<long>(y) * frame->linesize[plane], 128,
                        static_cast<std::size_t>((frame->width + 1) / 2));
}

} // namespace

const char* clip_codec_name() {
    const AVCodec* codec = clip_codec();
    return codec != nullptr ? codec->name : "none";
}

bool encode_clip(const char* path, const ClipSettings& settings, const std::uint8_t* const* frames,
                 int count, int stride, core::MessageSink& log) {
    // Clearing the lowest bit makes the sizes even: 641 becomes 640, and 1 becomes 0, which the
    // check below refuses.
    const int width = settings.width & ~1;
    const int height = settings.height & ~1;
    if (width < 2 || height < 2 || count < 1 || frames == nullptr || settings.rate_num <= 0 ||
        settings.rate_den <= 0 || stride < width)
        return fail(log, path, "no frames", AVERROR(EINVAL));
    const AVCodec* codec = clip_codec();
    if (codec == nullptr) return fail(log, path, "no MP4 video encoder", AVERROR_ENCODER_NOT_FOUND);
    av_log_set_level(AV_LOG_QUIET); // failures are reported here, as the video input does
    ClipContext c;
    int r = avformat_alloc_output_context2(&c.format, nullptr, "mp4", path);
    if (r < 0 || c.format == nullptr) return fail(log, path, "no MP4 output", r);
    // The encoder is opened before the file is created, so a failure here leaves no new file
    // behind.
    if (!open_encoder(c, codec, settings, width, height, path, log)) return false;
    r = avio_open(&c.format->pb, path, AVIO_FLAG_WRITE);
    if (r < 0) return fail(log, path, "the file does not open", r);
    r = avformat_write_header(c.format, nullptr);
    if (r < 0) return fail(log, path, "the header is not written", r);
    for (int i = 0; i < count; ++i) {
        // The encoder may still hold a reference to the previous picture's buffer. This call then
        // gives the frame a new one, so that filling it does not alter a picture waiting to be
        // encoded.
        r = av_frame_make_writable(c.frame);
        if (r < 0) return fail(log, path, "the frame is not writable", r);
        fill_frame(c.frame, frames[i], stride);
        c.frame->pts = i;
        r = avcodec_send_frame(c.codec, c.frame);
        if (r < 0) return fail(log, path, "encoding failed", r);
        if (!write_packets(c, path, log)) return false;
    }
    // A null frame tells the encoder that the input has ended. It then releases the pictures it
    // held back, which would otherwise be missing from the end of the clip.
    r = avcodec_send_frame(c.codec, nullptr);
    if (r < 0) return fail(log, path, "encoding failed", r);
    if (!write_packets(c, path, log)) return false;
    r = av_write_trailer(c.format);
    if (r < 0) return fail(log, path, "the index is not written", r);
    // Closed here and not left to the destructor, so that an error in writing the last buffered
    // bytes is reported. The call also sets pb to null, which prevents a second close.
    r = avio_closep(&c.format->pb);
    if (r < 0) return fail(log, path, "the file does not close", r);
    return true;
}

} // namespace platform
