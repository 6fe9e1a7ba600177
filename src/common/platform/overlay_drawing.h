// The two overlay primitives: the diamond that marks a star and the line with an optional arrow
// that marks a meteor. Both write single bytes into a grey view and skip pixels outside it.
#pragma once

#include "common/core/grey_view.h"

#include <cstdint>

namespace platform {

// Draws a diamond (a circle in the city-block metric) centred at (x, y): the ring of radius
// size - 1, or when filled the centre and every ring of radius 1 to size - 1. The ring of radius
// i holds the 4i pixels at city-block distance i. Each pixel is set to value; pixels outside the
// view are skipped. A size of 1 draws nothing unless filled (then the centre only).
void draw_diamond(const core::GreyView& view, int x, int y, int size, std::uint8_t value,
                  bool filled);

// Draws a straight line from (x0, y0) towards (x1, y1): floor(length) + 1 pixels, or length
// pixels when the length is whole, stepping one unit along the line from the start and rounding
// each point to the nearest pixel; the end point itself is left out when the length is whole.
// With arrow, a five-pixel bar across the start and two five-pixel barbs running back from the
// end at 0.3 rad on either side of the line. Pixels are set to value, or with additive raised by
// value up to 255. Pixels outside the view are skipped; equal end points draw nothing.
void draw_line(std::uint8_t value, const core::GreyView& view, int x0, int y0, int x1, int y1,
               bool arrow, bool additive);

} // namespace platform
