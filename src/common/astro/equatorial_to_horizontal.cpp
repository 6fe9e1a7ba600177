/*
 * Converts equatorial positions to horizontal ones through the hour angle, in two variants with
 * different units, output order and azimuth origin. Both get the azimuth from atan2 measured from
 * south; the first then turns it to north, the second keeps it.
 */
#include "common/astro/equatorial_to_horizontal.h"

#include "common/astro/astro_constants.h"

#include <cmath>

namespace astro {

void equatorial_to_horizontal(float ra_hours, float dec_deg, float lst_hours, float latitude_deg,
                              float& az_deg, float& alt_deg) {
    // The hour angle needs no wrapping because only its sine and cosine are used.
    const double h = (lst_hours - ra_hours) * pi / 12.0;
    const double phi = latitude_deg * pi / 180.0;
    const double delta = dec_deg * pi / 180.0;
    const double a =
        std::atan2(std::sin(h), std::cos(h) * std::sin(phi) - std::tan(delta) * std::cos(phi));
    // Adding pi moves the origin to north: on the meridian south of the zenith atan2 gives 0 and
    // the azimuth becomes 180.
    double az = (a + pi) / pi * 180.0;
    if (az < 0.0) az += 360.0;
    if (az >= 360.0) az -= 360.0;
    az_deg = static_cast<float>(az);
    // A double just below 360 can round up to 360 in the cast.
    if (az_deg >= 360.0f) az_deg = 0.0f;
    alt_deg = static_cast<float>(
        std::asin(std::sin(delta) * std::sin(phi) + std::cos(delta) * std::cos(phi) * std::cos(h)) *
        180.0 / pi);
}

void equatorial_to_horizontal_rad(double ra_rad, double dec_rad, double lst_rad,
                                  double latitude_rad, double& alt_rad, double& az_rad) {
    const double h = lst_rad - ra_rad;
    az_rad = std::atan2(std::sin(h), std::cos(h) * std::sin(latitude_rad) -
                                         std::tan(dec_rad) * std::cos(latitude_rad));
    if (az_rad < 0.0) az_rad += two_pi;
    alt_rad = std::asin(std::cos(dec_rad) * std::cos(latitude_rad) * std::cos(h) +
                        std::sin(dec_rad) * std::sin(latitude_rad));
}

} // namespace astro
