// The plate record: the observing site, the plate model that maps image pixels to the sky, the
// photometric coefficients and the reference star table it was fitted to. One record is filled
// by the reference star reader and passed by reference to every routine that maps pixels to the
// sky. It holds the full star table, so it is large (about 3.2 MB): allocate it once.
#pragma once

#include <cstdint>

#include "common/core/civil_time.h"

namespace astro {

constexpr int max_reference_stars = 99999;
constexpr int max_plate_order = 3;
constexpr int max_plate_terms = 10;

// One reference star: catalog magnitude and colour, measured pixel sum (0: measured for position
// only), catalog position and measured image position.
struct ReferenceStar {
    float mag = 0.0f;
    float bv = 0.0f;
    std::int32_t sum = 0;
    float ra_hours = 0.0f;
    float dec_deg = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};

// 1-based matrix of the plate's polynomial coefficients: row j is term j, column 1 gives xi',
// column 2 gives eta'.
using PlateCoefficients = double[max_plate_terms + 1][3];

struct Plate {
    float longitude_deg = 0.0f; // site, east positive
    float latitude_deg = 0.0f;
    std::int32_t altitude_m = 0;
    std::int32_t site_code = 0;
    float sidereal_time_0h_hours = 0.0f;   // local sidereal time at 0h UT of the reference date
    core::CivilDate sidereal_time_0h_date; // the date of sidereal_time_0h_hours
    std::int32_t star_count = 0;
    std::int16_t order = 1;      // 1..3
    std::int16_t term_count = 3; // 3, 6 or 10
    float x0_px = 0.0f;          // reference pixel
    float y0_px = 0.0f;
    float alpha0_rad = -1.0f; // tangent point; (-1, 100) means not set
    float delta0_rad = 100.0f;
    float centre_alt_deg = 0.0f; // tangent point at the reference instant
    float centre_az_deg = 0.0f;
    double field_area_deg2 = 0.0;
    double collection_area_km2 = 0.0;
    double corrected_collection_area_km2 = 0.0;
    float nominal_limiting_mag = 0.0f;
    PlateCoefficients coefficients = {};
    float c[3] = {};                     // unit vector of the tangent point
    float e2[3] = {};                    // (sin d0 cos a0, sin d0 sin a0, -cos d0)
    float e1[3] = {};                    // (sin a0, -cos a0, 0)
    float photometric_slope = 0.0f;      // A of mag = A log10(sum) + B
    float photometric_zero_point = 0.0f; // B
    float colour_slope = 0.0f;           // C of the colour correction C (B-V) + D
    float colour_offset = 0.0f;          // D
    float faintest_mag = 0.0f;           // faintest reference star with a pixel sum
    ReferenceStar stars[max_reference_stars] = {};
    // Position error of each star, arcminutes (leave-one-out, or O-C above 300 stars).
    float position_error_arcmin[max_reference_stars] = {};
};

// Number of polynomial terms of a plate order: (order (order + 3) + 2) / 2.
constexpr int plate_term_count(int order) {
    return (order * (order + 3) + 2) / 2;
}

// Marks the tangent point as not set, so that the next fit takes it from the stars.
inline void clear_tangent_point(Plate& plate) {
    plate.alpha0_rad = -1.0f;
    plate.delta0_rad = 100.0f;
}

} // namespace astro
