// Turns a decoded picture of any size and pixel format into 8-bit grey of the grab size: the
// luma of the picture, scaled with swscale when the sizes differ. Grey runs from 0 (black) to
// 255 (white): limited-range video (luma 16..235) is stretched onto the full range, full-range
// sources (grey, JPEG-range YUV) pass unchanged. Only a change of the source format rebuilds the
// scaler; a steady stream allocates nothing.
#pragma once

#include <cstdint>

struct AVFrame;
struct SwsContext;

namespace platform {

class GreyConverter {
  public:
    GreyConverter();
    ~GreyConverter();
    GreyConverter(const GreyConverter&) = delete;
    GreyConverter& operator=(const GreyConverter&) = delete;

    // Writes the picture as width x height grey bytes (rows one after another, top row first)
    // into out. False when the picture's format cannot be converted.
    bool convert(const AVFrame& frame, std::uint8_t* out, int width, int height);

  private:
    SwsContext* scaler_ = nullptr;
    std::uint8_t expand_limited_[256];
};

} // namespace platform
