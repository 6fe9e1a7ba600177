/*
 * Refines a position by flood-filling outward from its pixel and averaging the offsets of the
 * pixels reached, weighted by their ratio. The fill keeps its own stack in fixed local arrays, so
 * it neither recurses nor allocates.
 */
#include "stelor/detect/region_centroid.h"

namespace stelor::detect {

void region_centroid(const float* snr, int width, int height, float threshold, float& x, float& y) {
    constexpr int side = 2 * centroid_half_window + 1;
    constexpr int cells = side * side;
    const int cx = static_cast<int>(x);
    const int cy = static_cast<int>(y);
    const float floor_ratio = 0.5f * threshold;
    // The window's pixels that count: inside the image and above 0.5 T.
    const int left = cx - centroid_half_window < 0 ? 0 : cx - centroid_half_window;
    const int right = cx + centroid_half_window >= width ? width - 1 : cx + centroid_half_window;
    const int top = cy - centroid_half_window < 0 ? 0 : cy - centroid_half_window;
    const int bottom = cy + centroid_half_window >= height ? height - 1 : cy + centroid_half_window;
    // A start outside the image, such as cx = -1 with left = 0, has no pixel to fill from.
    if (cx < left || cx > right || cy < top || cy > bottom) return;

    // 4-connected fill from the centre over the counting pixels; a cell is marked when queued,
    // so each is taken once.
    bool queued[cells] = {};
    // Marking before pushing limits the stack to one entry per cell, 441 in all.
    int stack[cells];
    int depth = 0;
    double sum = 0.0, sum_dx = 0.0, sum_dy = 0.0;
    auto push = [&](int px, int py) {
        if (px < left || px > right || py < top || py > bottom) return;
        const int k = (py - cy + centroid_half_window) * side + (px - cx + centroid_half_window);
        // The negated comparison also turns away NaN, which would spoil the sums.
        if (queued[k] || !(snr[py * width + px] > floor_ratio)) return;
        queued[k] = true;
        stack[depth++] = k;
    };
    push(cx, cy);
    while (depth > 0) {
        const int k = stack[--depth];
        // Undoes the packing in push: cell 220 is column 10, row 10, hence offset (0, 0).
        const int i = k % side - centroid_half_window, j = k / side - centroid_half_window;
        const int px = cx + i, py = cy + j;
        const double v = snr[py * width + px];
        sum += v;
        sum_dx += v * i;
        sum_dy += v * j;
        push(px - 1, py);
        push(px + 1, py);
        push(px, py - 1);
        push(px, py + 1);
    }
    // When the start pixel itself fails the threshold nothing is summed, and dividing would give
    // NaN.
    if (sum <= 0.0) return;
    // Ratios 3 at offset 0 and 1 at offset 1 move x by 0.25.
    x += static_cast<float>(sum_dx / sum);
    y += static_cast<float>(sum_dy / sum);
}

} // namespace stelor::detect
