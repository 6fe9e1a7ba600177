/*
 * Keeps a coarse table of scale factors, one per whole 4 x 4 block of pixels, and looks one up by
 * pixel position; a grid without cells is valid and reads as 1.0 everywhere.
 */
#include "stelor/detect/scale_grid.h"

#include <new>

namespace stelor::detect {

bool allocate_scale_grid(ScaleGrid& grid, int width, int height) {
    grid.cells_x = width > 0 ? width / 4 : 0;
    grid.cells_y = height > 0 ? height / 4 : 0;
    const int n = grid.cells_x * grid.cells_y;
    grid.factors.reset(n > 0 ? new (std::nothrow) float[n] : nullptr);
    if (n > 0 && !grid.factors) {
        grid.cells_x = grid.cells_y = 0;
        return false;
    }
    fill_unit_scale(grid);
    return true;
}

void fill_unit_scale(ScaleGrid& grid) {
    if (!grid.factors) return;
    const int n = grid.cells_x * grid.cells_y;
    for (int i = 0; i < n; ++i) grid.factors[i] = 1.0f;
}

float scale_at(const ScaleGrid& grid, float x, float y) {
    if (!grid.factors || grid.cells_x <= 0 || grid.cells_y <= 0) return 1.0f;
    int cx = x >= 0.0f ? static_cast<int>(x) / 4 : 0;
    int cy = y >= 0.0f ? static_cast<int>(y) / 4 : 0;
    // The division drops a partial block at the edge: width 10 gives 2 cells, so x = 9 yields cell
    // 2 and is clamped to 1.
    if (cx >= grid.cells_x) cx = grid.cells_x - 1;
    if (cy >= grid.cells_y) cy = grid.cells_y - 1;
    return grid.factors[cy * grid.cells_x + cx];
}

} // namespace stelor::detect
