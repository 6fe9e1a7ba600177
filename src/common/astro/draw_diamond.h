#pragma once

#include "common/core/grey_view.h"

#include <cstdint>

namespace astro {

// Draws a diamond (a circle in the city-block metric) centred at (x, y): the ring of radius
// size - 1, or when filled the centre and every ring of radius 1 to size - 1. The ring of radius
// i holds the 4i pixels at city-block distance i. Each pixel is set to value; pixels outside the
// view are skipped. A size of 1 draws nothing unless filled (then the centre only).
void draw_diamond(const core::GreyView& view, int x, int y, int size, std::uint8_t value,
                  bool filled);

} // namespace astro
