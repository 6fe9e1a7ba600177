/*
 * Tabulates the sines and cosines of each pixel's sky position once, so that later distance
 * evaluations need no trigonometry on the positions themselves, and searches these tables for the
 * pixel nearest to a target. A map must have been built successfully before it is measured or
 * searched, because the tables are indexed without a bounds check. The instant stored with the map
 * lets a later clock time be turned into elapsed sidereal hours.
 */
#include "common/astro/sky_map.h"

#include "common/astro/angular_separation.h"
#include "common/astro/astro_constants.h"

#include <cmath>
#include <new>

namespace astro {

SkyTarget make_sky_target(float ra_rad, float dec_rad) {
    return {std::sin(ra_rad), std::cos(ra_rad), std::sin(dec_rad), std::cos(dec_rad)};
}

bool build_sky_map(int width, int height, const PixelToSky& pixel_to_sky, int hour, int minute,
                   float seconds, SkyMap& map) {
    if (width <= 0 || height <= 0 || !pixel_to_sky) return false;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    try {
        map.sin_ra.assign(size, 0.0f);
        map.cos_ra.assign(size, 0.0f);
        map.sin_dec.assign(size, 0.0f);
        map.cos_dec.assign(size, 0.0f);
    } catch (const std::bad_alloc&) {
        // Some tables may already have been resized, so the whole map is reset to an empty one
        // rather than left with tables of unequal length.
        map = SkyMap{};
        return false;
    }
    map.width = width;
    map.height = height;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const SkyPosition p = pixel_to_sky(column, row);
            const double ra_rad = p.ra_hours * radians_per_hour;
            const double dec_rad = p.dec_deg * radians_per_degree;
            const std::size_t i = static_cast<std::size_t>(row) * width + column;
            map.sin_ra[i] = static_cast<float>(std::sin(ra_rad));
            map.cos_ra[i] = static_cast<float>(std::cos(ra_rad));
            map.sin_dec[i] = static_cast<float>(std::sin(dec_rad));
            map.cos_dec[i] = static_cast<float>(std::cos(dec_rad));
        }
    }
    map.instant.hour = hour;
    map.instant.minute = minute;
    map.instant.second = static_cast<int>(std::floor(seconds + 0.5f));
    map.instant.hours = hour + minute / 60.0 + seconds / 3600.0;
    return true;
}

float map_distance_deg(const SkyMap& map, int column, int row, const SkyTarget& target) {
    const std::size_t i = static_cast<std::size_t>(row) * map.width + column;
    return static_cast<float>(angular_separation(target.cos_ra, target.sin_ra, target.sin_dec,
                                                 target.cos_dec, map.cos_ra[i], map.sin_ra[i],
                                                 map.sin_dec[i], map.cos_dec[i]) *
                              degrees_per_radian);
}

NearestPixel find_nearest_pixel(const SkyMap& map, const SkyTarget& target) {
    NearestPixel at;
    at.column = map.width / 2;
    at.row = map.height / 2;
    at.distance_deg = map_distance_deg(map, at.column, at.row, target);
    // The first round halves this before use because moved starts false. The steps run 128, 64 and
    // so on to 1, so a search that never moves takes eight rounds.
    int step = 256;
    bool moved = false;
    for (;;) {
        if (!moved) step /= 2;
        moved = false;
        const int candidates[4][2] = {{at.column, at.row - step},
                                      {at.column - step, at.row},
                                      {at.column + step, at.row},
                                      {at.column, at.row + step}};
        for (const auto& c : candidates) {
            if (c[0] < 0 || c[1] < 0 || c[0] >= map.width || c[1] >= map.height) continue;
            const float d = map_distance_deg(map, c[0], c[1], target);
            // The margin keeps differences at rounding level from causing moves. As the distance
            // falls with each move, no pixel is taken twice and the search must end.
            if (d < at.distance_deg - 0.001f) {
                at.column = c[0];
                at.row = c[1];
                at.distance_deg = d;
                ++at.moves;
                moved = true;
                // The round restarts from the new pixel with the same step, without trying the
                // remaining directions.
                break;
            }
        }
        if (!moved && step <= 1) return at;
    }
}

double sidereal_hours_since_map(const MapInstant& instant, int hour, int minute, float seconds) {
    double dt = hour + minute / 60.0 + seconds / 3600.0 - instant.hours;
    // With the map at 23.5 h and a time of 0.5 h, dt is -23 and becomes 1, which gives about
    // 1.0027 sidereal hours. The one-second allowance keeps a time rounded to just before the map
    // instant from counting as a day later; it gives a slightly negative result.
    if (dt < -1.0 / 3600.0) dt += 24.0;
    return dt + dt / 365.256363;
}

} // namespace astro
