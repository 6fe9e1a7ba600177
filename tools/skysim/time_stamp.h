// The time stamp a video time inserter burns into the picture: fourteen digits YY MM DD hh mm ss
// f1 f2, each a 16 x 16 bitmap drawn in the middle of a dark 20 x 20 cell whose top-left corner
// is the digit position (working pixels). The fraction digits encode the seconds as
// s = 10*d11 + d12 + d13/5 + d14/50 - 0.02, the reading rule of the detection program.
#pragma once

#include <cstdint>

#include "stelor/time/digit_classifier.h"

namespace skysim {

// Rows of the ten 16 x 16 digit bitmaps (bit 15 the leftmost pixel): the video clock reader's own,
// so that the stamp reads as the program expects.
inline const std::uint16_t (&kDigitRows)[10][16] = stelor::time::digit_templates;

/// The fourteen digits for a UT date and a time of day in seconds [0, 86400).
void stamp_digits(int year, int month, int day, double seconds_of_day, int digits[14]);

/// Draws the digits into a grab-size frame (grey bytes, `grab_scale` 1 or 2); every bitmap pixel
/// covers grab_scale x grab_scale frame pixels. All cells are darkened before any digit is drawn,
/// so overlapping cells keep their digits. Cells outside the frame are clipped.
void draw_stamp(uint8_t* frame, int grab_width, int grab_height, int grab_scale, const int* x_px,
                const int* y_px, const int* digits, uint8_t level);

} // namespace skysim
