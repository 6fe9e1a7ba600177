// A synthetic camera for the tests: a gnomonic (tangent-plane) projection with square pixels,
// centred on the middle pixel (W/2, H/2), north up and right ascension growing to the left.
#pragma once

#include "common/astro/sky_map.h"

#include <cmath>

namespace astro_test {

struct GnomonicPlate {
    int width = 384;
    int height = 288;
    double centre_ra_hours = 6.0;
    double centre_dec_deg = 20.0;
    double field_deg = 30.0; // vertical field: degrees per pixel = field_deg / height

    double scale_rad() const { return field_deg / height * M_PI / 180.0; }

    // Sky position of a (possibly fractional or outside) pixel position.
    astro::SkyPosition sky(double column, double row) const {
        const double xi = -(column - width / 2) * scale_rad();
        const double eta = (height / 2 - row) * scale_rad();
        const double d0 = centre_dec_deg * M_PI / 180.0;
        const double rho = std::sqrt(1 + xi * xi + eta * eta);
        const double dec = std::asin((std::sin(d0) + eta * std::cos(d0)) / rho);
        const double dra = std::atan2(xi, std::cos(d0) - eta * std::sin(d0));
        double ra = centre_ra_hours + dra * 12.0 / M_PI;
        if (ra < 0) ra += 24;
        if (ra >= 24) ra -= 24;
        return {ra, dec * 180.0 / M_PI};
    }

    astro::PixelToSky mapping() const {
        return [plate = *this](int column, int row) { return plate.sky(column, row); };
    }
};

inline astro::SkyTarget target_of(const astro::SkyPosition& p) {
    return astro::make_sky_target(static_cast<float>(p.ra_hours * M_PI / 12.0),
                                  static_cast<float>(p.dec_deg * M_PI / 180.0));
}

} // namespace astro_test
