// The sporadic background as six sources fixed to the Sun's direction: the apex, helion,
// anthelion and toroidal sources, each with its velocity and weight.
#pragma once

namespace stelor::flux {

inline constexpr int sporadic_source_count = 6;

struct SporadicSource {
    const char* code;
    const char* name;
    double sun_offset_deg; // ecliptic longitude minus the Sun's
    double latitude_deg;   // ecliptic latitude
    int velocity_km_s;
    double population_index;
    double weight;
};

// The table in its fixed order ($NA, $SA, $HE, $AN, $NT, $ST). The anthelion source carries the
// weight 0 and the helion 0.5 as the station's flux reduction has always weighted them.
extern const SporadicSource sporadic_sources[sporadic_source_count];

// Sum of the weights (1.9).
double sporadic_weight_sum();

// A source placed on the sky for the night.
struct PlacedSource {
    double ra_rad = 0.0;
    double dec_rad = 0.0;
};

// Places the sources for the night: ecliptic longitude = the Sun's longitude sun_longitude_deg
// plus the source's offset, with its ecliptic latitude, turned into right ascension and
// declination with the mean obliquity of the date (t: Julian centuries since J2000.0).
// Reference: Meeus, Astronomical Algorithms, 2nd ed., eqs. 13.3, 13.4 and 22.3.
void place_sporadic_sources(double sun_longitude_deg, double t,
                            PlacedSource (&placed)[sporadic_source_count]);

} // namespace stelor::flux
