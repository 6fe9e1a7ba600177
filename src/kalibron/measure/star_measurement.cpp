/*
 * Measures one star by a flood fill from the given pixel over a local copy of its surroundings,
 * adding up each pixel's excess over the ring background. The copy lets the fill mark visited
 * pixels while the raw image stays unchanged. A start outside the image or too faint returns the
 * zero result.
 */
#include "kalibron/measure/star_measurement.h"

#include "kalibron/measure/ring_background.h"

#include <algorithm>

namespace kalibron::measure {

StarMeasurement measure_star(const core::GreyView& raw, const PlateCircle& circle, int x, int y) {
    StarMeasurement m;
    if (!raw.contains(x, y)) return m;
    const core::GreyView no_mask{};
    const int b = ring_background(raw, no_mask, circle, x, y);
    const int p = raw.row(y)[x];
    if (p < b + 4) return m;
    constexpr int half = measure_window_px / 2;
    // Near an edge the window shifts but the start does not: x = 3 gives wx = 10 and si = 3. The
    // inner max keeps the clamp bounds in order for an image narrower than the window.
    const int wx = std::clamp(x, half, std::max(half, raw.width - 1 - half));
    const int wy = std::clamp(y, half, std::max(half, raw.height - 1 - half));
    int window[measure_window_px][measure_window_px];
    for (int j = 0; j < measure_window_px; ++j)
        for (int i = 0; i < measure_window_px; ++i) {
            const int px = wx - half + i, py = wy - half + j;
            window[j][i] = raw.contains(px, py) ? raw.row(py)[px] : 0;
        }
    // Halfway between background and peak: p = 100 and b = 40 give 70. As p is at least b + 4, t
    // is at least b + 2, so each neighbour taken adds a positive amount and the visited mark -1
    // never passes.
    const int t = (p + b) / 2;
    struct Cell {
        int i, j, v;
    };
    Cell stack[measure_window_px * measure_window_px];
    int top = 0;
    const int si = x - (wx - half), sj = y - (wy - half);
    stack[top++] = {si, sj, window[sj][si]};
    window[sj][si] = -1;
    long sum = 0;
    int n = 0;
    static constexpr int di[4] = {-1, 1, 0, 0}; // left, right, up, down
    static constexpr int dj[4] = {0, 0, -1, 1};
    while (top > 0) {
        const Cell c = stack[--top];
        sum += c.v - b;
        ++n;
        for (int k = 0; k < 4; ++k) {
            const int i = c.i + di[k], j = c.j + dj[k];
            if (i < 0 || j < 0 || i >= measure_window_px || j >= measure_window_px) continue;
            if (window[j][i] < t) continue;
            stack[top++] = {i, j, window[j][i]};
            window[j][i] = -1;
        }
    }
    m.pixel_count = n;
    // Reachable: 441 pixels of 255 over a background of 0 sum to 112455.
    if (sum > max_pixel_sum) {
        m.pixel_sum = max_pixel_sum;
        m.saturated = true;
    } else {
        m.pixel_sum = static_cast<std::int32_t>(sum);
    }
    return m;
}

} // namespace kalibron::measure
