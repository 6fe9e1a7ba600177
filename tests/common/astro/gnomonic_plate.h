// A synthetic camera for the sky map and field star tests: the camera model of synthetic_plate.h
// without rotation or distortion, centred on the middle pixel (W/2, H/2), north up and right
// ascension growing to the left, the vertical field given in degrees.
#pragma once

#include "common/astro/sky_map.h"
#include "synthetic_plate.h"

#include <cmath>

namespace astro_test {

struct GnomonicPlate {
    int width = 384;
    int height = 288;
    double centre_ra_hours = 6.0;
    double centre_dec_deg = 20.0;
    double field_deg = 30.0; // vertical field: degrees per pixel = field_deg / height

    // Sky position of a (possibly fractional or outside) pixel position.
    astro::SkyPosition sky(double column, double row) const {
        CameraModel camera;
        camera.ra0_hours = centre_ra_hours;
        camera.dec0_deg = centre_dec_deg;
        camera.scale_deg_per_px = field_deg / height;
        camera.rotation_deg = 0.0;
        camera.centre_x = width / 2;
        camera.centre_y = height / 2;
        camera.k_per_px2 = 0.0;
        astro::SkyPosition p;
        camera.sky(column, row, p.ra_hours, p.dec_deg);
        return p;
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
