/*
 * Draws an enlarged view of the surroundings of (x, y), each output pixel a quarter of an image
 * pixel apart and interpolated bilinearly. Contrast is stretched about the local median, so the
 * sky keeps its level while stars and dark spots move away from it.
 */
#include "kalibron/measure/zoom.h"

#include <algorithm>
#include <cmath>

namespace kalibron::measure {

int median_level(const core::GreyView& image, int x, int y) {
    int histogram[256] = {};
    int n = 0;
    for (int py = y - 10; py <= y + 10; ++py)
        for (int px = x - 10; px <= x + 10; ++px)
            if (image.contains(px, py)) {
                ++histogram[image.row(py)[px]];
                ++n;
            }
    int cumulative = 0;
    for (int level = 0; level < 256; ++level) {
        cumulative += histogram[level];
        // For a full 21 x 21 square n / 2 is 220. With no pixel inside the image it is 0, so level
        // 0 is returned at once.
        if (cumulative >= n / 2) return level;
    }
    return 255;
}

double bilinear_sample(const core::GreyView& image, double xs, double ys) {
    const int x0 = static_cast<int>(std::floor(xs)), y0 = static_cast<int>(std::floor(ys));
    const double fx = xs - x0, fy = ys - y0;
    // On the last column or row the neighbour would lie outside; it is clamped, and its weight is
    // 0 there. Callers must keep xs and ys within the image.
    const int x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
    const std::uint8_t* r0 = image.row(y0);
    const std::uint8_t* r1 = image.row(y1);
    return (1 - fx) * (1 - fy) * r0[x0] + fx * (1 - fy) * r0[x1] + (1 - fx) * fy * r1[x0] +
           fx * fy * r1[x1];
}

void draw_zoom(const core::GreyView& image, float x, float y, int invert, bool crosshair,
               double& contrast, const core::GreyView& zoom) {
    // Written back to the caller: 1.05 becomes exactly 1, which also saves the median, as m
    // cancels out at that contrast.
    if (std::fabs(contrast - 1.0) < 0.1) contrast = 1.0;
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    const double m = contrast == 1.0 ? 0.0 : median_level(image, cx, cy);
    const int size = std::min({zoom_size_px, zoom.width, zoom.height});
    for (int i = 0; i < size; ++i) {
        std::uint8_t* out = zoom.row(i);
        for (int j = 0; j < size; ++j) {
            // Index 40 falls exactly on (x, y), where the crosshair is centred.
            const double xs = x - 10.0 + j / 4.0, ys = y - 10.0 + i / 4.0;
            if (!(xs >= 0.0 && xs <= image.width - 1 && ys >= 0.0 && ys <= image.height - 1)) {
                out[j] = 0;
                continue;
            }
            // With m = 50 and contrast 2 a sample of 60 becomes 70.
            const double v = m + contrast * (bilinear_sample(image, xs, ys) - m);
            out[j] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    }
    if (!crosshair || size < zoom_size_px) return;
    const auto mark = static_cast<std::uint8_t>(255 - invert);
    for (int k = 0; k < zoom_size_px; ++k) {
        // The gap from 35 to 45 keeps the star itself uncovered.
        if (k < 35 || k > 45) {
            zoom.row(40)[k] = mark;
            zoom.row(k)[40] = mark;
        }
    }
}

} // namespace kalibron::measure
