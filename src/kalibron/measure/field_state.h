// The field of view that the catalog is laid out with: centre, tilt, diameter and limiting
// magnitude, and the modes of the field identification stage.
#pragma once

namespace kalibron::measure {

struct FieldState {
    double ra0_hours = 5.6;  // field centre, [0, 24)
    double dec0_deg = 0.0;   // [-90, 90]
    int tilt_deg = 0;        // 0..359
    double field_deg = 30.0; // diameter spanned by the plate circle
    double limit_mag = 5.5;  // faintest catalog stars shown, 2..8
    bool equatorial = false; // moves along right ascension and declination (else turned by tilt)
    bool grid = false;       // orientation grid shown
};

// The step of the key moves for a field diameter: 0.02 above 40 degrees, 0.01 above 20, 0.005
// above 10, 0.002 above 5, else 0.001. A move is one step of right ascension (hours) or 15 steps
// of declination (degrees); a zoom key changes the diameter by 50 steps.
inline double field_step(double field_deg) {
    if (field_deg > 40.0) return 0.02;
    if (field_deg > 20.0) return 0.01;
    if (field_deg > 10.0) return 0.005;
    if (field_deg > 5.0) return 0.002;
    return 0.001;
}

} // namespace kalibron::measure
