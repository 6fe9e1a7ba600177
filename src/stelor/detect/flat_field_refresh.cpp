/*
 * Turns the accumulator's noise levels into two images for a band of rows: whole levels in flat
 * and finer grey levels in noise_level. Smoothing pulls a pixel up towards louder neighbours, one
 * pattern cell after another, so the cell order affects the result. Neighbours are read from the
 * accumulator and never from the output images, so rows can be refreshed in any order. The
 * row-wise version and the pixel-wise one must apply the same arithmetic; a change to one belongs
 * in the other.
 */
#include "stelor/detect/flat_field_refresh.h"

namespace stelor::detect {

// With height 480, h is 240: counter 241 gives rows 476 to 478, counter 242 wraps and gives 478 to
// 480, and counter 243 starts again with 0 to 2. Setting the wrapped end to height also takes in
// the last row of an odd height.
RowRange flat_field_rows(int learning_counter, int height) {
    const int h = height / 2;
    if (h <= 0 || learning_counter <= h) return {0, 0};
    RowRange rows{2 * ((learning_counter - 3) % h), 2 * ((learning_counter - 2) % h)};
    if (rows.end < rows.first) rows.end = height;
    return rows;
}

namespace {

// The used cells of a pattern in the order they are applied (rows, then columns): the offset of
// the neighbour from the pixel and the shift.
struct SmoothingCells {
    int count = 0;
    int dy[image::smoothing_size * image::smoothing_size];
    int dx[image::smoothing_size * image::smoothing_size];
    int shift[image::smoothing_size * image::smoothing_size];
    int reach = 0; // the largest |dx| or |dy|
};

// Flattens the pattern once per refresh, so the pixel loops skip unused cells. Cell (3, 3) is the
// pixel itself, and the offsets are mirrored: a cell in row 1 reads the neighbour two rows below.
SmoothingCells used_cells(const image::SmoothingPattern& pattern) {
    SmoothingCells cells;
    for (int r = pattern.first_row; r <= pattern.last_row; ++r) {
        for (int c = pattern.first_column; c <= pattern.last_column; ++c) {
            const int s = pattern.cell[r][c];
            if (s == 0) continue;
            cells.dy[cells.count] = 3 - r;
            cells.dx[cells.count] = 3 - c;
            cells.shift[cells.count] = s;
            ++cells.count;
            const int ry = r > 3 ? r - 3 : 3 - r;
            const int rx = c > 3 ? c - 3 : 3 - c;
            if (ry > cells.reach) cells.reach = ry;
            if (rx > cells.reach) cells.reach = rx;
        }
    }
    return cells;
}

inline int smooth_pixel(const FlatFieldImages& im, const SmoothingCells& cells, int x, int y, int p,
                        bool initialising) {
    const int width = im.width;
    const int height = im.height;
    const std::uint32_t* accumulator = im.accumulator;
    const std::uint8_t* mask = im.mask;
    const int count = cells.count;
    // When the whole reach fits in the image, the bounds test for each neighbour can be skipped.
    const bool inside =
        x >= cells.reach && y >= cells.reach && x < width - cells.reach && y < height - cells.reach;
    bool flag = false;
    for (int k = 0; k < count; ++k) {
        const int ny = y + cells.dy[k];
        const int nx = x + cells.dx[k];
        if (!inside && (ny < 0 || ny >= height || nx < 0 || nx >= width)) continue;
        const int n = ny * width + nx;
        const int v = noise_level_byte(accumulator[n]);
        flag |= (mask[n] == 0) | (v < 2);
        const int s = cells.shift[k];
        // With p = 20, v = 40 and s = 2 the step is (20 + 2) >> 2 = 5, so p becomes 25 and the
        // next cell starts from there. A neighbour that is not louder leaves p alone.
        const int raised = p + ((v - p + s) >> s);
        p = p < v ? raised : p;
    }
    // 170 is the largest level whose raised value still fits a byte: 170 + 85 = 255. A level of 3
    // becomes 5 here and is then lifted to 10 by the final minimum.
    if (flag && !initialising) {
        if (p > 170) return 255;
        if (p < 3) return 10;
        p += (p + 1) >> 1;
    }
    return p < 10 ? 10 : p;
}

} // namespace

int smoothed_level(const FlatFieldImages& im, const image::SmoothingPattern& pattern, int x, int y,
                   int p, bool initialising) {
    return smooth_pixel(im, used_cells(pattern), x, y, p, initialising);
}

// The band is clipped to the image, so an empty or overhanging range does no harm.
void refresh_flat_field_reference(const FlatFieldImages& im, const image::SmoothingPattern& pattern,
                                  bool smoothing, bool initialising, RowRange rows) {
    const SmoothingCells cells = used_cells(pattern);
    const int end = rows.end < im.height ? rows.end : im.height;
    for (int y = rows.first < 0 ? 0 : rows.first; y < end; ++y) {
        for (int x = 0; x < im.width; ++x) {
            const int i = y * im.width + x;
            int p = noise_level_byte(im.accumulator[i]);
            float level = noise_level_grey(im.accumulator[i], im.floor_level);
            if (smoothing && im.mask[i] != 0) {
                p = smooth_pixel(im, cells, x, y, p, initialising);
                // The smoothed level can only raise the fine noise level, while flat takes it in
                // either case.
                if (static_cast<float>(p) > level) level = static_cast<float>(p);
            }
            im.flat[i] = static_cast<std::uint8_t>(p);
            im.noise_level[i] = level;
        }
    }
}

void refresh_flat_field(const FlatFieldImages& im, const image::SmoothingPattern& pattern,
                        bool smoothing, bool initialising, RowRange rows) {
    const int width = im.width;
    // The row buffers hold max_refresh_width pixels, so a wider frame must not reach them; without
    // smoothing there are no cells to run.
    if (!smoothing || width > max_refresh_width) {
        refresh_flat_field_reference(im, pattern, smoothing, initialising, rows);
        return;
    }
    const SmoothingCells cells = used_cells(pattern);
    const int end = rows.end < im.height ? rows.end : im.height;
    // Levels of the rows within reach of the refreshed ones, and per pixel the smoothed level
    // and its flag; every pixel runs through the cells in the pattern's order.
    std::uint8_t levels[image::smoothing_size][max_refresh_width];
    int p[max_refresh_width];
    std::uint8_t flag[max_refresh_width];
    for (int y = rows.first < 0 ? 0 : rows.first; y < end; ++y) {
        for (int dy = -cells.reach; dy <= cells.reach; ++dy) {
            const int ny = y + dy;
            // Rows outside the image stay unfilled in levels. The cell loop skips the same rows,
            // so they are not read.
            if (ny < 0 || ny >= im.height) continue;
            const std::uint32_t* a = im.accumulator + ny * width;
            for (int x = 0; x < width; ++x) levels[dy + 3][x] = noise_level_byte(a[x]);
        }
        const std::uint8_t* own = levels[3];
        for (int x = 0; x < width; ++x) {
            p[x] = own[x];
            flag[x] = 0;
        }
        // Swapping the loops keeps the result, because a pixel's level depends only on its own
        // running value and on levels that stay fixed meanwhile.
        for (int k = 0; k < cells.count; ++k) {
            const int ny = y + cells.dy[k];
            if (ny < 0 || ny >= im.height) continue;
            const int dx = cells.dx[k];
            const int shift = cells.shift[k];
            const std::uint8_t* v_row = levels[cells.dy[k] + 3] + dx;
            const std::uint8_t* m_row = im.mask + ny * width + dx;
            // These limits keep x + dx inside the row: at width 640, dx = -2 starts at x = 2 and
            // dx = 2 stops before 638.
            const int x0 = dx < 0 ? -dx : 0;
            const int x1 = dx > 0 ? width - dx : width;
            for (int x = x0; x < x1; ++x) {
                const int v = v_row[x];
                flag[x] |= static_cast<std::uint8_t>((m_row[x] == 0) | (v < 2));
                const int raised = p[x] + ((v - p[x] + shift) >> shift);
                p[x] = p[x] < v ? raised : p[x];
            }
        }
        const std::uint8_t* mask = im.mask + y * width;
        std::uint8_t* flat = im.flat + y * width;
        const std::uint32_t* a = im.accumulator + y * width;
        float* fine = im.noise_level + y * width;
        for (int x = 0; x < width; ++x) {
            int level = p[x];
            // Same steps as the end of smooth_pixel, with the minimum of 10 applied afterwards to
            // flagged and unflagged pixels alike.
            if (flag[x] && !initialising)
                level = level > 170 ? 255 : level < 3 ? 10 : level + ((level + 1) >> 1);
            if (level < 10) level = 10;
            // Pixels with mask 0 went through the cells too, so their smoothed value is discarded
            // here in favour of their own level.
            flat[x] = static_cast<std::uint8_t>(mask[x] != 0 ? level : own[x]);
            const float own_level = noise_level_grey(a[x], im.floor_level);
            fine[x] = mask[x] != 0 && static_cast<float>(level) > own_level
                          ? static_cast<float>(level)
                          : own_level;
        }
    }
}

} // namespace stelor::detect
