/*
 * Estimates the usable image circle from the edge of the masked area. Border pixels are collected
 * in row order, every pair is compared, and the farthest pair is taken as a diameter. The time
 * therefore grows with the square of the number of border pixels.
 */
#include "kalibron/measure/plate_circle_from_mask.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace kalibron::measure {
namespace {

bool is_border(const core::GreyView& mask, int x, int y) {
    if (mask.row(y)[x] != 0) return false;
    static constexpr int dx[4] = {-1, 1, 0, 0};
    static constexpr int dy[4] = {0, 0, -1, 1};
    // Neighbours outside the image do not count, so a masked pixel at the picture's edge is no
    // border on that account alone.
    for (int k = 0; k < 4; ++k) {
        const int px = x + dx[k], py = y + dy[k];
        if (mask.contains(px, py) && mask.row(py)[px] == 255) return true;
    }
    return false;
}

PlateCircle make_circle(float x, float y, float radius) {
    return {x, y, radius, radius * radius};
}

} // namespace

PlateCircle plate_circle_from_mask(const core::GreyView& mask) {
    const int w = mask.width, h = mask.height;
    std::vector<int> xs, ys;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (is_border(mask, x, y)) {
                xs.push_back(x);
                ys.push_back(y);
            }
    const int n = static_cast<int>(xs.size());
    int best = 0, a_best = -1, b_best = -1;
    for (int a = 0; a < n; ++a)
        for (int b = n - 1; b > a; --b) {
            const int d = std::abs(xs[a] - xs[b]) + std::abs(ys[a] - ys[b]);
            // The strict test keeps the first of equal pairs and never accepts distance 0, so a
            // single border point leaves a_best at -1. City-block distance favours diagonals:
            // offsets (7, 7) give 14 and beat (10, 0) with 10.
            if (d > best) {
                best = d;
                a_best = a;
                b_best = b;
            }
        }
    if (a_best < 0)
        return make_circle(static_cast<float>(w / 2), static_cast<float>(h / 2),
                           static_cast<float>(std::sqrt(double(w) * w + double(h) * h) / 2.0));
    const int x1 = xs[a_best], y1 = ys[a_best], x2 = xs[b_best], y2 = ys[b_best];
    const double dx = x1 - x2, dy = y1 - y2;
    // Points (2, 0) and (5, 4) give centre (3, 2) and radius 2.5.
    return make_circle(static_cast<float>((x1 + x2) / 2), static_cast<float>((y1 + y2) / 2),
                       static_cast<float>(std::sqrt(dx * dx + dy * dy) / 2.0));
}

} // namespace kalibron::measure
