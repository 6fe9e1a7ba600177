/*
 * Estimates the local sky level around a pixel from a ring of samples about six pixels away. The
 * ring offsets are computed once and shared by all calls; each call keeps the usable samples
 * sorted and averages the middle of them, so that a few bright stars or dark pixels on the ring
 * have little effect.
 */
#include "kalibron/measure/ring_background.h"

#include <cmath>

namespace kalibron::measure {
namespace {

// floor of 6 times a cosine or sine, with values within 1e-9 of a whole number taken as whole,
// so that the zeros of the functions give 0.
int ring_step(double v) {
    const double scaled = 6.0 * v;
    const double nearest = std::round(scaled);
    if (std::fabs(scaled - nearest) < 1.0e-9) return static_cast<int>(nearest);
    // Floor makes the ring slightly lopsided: the cosine of 80 degrees gives 1, that of 100
    // degrees gives -2.
    return static_cast<int>(std::floor(scaled));
}

RingOffsets make_ring_offsets() {
    RingOffsets r{};
    constexpr double step = 3.141592653589793 / 18.0;
    for (int k = 0; k < ring_points; ++k) {
        r.dx[k] = ring_step(std::cos(k * step));
        r.dy[k] = ring_step(std::sin(k * step));
    }
    return r;
}

} // namespace

const RingOffsets& ring_offsets() {
    static const RingOffsets offsets = make_ring_offsets();
    return offsets;
}

int ring_background(const core::GreyView& image, const core::GreyView& mask,
                    const PlateCircle& circle, int x, int y) {
    const RingOffsets& ring = ring_offsets();
    int values[ring_points];
    int n = 0;
    int previous_x = 0, previous_y = 0;
    for (int k = 0; k < ring_points; ++k) {
        const int px = x + ring.dx[k], py = y + ring.dy[k];
        // Rounding can put neighbouring steps on the same pixel, which must not be counted twice.
        const bool repeat = px == previous_x && py == previous_y;
        previous_x = px;
        previous_y = py;
        if (repeat || !image.contains(px, py) || !inside_plate_circle(circle, px, py)) continue;
        // A mask without pixels excludes nothing; otherwise it must cover the image, since only
        // the image's bounds are checked.
        if (mask.pixels != nullptr && mask.row(py)[px] == 0) continue;
        const int v = image.row(py)[px];
        // Insertion step: larger values move up one place, so values stays ascending.
        int i = n++;
        for (; i > 0 && values[i - 1] > v; --i) values[i] = values[i - 1];
        values[i] = v;
    }
    if (n == 0) return image.row(y)[x];
    // For n = 8 this averages indices 2 to 6, five values; for n = 1 it is index 0 alone.
    const int lo = n / 4, hi = 3 * n / 4;
    int sum = 0;
    for (int i = lo; i <= hi; ++i) sum += values[i];
    return sum / (hi - lo + 1);
}

} // namespace kalibron::measure
