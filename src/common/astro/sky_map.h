// The sky map: the sky position of every pixel of the frame, computed once from the plate model,
// and the compass search that finds the pixel nearest to a sky position (it stands in for an
// inverse of the plate model).
#pragma once

#include <functional>
#include <vector>

namespace astro {

struct SkyPosition {
    double ra_hours = 0; // [0, 24)
    double dec_deg = 0;  // [-90, 90]
};

// The sky position of the pixel (column, row), rows from the top; the caller binds the plate
// model, the operation mode and the time.
using PixelToSky = std::function<SkyPosition(int column, int row)>;

// When the map was built: hour, minute, whole second (rounded to nearest) and decimal hours.
struct MapInstant {
    int hour = 0;
    int minute = 0;
    int second = 0;
    double hours = 0;
};

struct SkyMap {
    int width = 0;
    int height = 0;
    // width x height each, row after row: sin and cos of right ascension and declination.
    std::vector<float> sin_ra;
    std::vector<float> cos_ra;
    std::vector<float> sin_dec;
    std::vector<float> cos_dec;
    MapInstant instant;
};

// A sky position prepared for distance evaluations against the map.
struct SkyTarget {
    float sin_ra = 0;
    float cos_ra = 0;
    float sin_dec = 0;
    float cos_dec = 0;
};

struct NearestPixel {
    int column = 0;
    int row = 0;
    float distance_deg = 0;
    int moves = 0; // how many times the search moved from the centre pixel on
};

// Makes a target from right ascension and declination in radians (single precision).
SkyTarget make_sky_target(float ra_rad, float dec_rad);

// Fills `map` with sin/cos of the sky position of every pixel given by `pixel_to_sky`, and
// records the instant hour:minute:seconds (seconds rounded to the nearest whole second; the
// decimal hours use the exact seconds). False when the size is not positive or memory is short.
bool build_sky_map(int width, int height, const PixelToSky& pixel_to_sky, int hour, int minute,
                   float seconds, SkyMap& map);

// Angular distance in degrees between the target and the sky position of a pixel, in single
// precision: cos d = cos dt cos dp (cos ap cos at + sin ap sin at) + sin dp sin dt; cos >= 1
// gives 0, cos <= -1 gives 180.
float map_distance_deg(const SkyMap& map, int column, int row, const SkyTarget& target);

// Compass search for the pixel nearest to the target: from the centre pixel (W/2, H/2) with a
// step that starts at 128 and halves after every round without a move, try the pixels a step
// above, left, right and below (in this order, inside the image) and move to the first that is
// closer by more than 0.001 degrees; ends when no move is possible with a step of 1.
NearestPixel find_nearest_pixel(const SkyMap& map, const SkyTarget& target);

// Sidereal hours elapsed from the map instant to the time hour:minute:seconds, taking a time
// before the map instant (by more than a second) as the next day; solar hours are turned into
// sidereal ones with the factor 1 + 1/365.256363.
double sidereal_hours_since_map(const MapInstant& instant, int hour, int minute, float seconds);

} // namespace astro
