/*
 * Rasterises diamonds as nested rings; all writes go through one bounds check, so a centre or size
 * that runs off the view just loses the outside pixels.
 */
#include "common/astro/draw_diamond.h"

namespace astro {
namespace {

void set_pixel(const core::GreyView& view, long x, long y, std::uint8_t value) {
    if (view.pixels == nullptr || x < 0 || y < 0 || x >= view.width || y >= view.height) return;
    view.row(static_cast<int>(y))[x] = value;
}

// Walks the four sides together, each from its own corner, so no pixel is written twice: radius 2
// sets the 4 corners at j = 0 and the 4 side midpoints at j = 1.
void draw_ring(const core::GreyView& view, long x, long y, long radius, std::uint8_t value) {
    for (long j = 0; j < radius; ++j) {
        set_pixel(view, x + j, y + radius - j, value);
        set_pixel(view, x + radius - j, y - j, value);
        set_pixel(view, x - j, y - radius + j, value);
        set_pixel(view, x - radius + j, y + j, value);
    }
}

} // namespace

void draw_diamond(const core::GreyView& view, int x, int y, int size, std::uint8_t value,
                  bool filled) {
    if (!filled) {
        draw_ring(view, x, y, static_cast<long>(size) - 1, value);
        return;
    }
    if (size < 1) return;
    set_pixel(view, x, y, value);
    for (long radius = 1; radius < size; ++radius) draw_ring(view, x, y, radius, value);
}

} // namespace astro
