/*
 * Converts image instants to sidereal time, takes their difference to the first image reduced to
 * one day, and turns sky positions by such an offset.
 */
#include "kalibron/measure/sidereal_offset.h"

#include "common/astro/local_sidereal_time.h"
#include "common/astro/sky_turn.h"

#include <cmath>

namespace kalibron::measure {

double reduce_hours(double hours) {
    double r = hours - 24.0 * std::floor(hours / 24.0);
    // A tiny negative input can round up to exactly 24.0 above, which would break the half-open
    // range. Ordinary values pass unchanged: -25 gives -25 + 48 = 23.
    if (r >= 24.0 || r < 0.0) r = 0.0;
    return r;
}

double image_centuries(const ImageInstant& instant) {
    return astro::centuries_since_j2000({instant.year, instant.month, instant.day, instant.hour,
                                         instant.minute, static_cast<float>(instant.second)});
}

void turn_by_offset(double ra_hours, double dec_deg, double offset_hours, double t_cent,
                    double& ra_out_hours, double& dec_out_deg) {
    astro::SkyTurnCache cache;
    astro::turn_sky(cache, t_cent, offset_hours, ra_hours, dec_deg, ra_out_hours, dec_out_deg);
}

double image_sidereal_time_hours(const ImageInstant& instant) {
    return astro::local_sidereal_time_0h(instant.day, instant.month, instant.year, 0.0f) +
           (instant.hour + instant.minute / 60.0 + instant.second / 3600.0) * 1.0028;
}

double sidereal_offset_hours(const ImageInstant& image, const ImageInstant& first) {
    return reduce_hours(image_sidereal_time_hours(image) - image_sidereal_time_hours(first));
}

double elapsed_clock_hours(const ImageInstant& image, const ImageInstant& first) {
    double hours = (image.minute - first.minute) / 60.0 + (image.hour - first.hour) +
                   (image.second - first.second) / 3600.0;
    // Covers one midnight: from 23:50 to 00:10 the sum is -23.67 hours, which becomes 0.33.
    if (hours < 0.0) hours += 24.0;
    return hours;
}

} // namespace kalibron::measure
