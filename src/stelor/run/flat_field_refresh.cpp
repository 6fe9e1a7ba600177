/*
 * Rewrites a band of flat field rows from the level table, indexed by each pixel's accumulator.
 * flat_field_rows picks the band for a learning counter, and refresh_flat_field fills it, passing
 * pixels with a nonzero mask through smoothed_level when smoothing is on.
 */
#include "stelor/run/flat_field_refresh.h"

namespace stelor::run {

RowRange flat_field_rows(int learning_counter, int height) {
    const int h = height / 2;
    if (h <= 0 || learning_counter <= h) return {0, 0};
    // With height 480 (h = 240), counter 241 gives rows 476 to 478; counter 242 gives 478 and a
    // wrapped 0, which becomes 480; counter 243 starts again at 0. Ending at height also takes in
    // the last row of an odd height.
    RowRange rows{2 * ((learning_counter - 3) % h), 2 * ((learning_counter - 2) % h)};
    if (rows.end < rows.first) rows.end = height;
    return rows;
}

int smoothed_level(const FlatFieldImages& im, const NoiseTables& tables,
                   const image::SmoothingPattern& pattern, int x, int y, int p, bool initialising) {
    bool flag = false;
    for (int r = pattern.first_row; r <= pattern.last_row; ++r) {
        for (int c = pattern.first_column; c <= pattern.last_column; ++c) {
            const int s = pattern.cell[r][c];
            if (s == 0) continue;
            // Cell [3][3] of the pattern falls on the pixel itself.
            const int ny = y - r + 3;
            const int nx = x - c + 3;
            if (ny < 0 || ny >= im.height || nx < 0 || nx >= im.width) continue;
            const int n = ny * im.width + nx;
            const int v = tables.level[im.accumulator[n]];
            if (!flag && (im.mask[n] == 0 || v < 2)) flag = true;
            // Only brighter neighbours count, so p never falls here. With s = 2, p = 100 and v =
            // 110 it rises by 12 >> 2 = 3.
            if (p < v) p += (v - p + s) >> s;
        }
    }
    if (flag && !initialising) {
        // Keeps the result within a byte: the largest p that goes on, 170, becomes 170 + 85 = 255.
        if (p > 170) return 255;
        if (p < 3) return 10;
        p += (p + 1) >> 1;
    }
    return p < 10 ? 10 : p;
}

void refresh_flat_field(const FlatFieldImages& im, const NoiseTables& tables,
                        const image::SmoothingPattern& pattern, bool smoothing, bool initialising,
                        RowRange rows) {
    for (int y = rows.first; y < rows.end && y < im.height; ++y) {
        for (int x = 0; x < im.width; ++x) {
            const int i = y * im.width + x;
            int p = tables.level[im.accumulator[i]];
            if (smoothing && im.mask[i] != 0)
                p = smoothed_level(im, tables, pattern, x, y, p, initialising);
            im.flat[i] = static_cast<std::uint8_t>(p);
        }
    }
}

} // namespace stelor::run
