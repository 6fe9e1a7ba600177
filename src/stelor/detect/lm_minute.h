// The arithmetic of the minute step of the star monitoring: which minute a step covers, when the
// minute has advanced, and the effective collection area of a minute.
#pragma once

namespace stelor::detect {

struct ClockMinute {
    int hour = 0;
    int minute = 0;
};

// The minute before hour:minute: minute - 1, with 59 of the previous hour below 0 and hour 23
// below hour 0.
ClockMinute previous_minute(int hour, int minute);

// The minute after hour:minute: 60 minutes become the next hour, 24 hours become 0.
ClockMinute next_minute(int hour, int minute);

// True when the clock's minute has advanced past `last`: it differs from it, is not last - 1 (a
// clock set back a little), and is not 59 while the last is 0.
bool minute_advanced(int minute, int last);

// Teff in minutes rounded to a thousandth: floor(Teff * 1000 / 60 + 0.5) / 1000.
float rounded_teff_min(float teff_s);

// The limiting magnitude rounded to a hundredth: floor(LM * 100 + 0.5) / 100.
float rounded_lm(float lm);

// Population index of the sporadic meteors, which scales collection areas to magnitude 6.5.
inline constexpr double sporadic_population_index = 3.0;

// Effective collection area of a minute, km^2 h at the limiting magnitude 6.5:
// (Teff' / 60) * A / 3.0^(6.5 - LM') with the rounded values, and 0 without an estimate
// (LM <= 0): a minute without identified stars has no known sky to scale the area by.
// area_km2 is the corrected total collection area of the field.
double minute_collection_area(float teff_s, float lm, double area_km2);

} // namespace stelor::detect
