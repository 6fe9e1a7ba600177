// The collection area of the camera's field: the area of the meteor layer above the observer
// that the unmasked pixels see, and the cell table the minute flux model works on. The field is
// mapped once, at the reference instant (0:00 UT of a date), into 4 x 4-pixel cells holding
// their sky position there, their zenith distance, their apparent-speed factor and their solid
// angle; a parallel table holds the distance factor 100/D100 that scales pixel speeds to
// comparable angular speeds (the detection's ScaleGrid).
#pragma once

#include <cstdint>
#include <memory>

#include "common/astro/mapping_state.h"
#include "common/astro/plate.h"

namespace stelor::flux {

inline constexpr double earth_radius_km = 6371.0;
// The square of the Earth's radius as the layer distance of the flux model takes it (one less
// than 6371^2).
inline constexpr double earth_radius_squared_km2 = 40589640.0;
// Height of the layer the total collection area is given for.
inline constexpr int reference_layer_km = 100;

// One 4 x 4-pixel cell at the reference instant.
struct CollectionCell {
    float ra_hours = 0.0f; // cell centre
    float sin_dec = 0.0f;
    float cos_dec = 1.0f;
    float zenith_rad = 0.0f;      // pi/2 when the centre is at or below the horizon
    float seconds_per_deg = 0.0f; // 8 frames over the angle of 8 pixels
    float solid_angle_sr = 0.0f;  // unmasked part; 0 below the horizon
};

struct CollectionGrid {
    int cells_x = 0; // W / 4
    int cells_y = 0; // H / 4
    std::unique_ptr<CollectionCell[]> cells;
    std::unique_ptr<float[]> distance_factor; // 100/D100 per cell, 1 below the horizon
    // The reference instant of the cell positions: 0:00 UT of this date, and the local sidereal
    // time there (hours).
    int reference_year = 2000;
    int reference_month = 1;
    int reference_day = 1;
    double reference_lst_hours = 0.0;
    double latitude_deg = 0.0;
    double longitude_deg = 0.0;
};

// Totals of the field, stored in the plate record as well.
struct CollectionTotals {
    double field_area_deg2 = 0.0;
    double collection_area_km2 = 0.0;           // on the 100-km layer
    double corrected_collection_area_km2 = 0.0; // each pixel's area weighted by 3^(-5 log10(D/100))
};

enum class CollectionStatus { ok, no_memory, below_horizon };

// What the model needs of the picture.
struct CollectionInput {
    int width = 384;  // W
    int height = 288; // H
    bool ntsc = false;
    const std::uint8_t* input_mask = nullptr; // W*H bytes, 0 masked; null: no mask
};

// Maps the field at 0:00 UT of the reference date (year, month, day) with the plate: every
// unmasked pixel adds its area on the 100-km layer A = Omega D^2 / cos z' (Omega from the
// angular sizes dx, dy of the pixel, D the range to the layer, z' the incidence angle there) and
// its solid angle dx dy to the totals; every cell gets its entry. A pixel of the unmasked field
// at or below the horizon gives below_horizon. The totals are written into the plate record too.
// Reference: the range to a spherical shell of radius R + h at zenith distance z is
// sqrt(R^2 cos^2 z + 2Rh + h^2) - R cos z (law of cosines in the triangle observer - Earth's
// centre - layer point); the incidence angle is z - asin(D sin z / (R + h)) (law of sines).
CollectionStatus start_collection_area(astro::Plate& plate, const astro::MappingState& mapping,
                                       int year, int month, int day, const CollectionInput& input,
                                       CollectionGrid& grid, CollectionTotals& totals);

// Range to a layer of height h_km at zenith distance z_rad with the Earth's radius squared r2:
// sqrt(r2 cos^2 z + 2 R h + h^2) - R cos z, km.
double layer_distance_km(double zenith_rad, double height_km, double r2);

// Local sidereal time (hours in [0, 24)) at the clock time hour:minute of the date: the
// reference's sidereal time plus the sidereal time elapsed since 0:00 UT of the reference date,
// days counted across midnights and months.
double lst_at(const CollectionGrid& grid, int year, int month, int day, int hour, int minute);

} // namespace stelor::flux
