/*
 * Sharpens a grey image with a radial cosine kernel, positive at its centre and negative around
 * it. The kernel is built on each call, balanced to a sum of 1 so that flat areas keep their
 * level, then applied to the area both views share. Neighbours are read from raw while target is
 * being written, so the filter needs two separate pixel buffers.
 */
#include "kalibron/measure/high_pass.h"

#include "common/astro/astro_constants.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kalibron::measure {

void high_pass(const core::GreyView& raw, const core::GreyView& target, double size, double power,
               int invert) {
    const int w = std::min(raw.width, target.width), h = std::min(raw.height, target.height);
    const bool flip = invert == 255;
    if (power < 0.01) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t v = raw.row(y)[x];
                target.row(y)[x] = flip ? static_cast<std::uint8_t>(255 - v) : v;
            }
        return;
    }
    const int g = static_cast<int>(std::ceil(size));
    const int side = 2 * g + 1;
    std::vector<double> taps(static_cast<size_t>(side) * side, 0.0);
    double total = 0.0, positive = 0.0;
    for (int j = -g; j <= g; ++j)
        for (int i = -g; i <= g; ++i) {
            const double r = std::sqrt(double(i) * i + double(j) * j) / size;
            // The cosine crosses zero at r = 1/3 and is lowest at r = 2/3: size 3 gives +power at
            // the centre and -power two pixels away.
            const double tap = r <= 1.0 ? power * std::cos(1.5 * astro::pi * r) : 0.0;
            taps[static_cast<size_t>(j + g) * side + (i + g)] = tap;
            total += tap;
            if (tap > 0.0) positive += tap;
        }
    // With P = 5 and T = 2 the negative taps hold -3; the factor 4/5 brings the positive ones to 4
    // and the sum to 1.
    if (positive > 0.0)
        for (double& tap : taps)
            if (tap > 0.0) tap *= (positive - total + 1.0) / positive;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0.0, weight = 0.0;
            for (int j = -g; j <= g; ++j) {
                const int py = y + j;
                if (py < 0 || py >= h) continue;
                const std::uint8_t* row = raw.row(py);
                // Points at the row's middle tap, so that i can run from -g to g.
                const double* tap_row = &taps[static_cast<size_t>(j + g) * side + g];
                for (int i = -g; i <= g; ++i) {
                    const int px = x + i;
                    if (px < 0 || px >= w) continue;
                    sum += tap_row[i] * row[px];
                    weight += tap_row[i];
                }
            }
            std::uint8_t v = raw.row(y)[x];
            // At an edge the clipped kernel no longer sums to 1; dividing by the weight used keeps
            // flat areas level.
            if (weight != 0.0)
                v = static_cast<std::uint8_t>(
                    std::floor(std::clamp(sum / weight, 0.0, 255.0) + 0.5));
            target.row(y)[x] = flip ? static_cast<std::uint8_t>(255 - v) : v;
        }
}

} // namespace kalibron::measure
