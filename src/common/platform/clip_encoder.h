// Short grey video clips through FFmpeg's libraries: H.264 (libx264) in MP4 where the encoder is
// installed, else FFmpeg's own MPEG-4 Part 2 encoder in MP4.
#pragma once

#include <cstdint>

#include "common/core/message_sink.h"

namespace platform {

// How a clip is encoded.
struct ClipSettings {
    int width = 0;     // pixels, even (4:2:0 chroma needs even sizes; an odd last column or row is
    int height = 0;    // dropped)
    int rate_num = 25; // frames per second: rate_num / rate_den
    int rate_den = 1;
    // 0 lossless (H.264 at quantiser 0; MPEG-4 at its finest quantiser) .. 51 coarsest; H.264's
    // constant rate factor, mapped onto MPEG-4's quantiser 1..31 for the fallback.
    int quality = 23;
};

// The name of the encoder that `encode_clip` uses with this FFmpeg: "libx264" or "mpeg4".
const char* clip_codec_name();

// Encodes `count` grey frames (settings.width x settings.height bytes each, rows top first,
// `stride` bytes from row to row) as an MP4 file at `path` (the container is MP4 whatever the
// name's extension). The grey levels become the luma plane at full range, the chroma is neutral.
// False, with the reason reported through `log` and a partial file possibly left, when the
// encoder is missing or a write fails.
bool encode_clip(const char* path, const ClipSettings& settings, const std::uint8_t* const* frames,
                 int count, int stride, core::MessageSink& log);

} // namespace platform
