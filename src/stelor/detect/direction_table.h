// The eight directions of the elongation test: five offsets from -2 to +2 steps along a short
// line through the pixel, and the line's angle in degrees from the +x axis with y pointing up.
#pragma once

namespace stelor::detect {

constexpr int direction_count = 8;
constexpr int direction_steps = 5;

struct DirectionOffset {
    int dx;
    int dy;
};

struct Direction {
    DirectionOffset steps[direction_steps];
    float angle_deg; // 22, 67, 112 and 157 for the oblique ones, as the lines are drawn
};

inline constexpr Direction direction_table[direction_count] = {
    {{{0, 2}, {0, 1}, {0, 0}, {0, -1}, {0, -2}}, 90.0f},
    {{{1, 2}, {1, 1}, {0, 0}, {-1, -1}, {-1, -2}}, 112.0f},
    {{{2, 2}, {1, 1}, {0, 0}, {-1, -1}, {-2, -2}}, 135.0f},
    {{{2, 1}, {1, 1}, {0, 0}, {-1, -1}, {-2, -1}}, 157.0f},
    {{{2, 0}, {1, 0}, {0, 0}, {-1, 0}, {-2, 0}}, 0.0f},
    {{{2, -1}, {1, -1}, {0, 0}, {-1, 1}, {-2, 1}}, 22.0f},
    {{{2, -2}, {1, -1}, {0, 0}, {-1, 1}, {-2, 2}}, 45.0f},
    {{{1, -2}, {1, -1}, {0, 0}, {-1, 1}, {-1, 2}}, 67.0f},
};

} // namespace stelor::detect
