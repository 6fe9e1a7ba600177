// A view of an 8-bit grey image in memory: rows from the top, `stride` bytes from one row to the
// next. Display buffers, child windows and plain arrays all hand out this view, so that drawing and
// image code runs on plain memory.
#pragma once

#include <cstdint>

namespace core {

struct GreyView {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;

    std::uint8_t* row(int y) const { return pixels + static_cast<long>(y) * stride; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

} // namespace core
