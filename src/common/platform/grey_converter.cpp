/*
 * Produces tightly packed grey rows by one of two routes. A picture with a plain 8-bit luma plane
 * and the wanted size is copied directly, through a lookup table when its range is limited.
 * Anything else goes through swscale, whose context is kept in the object between calls, so one
 * converter must not be used by two threads at once.
 */
#include "common/platform/grey_converter.h"

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

// True when plane 0 of the format holds 8-bit luma (or grey), one byte per pixel.
bool has_luma_plane(const AVPixFmtDescriptor& d) {
    if (d.flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL |
                   AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BE))
        return false;
    if (d.nb_components < 1) return false;
    const AVComponentDescriptor& y = d.comp[0];
    // A step of 1 rules out packed layouts such as YUYV, where luma bytes alternate with chroma.
    if (y.plane != 0 || y.step != 1 || y.offset != 0 || y.shift != 0 || y.depth != 8) return false;
    return d.nb_components == 1 || (d.flags & AV_PIX_FMT_FLAG_PLANAR);
}

bool is_full_range(const AVFrame& frame, const AVPixFmtDescriptor& d) {
    // Grey counts as full range whatever the frame's color_range says.
    if (d.nb_components <= 2 && !(d.flags & AV_PIX_FMT_FLAG_RGB)) return true; // grey formats
    if (frame.color_range == AVCOL_RANGE_JPEG) return true;
    switch (frame.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

} // namespace

GreyConverter::GreyConverter() {
    for (int y = 0; y < 256; ++y) {
        // Adding 219 / 2 rounds to nearest: 16 gives 0, 126 gives 28159 / 219 = 128, and 235 gives
        // 255.
        int v = ((y - 16) * 255 + 219 / 2) / 219;
        // Values below black come out negative and would wrap to bright grey in the cast to a
        // byte.
        if (y < 16) v = 0;
        if (v > 255) v = 255;
        expand_limited_[y] = static_cast<std::uint8_t>(v);
    }
}

GreyConverter::~GreyConverter() {
    sws_freeContext(scaler_);
}

bool GreyConverter::convert(const AVFrame& frame, std::uint8_t* out, int width, int height) {
    const auto* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    if (d == nullptr || frame.width <= 0 || frame.height <= 0 || frame.data[0] == nullptr)
        return false;
    const bool luma = has_luma_plane(*d);
    const bool full = is_full_range(frame, *d);

    if (luma && frame.width == width && frame.height == height) {
        for (int y = 0; y < height; ++y) {
            // Source rows advance by linesize, which may include padding, while output rows are
            // exactly width bytes apart.
            const std::uint8_t* src = frame.data[0] + static_cast<long>(y) * frame.linesize[0];
            std::uint8_t* dst = out + static_cast<long>(y) * width;
            if (full) {
                std::memcpy(dst, src, static_cast<std::size_t>(width));
            } else {
                for (int x = 0; x < width; ++x) dst[x] = expand_limited_[src[x]];
            }
        }
        return true;
    }

    // Scaling: the luma plane alone as grey when there is one, else the whole picture.
    const AVPixelFormat source = luma ? AV_PIX_FMT_GRAY8 : static_cast<AVPixelFormat>(frame.format);
    // Returns the old context when the arguments match; otherwise frees it and builds another, so
    // the result must replace scaler_ even when null.
    scaler_ = sws_getCachedContext(scaler_, frame.width, frame.height, source, width, height,
                                   AV_PIX_FMT_GRAY8, SWS_AREA, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) return false;
    if (!luma) {
        int* inv_table = nullptr;
        int* table = nullptr;
        int src_range = 0;
        int dst_range = 0;
        int brightness = 0;
        int contrast = 0;
        int saturation = 0;
        // The colour range is not among the arguments of sws_getCachedContext(), so it is compared
        // and set separately here.
        if (sws_getColorspaceDetails(scaler_, &inv_table, &src_range, &table, &dst_range,
                                     &brightness, &contrast, &saturation) >= 0 &&
            src_range != (full ? 1 : 0)) {
            sws_setColorspaceDetails(scaler_, inv_table, full ? 1 : 0, table, 1, brightness,
                                     contrast, saturation);
        }
    }
    std::uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
    int dst_stride[4] = {width, 0, 0, 0};
    const int lines =
        sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, dst, dst_stride);
    // On this failure out may already hold part of the picture.
    if (lines != height) return false;
    if (luma && !full) {
        const long n = static_cast<long>(width) * height;
        // Luma was scaled as plain grey, which keeps its limited range, so it is stretched in
        // place afterwards.
        for (long i = 0; i < n; ++i) out[i] = expand_limited_[out[i]];
    }
    return true;
}

} // namespace platform
