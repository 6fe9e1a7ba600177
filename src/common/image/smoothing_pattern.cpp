/*
 * Turns a smoothing strength and a direction into a grid of shifts and the bounds of its used
 * cells. Each cell's base weight plus the strength is tested against 6, with the strength halved
 * outside the favoured sector. The finished grid is then scanned by rows and by columns for the
 * bounds.
 */
#include "common/image/smoothing_pattern.h"

namespace image {

namespace {

constexpr int base_table[smoothing_size][smoothing_size] = {
    {0, 0, 0, 1, 0, 0, 0}, {0, 1, 2, 3, 2, 1, 0}, {0, 2, 4, 5, 4, 2, 0}, {1, 3, 5, 6, 5, 3, 1},
    {0, 2, 4, 5, 4, 2, 0}, {0, 1, 2, 3, 2, 1, 0}, {0, 0, 0, 1, 0, 0, 0},
};

bool row_used(const SmoothingPattern& p, int r) {
    for (int c = 0; c < smoothing_size; ++c)
        if (p.cell[r][c] != 0) return true;
    return false;
}

bool column_used(const SmoothingPattern& p, int c) {
    for (int r = 0; r < smoothing_size; ++r)
        if (p.cell[r][c] != 0) return true;
    return false;
}

} // namespace

// Odd directions are triangles between the two diagonals, even ones are quadrants. The borders are
// included, so the centre (3, 3) lies in every sector.
bool in_favoured_sector(int direction, int r, int c) {
    switch (direction) {
    case 1:
        return r <= c && r + c <= 6;
    case 2:
        return r <= 3 && c >= 3;
    case 3:
        return r <= c && r + c >= 6;
    case 4:
        return r >= 3 && c >= 3;
    case 5:
        return r >= c && r + c >= 6;
    case 6:
        return r >= 3 && c <= 3;
    case 7:
        return r >= c && r + c <= 6;
    case 8:
        return r <= 3 && c <= 3;
    default:
        return true;
    }
}

SmoothingPattern build_smoothing_pattern(int smooth, int direction) {
    SmoothingPattern p;
    for (int r = 0; r < smoothing_size; ++r) {
        for (int c = 0; c < smoothing_size; ++c) {
            int k = smooth;
            // For smooth 3 and direction 1, cell (1, 3) reaches 3 + 3 = 6 and is used; its mirror
            // (5, 3) gets 3 + 1 = 4 and is not.
            if (!in_favoured_sector(direction, r, c)) k /= 2;
            if (base_table[r][c] + k >= 6) {
                bool inner = (r - 3 <= 1 && 3 - r <= 1) && (c - 3 <= 1 && 3 - c <= 1);
                p.cell[r][c] = inner ? 1 : 2;
            }
        }
    }
    int first = 0;
    while (first < smoothing_size && !row_used(p, first)) ++first;
    if (first == smoothing_size) return p; // nothing used: keep the centre bounds
    int last = first;
    while (last + 1 < smoothing_size && row_used(p, last + 1)) ++last;
    p.first_row = first;
    p.last_row = last;
    first = 0;
    while (first < smoothing_size && !column_used(p, first)) ++first;
    last = first;
    while (last + 1 < smoothing_size && column_used(p, last + 1)) ++last;
    p.first_column = first;
    p.last_column = last;
    return p;
}

} // namespace image
