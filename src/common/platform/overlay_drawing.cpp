/*
 * Draws diamonds and lines straight into the caller's grey view, clipping pixel by pixel so that
 * shapes may lie partly outside. Diamonds are built from rings of integer offsets. Lines advance
 * in floating-point unit steps, and a Pen rounds, clips and writes each point, either replacing
 * the grey value or adding to it.
 */
#include "common/platform/overlay_drawing.h"

#include <cmath>
#include <initializer_list>

namespace platform {
namespace {

void set_pixel(const core::GreyView& view, long x, long y, std::uint8_t value) {
    if (view.pixels == nullptr || x < 0 || y < 0 || x >= view.width || y >= view.height) return;
    view.row(static_cast<int>(y))[x] = value;
}

void draw_ring(const core::GreyView& view, long x, long y, long radius, std::uint8_t value) {
    // Each pass sets one pixel on each of the four sides, and each corner belongs to one side
    // only. Radius 2 gives the corners at j = 0 and the four diagonal neighbours at j = 1, 8
    // pixels in all. A radius of 0 or less draws nothing.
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

namespace {

// Bundles the target and write mode for one line; it holds the view by reference, so it must not
// outlive it.
struct Pen {
    const core::GreyView& view;
    std::uint8_t value;
    bool additive;

    // Plots the pixel nearest to (px, py), rounding with floor(v + 0.5).
    void plot(float px, float py) const {
        const float fx = std::floor(px + 0.5f);
        const float fy = std::floor(py + 0.5f);
        // Compared as floats before the cast, because converting a float outside the range of int
        // is undefined. The negated form also rejects NaN.
        if (!(fx >= 0.0f && fy >= 0.0f && fx < static_cast<float>(view.width) &&
              fy < static_cast<float>(view.height)))
            return;
        const int x = static_cast<int>(fx);
        const int y = static_cast<int>(fy);
        // A width above 2^24 can round up as a float, so the integer position is tested as well.
        if (!view.contains(x, y)) return;
        std::uint8_t& pixel = view.row(y)[x];
        if (additive) {
            // The sum is an int, so 200 + 100 is capped at 255 instead of wrapping to 44.
            const int sum = pixel + value;
            pixel = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
        } else {
            pixel = value;
        }
    }

    void five_pixels(float sx, float sy, float stepx, float stepy) const {
        for (int k = 0; k < 5; ++k) {
            plot(sx, sy);
            sx += stepx;
            sy += stepy;
        }
    }
};

} // namespace

void draw_line(std::uint8_t value, const core::GreyView& view, int x0, int y0, int x1, int y1,
               bool arrow, bool additive) {
    const float dx = static_cast<float>(static_cast<double>(x1) - x0);
    const float dy = static_cast<float>(static_cast<double>(y1) - y0);
    const float f = std::sqrt(dx * dx + dy * dy);
    if (!(f > 0.0f) || view.pixels == nullptr) return;
    const Pen pen{view, value, additive};
    const float ux = dx / f;
    const float uy = dy / f;
    float px = static_cast<float>(x0);
    float py = static_cast<float>(y0);
    // From (0, 0) to (3, 4) f is 5 and the step is (0.6, 0.8): i runs from 0 to 4 and the last
    // point, (2.4, 3.2), sets pixel (2, 3).
    for (long i = 0; static_cast<float>(i) < f; ++i) {
        pen.plot(px, py);
        px += ux;
        py += uy;
    }
    if (!arrow) return;
    // (-uy, ux) is at right angles to the line, so the bar starts two units to one side and ends
    // two units to the other. For a line to the right from (10, 10) it covers y 8 to 12.
    pen.five_pixels(static_cast<float>(x0) + 2.0f * uy, static_cast<float>(y0) - 2.0f * ux, -uy,
                    ux);
    for (const double theta : {3.141592653589793 - 0.3, 3.141592653589793 + 0.3}) {
        const auto c = static_cast<float>(std::cos(theta));
        const auto s = static_cast<float>(std::sin(theta));
        // Turns the unit vector by nearly half a circle, so the barb runs backwards: for (1, 0)
        // the two steps are about (-0.955, -0.296) and (-0.955, 0.296).
        pen.five_pixels(static_cast<float>(x1), static_cast<float>(y1), ux * c + uy * s,
                        uy * c - ux * s);
    }
}

} // namespace platform
