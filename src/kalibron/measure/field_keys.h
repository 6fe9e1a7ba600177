// The keys of the field identification stage as changes of the field state.
#pragma once

#include "kalibron/measure/field_state.h"

namespace kalibron::measure {

enum class FieldKeyResult {
    ignored,       // not a key of the stage: nothing to redraw
    changed,       // the field moved, turned, zoomed or changed its limit: redraw
    grid_switched, // the grid flag changed: redraw the grid (or remove it), then as changed
    enter,         // try to end the stage
};

// Moves the field centre by (da hours, dd degrees): added as they are in equatorial mode, turned
// by the tilt t in local mode (h = da pi/12, l = dd pi/180; ra += (h cos t - l sin t) 12/pi,
// dec += (l cos t + h sin t) 180/pi).
void move_field(FieldState& field, double da_hours, double dd_deg);

// Applies one key: the cursor keys (and their Shift variants, the keypad digits, ten times as
// far) move the centre, b/f/B/F change the limiting magnitude within 2..8, r/l/R/L turn the
// tilt, e switches the move mode, g the grid, +/- (Shift: ten times) zoom within 3..180 degrees
// (ignored for the second image of drift mode), CTRL-O, CTRL-U and CTRL-X jump to Orion, Ursa
// Major and the southern cross. After every handled key the diameter is rounded to a multiple
// of 50 steps, the right ascension brought into [0, 24) and the declination into [-90, 90].
FieldKeyResult apply_field_key(FieldState& field, int key, bool second_drift_image);

} // namespace kalibron::measure
