// The local scale of the image: one factor per 4 x 4-pixel cell that turns pixel distances into
// comparable angular distances. The collection area fills it from the plate; without equatorial
// coordinates every factor is 1.0, so the velocity limits apply unscaled.
#pragma once

#include <memory>

namespace stelor::detect {

struct ScaleGrid {
    int cells_x = 0;                  // W / 4
    int cells_y = 0;                  // H / 4
    std::unique_ptr<float[]> factors; // cells_x * cells_y, row by row
};

// Allocates the grid for a W x H image and sets every factor to 1.0. False when memory is short.
bool allocate_scale_grid(ScaleGrid& grid, int width, int height);

// Sets every factor to 1.0.
void fill_unit_scale(ScaleGrid& grid);

// The factor of the cell that holds (x, y): cell floor(y / 4) * (W / 4) + floor(x / 4), positions
// outside the grid taken at its nearest edge cell; 1.0 for an empty grid.
float scale_at(const ScaleGrid& grid, float x, float y);

} // namespace stelor::detect
