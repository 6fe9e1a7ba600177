// The 7 x 7 smoothing pattern of the flat field: which neighbours of a pixel pull its noise level
// up, and by which shift.
#pragma once

namespace image {

constexpr int smoothing_size = 7;

// Cell (r, c) holds 0 (not used), 1 (inner cell, within one step of the centre) or 2 (outer
// cell); the cell value is the shift of the pull. The used cells lie in rows first_row..last_row
// and columns first_column..last_column (0..6, both ends included).
struct SmoothingPattern {
    int cell[smoothing_size][smoothing_size] = {};
    int first_row = 3;
    int last_row = 3;
    int first_column = 3;
    int last_column = 3;
};

// True when the cell (r, c) lies in the favoured sector of a smoothing direction: 1 up, 2 up
// right, 3 right, 4 down right, 5 down, 6 down left, 7 left, 8 up left; 0 and any other value
// favour every cell.
bool in_favoured_sector(int direction, int r, int c);

// Builds the pattern from the base table (6 at the centre, falling off outwards): a cell is used
// when base + k >= 6, k being `smooth` in the favoured sector and smooth / 2 outside it. Then the
// first used row and, stepping down while the next row has a used cell, the last one; columns
// alike.
SmoothingPattern build_smoothing_pattern(int smooth, int direction);

} // namespace image
