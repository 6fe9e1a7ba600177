// What one key does in the simple dialogs: the site list position, the reference instant, the
// plate circle and the star threshold. Pure: a key and a value in, the new value out.
#pragma once

#include "kalibron/tool_state.h"

namespace kalibron {

// Lowest and highest reference year the tool accepts.
inline constexpr int first_reference_year = 1990;
inline constexpr int last_reference_year = 2099;

// Site dialog: Down and Up one entry, Shift+Down ('2') and Shift+Up ('8') five, wrapping around
// the list of `count` entries. Returns true when the key was a move.
bool site_key(int key, int count, int& position);

// Date and time dialog: y/Y, m/M, d/D, h/H, i/I, s/S change one field by +1/-1, then the year is
// clamped to 1990..2099, the month wraps, the day wraps within the month's length (February 29 in
// years divisible by 4), hour, minute and second wrap; no carry between fields. Returns true when
// the key was one of these.
bool date_key(int key, Instant& instant);

// Plate-centre dialog: cursor keys move the centre by 1 px (Shift: 10 px), + and - change the
// radius by 1 (Shift: 10), not below 10. Returns true when the key was one of these.
bool plate_centre_key(int key, PlateCircle& circle);

// Star threshold dialog: + lowers the noise level by 1 (Shift: 10), not below 0; - raises it by
// 1 (Shift: 10), not above 254. Returns true when the key was one of these.
bool threshold_key(int key, int& noise_level);

} // namespace kalibron
