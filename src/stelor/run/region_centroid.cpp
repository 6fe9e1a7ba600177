/*
 * Shifts x, y by the value-weighted mean offset of the connected patch around their pixel. A
 * square window of snr is copied first, with cells outside the image or not above half the
 * threshold set to 0; the fill then walks the non-zero cells and sums weights and offsets.
 */
#include "stelor/run/region_centroid.h"

namespace stelor::run {

void region_centroid(const float* snr, int width, int height, float threshold, float& x, float& y) {
    constexpr int side = 2 * centroid_half_window + 1;
    constexpr int cells = side * side;
    const int cx = static_cast<int>(x);
    const int cy = static_cast<int>(y);
    const float floor_ratio = 0.5f * threshold;

    float value[cells];
    for (int j = 0; j < side; ++j) {
        const int py = cy + j - centroid_half_window;
        for (int i = 0; i < side; ++i) {
            const int px = cx + i - centroid_half_window;
            float v = 0.0f;
            if (px >= 0 && px < width && py >= 0 && py < height) {
                const float r = snr[py * width + px];
                if (r > floor_ratio) v = r;
            }
            value[j * side + i] = v;
        }
    }

    // 4-connected fill from the centre; a cell is marked when it is queued, so each is taken once.
    bool queued[cells] = {};
    // One slot per cell suffices, because the queued flags admit no cell twice.
    int stack[cells];
    int top = 0;
    const int centre = centroid_half_window * side + centroid_half_window;
    double sum = 0.0, sum_dx = 0.0, sum_dy = 0.0;
    auto push = [&](int k) {
        if (value[k] > 0.0f && !queued[k]) {
            queued[k] = true;
            stack[top++] = k;
        }
    };
    push(centre);
    while (top > 0) {
        const int k = stack[--top];
        const float v = value[k];
        const int i = k % side, j = k / side;
        sum += v;
        sum_dx += static_cast<double>(v) * (i - centroid_half_window);
        sum_dy += static_cast<double>(v) * (j - centroid_half_window);
        // Without these edge tests k - 1 would wrap into the previous row's last cell.
        if (i > 0) push(k - 1);
        if (i < side - 1) push(k + 1);
        if (j > 0) push(k - side);
        if (j < side - 1) push(k + side);
    }
    // A centre cell of 0 starts no fill, so x and y stay unchanged and no division by 0 occurs.
    if (sum <= 0.0) return;
    // Weights 3 at offset 0 and 1 at offset 1 move x by 0.25.
    x += static_cast<float>(sum_dx / sum);
    y += static_cast<float>(sum_dy / sum);
}

} // namespace stelor::run
