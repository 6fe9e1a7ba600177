/*
 * Turns one key at a time into an edit of the caller's FieldState, keeping nothing between calls.
 * apply_field_key first offers the key to cursor_move; a hit gives step counts that move_field
 * adds to the centre, a miss goes on to the switch of the other keys. Step sizes are taken from
 * the diameter as it stood before the key. Handled changes end in normalise, which restores the
 * ranges, while ignored keys and Enter return before it and leave the state untouched.
 */
#include "kalibron/measure/field_keys.h"

#include "common/astro/astro_constants.h"
#include "common/platform/key_codes.h"

#include <algorithm>
#include <cmath>

namespace kalibron::measure {
namespace {

// The move of a cursor key in steps: right ascension and declination (15 s per step).
bool cursor_move(int key, int& ra_steps, int& dec_steps, int& factor) {
    factor = 1;
    switch (key) {
    case platform::key_left:
        ra_steps = -1, dec_steps = 0;
        return true;
    case platform::key_right:
        ra_steps = 1, dec_steps = 0;
        return true;
    case platform::key_up:
        ra_steps = 0, dec_steps = -1;
        return true;
    case platform::key_down:
        ra_steps = 0, dec_steps = 1;
        return true;
    case platform::key_home:
        ra_steps = -1, dec_steps = -1;
        return true;
    case platform::key_page_up:
        ra_steps = 1, dec_steps = -1;
        return true;
    case platform::key_end:
        ra_steps = -1, dec_steps = 1;
        return true;
    case platform::key_page_down:
        ra_steps = 1, dec_steps = 1;
        return true;
    default:
        break;
    }
    // Digits are tried only after the plain cursor codes have missed. A key that matches neither
    // also leaves factor at 10, so the outputs count only when the result is true.
    factor = 10;
    switch (key) {
    case '4':
        ra_steps = -1, dec_steps = 0;
        return true;
    case '6':
        ra_steps = 1, dec_steps = 0;
        return true;
    case '8':
        ra_steps = 0, dec_steps = -1;
        return true;
    case '2':
        ra_steps = 0, dec_steps = 1;
        return true;
    case '7':
        ra_steps = -1, dec_steps = -1;
        return true;
    case '9':
        ra_steps = 1, dec_steps = -1;
        return true;
    case '1':
        ra_steps = -1, dec_steps = 1;
        return true;
    case '3':
        ra_steps = 1, dec_steps = 1;
        return true;
    default:
        return false;
    }
}

// Leaves the move mode and the grid flag as they are; the values still pass through normalise
// afterwards.
void preset(FieldState& field, double ra, double dec, int tilt, double mag, double diameter) {
    field.ra0_hours = ra;
    field.dec0_deg = dec;
    field.tilt_deg = tilt;
    field.limit_mag = mag;
    field.field_deg = diameter;
}

void normalise(FieldState& field) {
    // One turn is enough because a key changes the tilt by at most 10: 355 + 10 = 365 becomes 5.
    if (field.tilt_deg < 0) field.tilt_deg += 360;
    if (field.tilt_deg > 359) field.tilt_deg -= 360;
    // The unit comes from the new diameter, so after a zoom it need not equal the unit the zoom
    // was made with.
    const double unit = 50.0 * field_step(field.field_deg);
    field.field_deg = std::floor(field.field_deg / unit + 0.5) * unit;
    if (field.ra0_hours < 0.0) field.ra0_hours += 24.0;
    // Must follow the negative case: a tiny negative value plus 24 can round to exactly 24.0,
    // which this line turns into 0.
    if (field.ra0_hours >= 24.0) field.ra0_hours -= 24.0;
    // The declination stops at the pole; the right ascension is not turned by 12 hours to carry on
    // beyond it.
    field.dec0_deg = std::clamp(field.dec0_deg, -90.0, 90.0);
}

} // namespace

void move_field(FieldState& field, double da_hours, double dd_deg) {
    if (field.equatorial) {
        field.ra0_hours += da_hours;
        field.dec0_deg += dd_deg;
        return;
    }
    // Both offsets become radians so that they can be mixed. With a tilt of 90, a move of 1 hour
    // leaves the right ascension alone and adds 15 degrees of declination.
    const double t = field.tilt_deg * astro::radians_per_degree;
    const double h = da_hours * astro::radians_per_hour, l = dd_deg * astro::radians_per_degree;
    field.ra0_hours += (h * std::cos(t) - l * std::sin(t)) * astro::hours_per_radian;
    field.dec0_deg += (l * std::cos(t) + h * std::sin(t)) * astro::degrees_per_radian;
}

FieldKeyResult apply_field_key(FieldState& field, int key, bool second_drift_image) {
    const double s = field_step(field.field_deg);
    FieldKeyResult result = FieldKeyResult::changed;
    int ra_steps = 0, dec_steps = 0, factor = 1;
    if (cursor_move(key, ra_steps, dec_steps, factor)) {
        // An hour is 15 degrees, so both directions step by the same angle in degrees. Digit 4
        // gives -10 s hours.
        move_field(field, factor * ra_steps * s, factor * dec_steps * 15.0 * s);
    } else {
        switch (key) {
        case 'b':
            field.limit_mag = std::max(2.0, field.limit_mag - 0.1);
            break;
        case 'f':
            field.limit_mag = std::min(8.0, field.limit_mag + 0.1);
            break;
        case 'B':
            field.limit_mag = std::max(2.0, field.limit_mag - 0.5);
            break;
        case 'F':
            field.limit_mag = std::min(8.0, field.limit_mag + 0.5);
            break;
        case 'r':
            field.tilt_deg -= 1;
            break;
        case 'l':
            field.tilt_deg += 1;
            break;
        case 'R':
            field.tilt_deg -= 10;
            break;
        case 'L':
            field.tilt_deg += 10;
            break;
        case 'e':
            field.equatorial = !field.equatorial;
            break;
        case 'g':
            field.grid = !field.grid;
            result = FieldKeyResult::grid_switched;
            break;
        case platform::key_plus:
        case platform::key_minus:
        case platform::key_shift_plus:
        case platform::key_shift_minus: {
            // Returns before the diameter is touched and before normalise could round it.
            if (second_drift_image) return FieldKeyResult::ignored;
            const double zoom =
                (key == platform::key_shift_plus || key == platform::key_shift_minus) ? 500.0 * s
                                                                                      : 50.0 * s;
            if (key == platform::key_plus || key == platform::key_shift_plus)
                field.field_deg = std::max(3.0, field.field_deg - zoom);
            else
                field.field_deg = std::min(180.0, field.field_deg + zoom);
            break;
        }
        case platform::key_ctrl_o:
            preset(field, 5.6, 0.0, 0, 5.5, 30.0);
            break;
        case platform::key_ctrl_u:
            preset(field, 12.5, 55.0, 0, 5.5, 40.0);
            break;
        case platform::key_ctrl_x:
            preset(field, 12.5, -60.0, 180, 6.0, 20.0);
            break;
        case platform::key_enter:
            return FieldKeyResult::enter;
        default:
            return FieldKeyResult::ignored;
        }
    }
    normalise(field);
    return result;
}

} // namespace kalibron::measure
