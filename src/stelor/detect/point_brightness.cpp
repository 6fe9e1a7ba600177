/*
 * Estimates the light of a point above its surroundings in an 8-bit frame. The ring of offsets is
 * built first and passed to both measurements: one samples the frame along it for a background
 * level, the other uses only its radius and sums the excess over a background the caller supplies.
 */
#include "stelor/detect/point_brightness.h"

#include <algorithm>
#include <cmath>

#include "common/astro/astro_constants.h"

namespace stelor::detect {

BackgroundRing make_background_ring(float max_star_diameter_px) {
    BackgroundRing ring;
    const double radius = max_star_diameter_px / 2.0 + 2.0;
    ring.radius_px = static_cast<float>(radius);
    for (int k = 0; k < max_ring_offsets; ++k) {
        const double a = k * 10.0 * astro::radians_per_degree;
        const int dx = static_cast<int>(std::floor(radius * std::cos(a) + 0.5));
        const int dy = static_cast<int>(std::floor(radius * std::sin(a) + 0.5));
        if (ring.count > 0 && ring.dx[ring.count - 1] == dx && ring.dy[ring.count - 1] == dy)
            continue;
        ring.dx[ring.count] = dx;
        ring.dy[ring.count] = dy;
        ++ring.count;
    }
    // Diameter 0 gives radius 2, where 350 degrees rounds to (2, 0) just as angle 0 does; counted
    // twice, that pixel would weigh double.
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
    // Leaving out the outer ranks keeps a star on the ring from lifting the mean; 36 samples use
    // ranks 9 to 27. row_background mixes its own version of this arithmetic with calls to this
    // function within one row, so the two must stay equal.
    const int first = n / 4, last = 3 * n / 4 < n ? 3 * n / 4 : n - 1;
    int sum = 0;
    for (int k = first; k <= last; ++k) sum += values[k];
    int mean = sum / (last - first + 1);
    if (extrapolate && ring.count > 0) {
        // With 18 of 36 offsets inside and a mean of 40, this gives 40 + 18 * 40 / 36 = 60.
        mean += (ring.count - n) * mean / ring.count;
        if (mean > 255) mean = 255;
    }
    return mean;
}

float point_pixel_sum(const std::uint8_t* frame, int width, int height, const BackgroundRing& ring,
                      float x, float y, int background) {
    const double r = ring.radius_px;
    const int x0 = std::max(0, static_cast<int>(std::ceil(x - r)));
    const int x1 = std::min(width - 1, static_cast<int>(std::floor(x + r)));
    const int y0 = std::max(0, static_cast<int>(std::ceil(y - r)));
    const int y1 = std::min(height - 1, static_cast<int>(std::floor(y + r)));
    long sum = 0;
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i)
            if ((i - x) * (i - x) + (j - y) * (j - y) <= r * r)
                sum += frame[j * width + i] - background;
    // Pixels darker than the background subtract, so the sum can be negative; a circle wholly
    // outside the image sums to 0 and also returns 50.
    return sum < 50 ? 50.0f : static_cast<float>(sum);
}

} // namespace stelor::detect
