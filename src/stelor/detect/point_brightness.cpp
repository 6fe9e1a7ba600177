/*
 * Measures the brightness of a point as the sum of its pixels above the local background. A ring
 * of offsets, made for a star diameter, gives the background around a point; that value then
 * enters the pixel sum twice, as the amount subtracted from each pixel and as part of the limit
 * that decides which pixels belong to the point.
 */
#include "stelor/detect/point_brightness.h"

#include <algorithm>
#include <cmath>

#include "common/astro/astro_constants.h"

namespace stelor::detect {

BackgroundRing make_background_ring(float max_star_diameter_px) {
    BackgroundRing ring;
    const double radius = max_star_diameter_px / 2.0 + 2.0;
    for (int k = 0; k < max_ring_offsets; ++k) {
        const double a = k * 10.0 * astro::radians_per_degree;
        const int dx = static_cast<int>(std::floor(radius * std::cos(a) + 0.5));
        const int dy = static_cast<int>(std::floor(radius * std::sin(a) + 0.5));
        // Neighbouring angles can round to the same pixel, which would then count twice: a
        // diameter of 4 gives radius 4, and 10 and 20 degrees both give (4, 1).
        if (ring.count > 0 && ring.dx[ring.count - 1] == dx && ring.dy[ring.count - 1] == dy)
            continue;
        ring.dx[ring.count] = dx;
        ring.dy[ring.count] = dy;
        ++ring.count;
    }
    if (ring.count > 1 && ring.dx[ring.count - 1] == ring.dx[0] &&
        ring.dy[ring.count - 1] == ring.dy[0])
        --ring.count;
    return ring;
}

int point_background(const std::uint8_t* frame, int width, int height, const BackgroundRing& ring,
                     float x, float y, bool extrapolate) {
    const int px = static_cast<int>(std::floor(x));
    const int py = static_cast<int>(std::floor(y));
    int values[max_ring_offsets];
    int n = 0;
    for (int k = 0; k < ring.count; ++k) {
        const int qx = px + ring.dx[k], qy = py + ring.dy[k];
        if (qx < 0 || qx >= width || qy < 0 || qy >= height) continue;
        values[n++] = frame[qy * width + qx];
    }
    if (n == 0) return 0;
    std::sort(values, values + n);
    // Averages the middle half of the sorted values, so that a star on the ring has little effect:
    // 20 values use indices 5 to 15.
    const int first = n / 4, last = 3 * n / 4 < n ? 3 * n / 4 : n - 1;
    int sum = 0;
    for (int k = first; k <= last; ++k) sum += values[k];
    int mean = sum / (last - first + 1);
    // Scales the mean up for ring pixels outside the frame: 18 of 24 found and a mean of 40 give
    // 40 + 6 * 40 / 24 = 50.
    if (extrapolate && ring.count > 0) {
        mean += (ring.count - n) * mean / ring.count;
        if (mean > 255) mean = 255;
    }
    return mean;
}

float point_pixel_sum(const std::uint8_t* frame, int width, int height, float x, float y,
                      int background) {
    constexpr int side = 31;
    int px = static_cast<int>(std::floor(x));
    int py = static_cast<int>(std::floor(y));
    px = std::clamp(px, 0, width - 1);
    py = std::clamp(py, 0, height - 1);
    const int w = width < side ? width : side;
    const int h = height < side ? height : side;
    const int x0 = std::clamp(px - side / 2, 0, width - w);
    const int y0 = std::clamp(py - side / 2, 0, height - h);

    const int start_value = frame[py * width + px];
    // Halfway between start pixel and background, but at least 5 above the latter: 100 over 40
    // gives 70, 44 over 40 gives 45. The start pixel counts even below the limit.
    const int limit = std::max((start_value + background) / 2, background + 5);
    bool queued[side * side] = {};
    int stack[side * side];
    int top = 0;
    const int start = (py - y0) * side + (px - x0);
    queued[start] = true;
    stack[top++] = start;
    long sum = 0;
    auto push = [&](int i, int j) {
        if (i < 0 || i >= w || j < 0 || j >= h) return;
        const int k = j * side + i;
        if (queued[k] || frame[(y0 + j) * width + x0 + i] < limit) return;
        // Marked when pushed, so each pixel enters the stack at most once and side * side entries
        // are enough.
        queued[k] = true;
        stack[top++] = k;
    };
    while (top > 0) {
        const int k = stack[--top];
        const int i = k % side, j = k / side;
        sum += frame[(y0 + j) * width + x0 + i] - background;
        push(i - 1, j);
        push(i + 1, j);
        push(i, j - 1);
        push(i, j + 1);
    }
    return sum < 50 ? 50.0f : static_cast<float>(sum);
}

} // namespace stelor::detect
