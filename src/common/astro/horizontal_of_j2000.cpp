/*
 * Chains precession to the equinox of date, local sidereal time and the horizontal rotation, with
 * radians inside and degrees at the interface.
 */
#include "common/astro/horizontal_of_j2000.h"

#include <cmath>

#include "common/astro/astro_constants.h"
#include "common/astro/equatorial_to_horizontal.h"
#include "common/astro/precess_equatorial.h"
#include "common/astro/sidereal_angle.h"

namespace astro {

void horizontal_of_j2000(double ra_deg, double dec_deg, double jd_ut, double latitude_deg,
                         double longitude_deg, double& azimuth_deg, double& elevation_deg) {
    const double t_cent = (jd_ut - 2451545.0) / 36525.0;
    double ra = 0.0, dec = 0.0;
    precess_equatorial(ra_deg * radians_per_degree, dec_deg * radians_per_degree, 0.0, t_cent, ra,
                       dec);
    const double lst = sidereal_angle(t_cent) + longitude_deg * radians_per_degree;
    double alt = 0.0, az_south = 0.0;
    equatorial_to_horizontal_rad(ra, dec, lst, latitude_deg * radians_per_degree, alt, az_south);
    // The azimuth comes back counted from south, so half a turn refers it to north; 200 degrees
    // becomes 380 and wraps to 20.
    double az = az_south * degrees_per_radian + 180.0;
    // One subtraction is enough only while az_south stays below a full turn.
    if (az >= 360.0) az -= 360.0;
    azimuth_deg = az;
    elevation_deg = alt * degrees_per_radian;
}

} // namespace astro
