// A test camera of known pointing and field, built with the tests' own gnomonic geometry: the
// direction of every pixel in the local horizon frame, and a plate record that maps the pixels
// the same way (the plate's linear terms taken from the camera's own directions).
#pragma once

#include <cmath>
#include <memory>

#include "common/astro/plate.h"

namespace flux_test {

struct Vec {
    double x = 0, y = 0, z = 0;
};
inline Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec operator*(double k, Vec a) {
    return {k * a.x, k * a.y, k * a.z};
}
inline double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec unit(Vec a) {
    return (1.0 / std::sqrt(dot(a, a))) * a;
}

constexpr double deg = M_PI / 180.0;

// A camera at latitude lat_deg with its axis at altitude alt_deg and azimuth az_deg (from north
// through east), the picture's up towards the zenith, fov_deg from the top to the bottom edge.
struct SkyCamera {
    int width = 384, height = 288;
    double lat_deg = 50.0;
    double alt_deg = 90.0, az_deg = 0.0, fov_deg = 30.0;
    double lst_hours = 0.0; // local sidereal time of the plate's instant

    // Local frame: x east, y north, z up.
    Vec axis() const {
        return {std::cos(alt_deg * deg) * std::sin(az_deg * deg),
                std::cos(alt_deg * deg) * std::cos(az_deg * deg), std::sin(alt_deg * deg)};
    }
    Vec up() const {
        return {-std::sin(alt_deg * deg) * std::sin(az_deg * deg),
                -std::sin(alt_deg * deg) * std::cos(az_deg * deg), std::cos(alt_deg * deg)};
    }
    Vec right() const { return cross(axis(), up()); }
    double scale() const { return 2.0 * std::tan(fov_deg / 2.0 * deg) / height; }

    // Unit direction of the image point (x, y) (pixel centres at integers, y down).
    Vec direction(double x, double y) const {
        const double u = (x - (width - 1) / 2.0) * scale();
        const double v = ((height - 1) / 2.0 - y) * scale();
        return unit(axis() + u * right() + v * up());
    }

    // A local direction as an equatorial unit vector at the sidereal time.
    Vec equatorial(Vec d) const {
        const double phi = lat_deg * deg;
        // Hour-angle frame: x towards the meridian on the equator, y towards hour angle 6 h
        // west, z the pole; the local frame's south is -y (north), west is -x (east).
        const double south = -d.y, west = -d.x, up = d.z;
        const double xh = south * std::sin(phi) + up * std::cos(phi);
        const double yh = west;
        const double zh = -south * std::cos(phi) + up * std::sin(phi);
        // Right ascension = LST - hour angle.
        const double lst = lst_hours * 15.0 * deg;
        const double ha = std::atan2(yh, xh);
        const double r = std::sqrt(xh * xh + yh * yh);
        const double ra = lst - ha;
        return {r * std::cos(ra), r * std::sin(ra), zh};
    }

    // A plate of order 1 that maps the pixels as this camera does.
    std::unique_ptr<astro::Plate> plate(double longitude_deg) const {
        auto p = std::make_unique<astro::Plate>();
        p->latitude_deg = static_cast<float>(lat_deg);
        p->longitude_deg = static_cast<float>(longitude_deg);
        p->order = 1;
        p->term_count = 3;
        p->x0_px = static_cast<float>((width - 1) / 2.0);
        p->y0_px = static_cast<float>((height - 1) / 2.0);
        const Vec c = equatorial(axis());
        const double d0 = std::asin(c.z), a0 = std::atan2(c.y, c.x);
        p->alpha0_rad = static_cast<float>(a0 < 0 ? a0 + 2 * M_PI : a0);
        p->delta0_rad = static_cast<float>(d0);
        const Vec e1{std::sin(a0), -std::cos(a0), 0.0};
        const Vec e2{std::sin(d0) * std::cos(a0), std::sin(d0) * std::sin(a0), -std::cos(d0)};
        p->c[0] = static_cast<float>(c.x);
        p->c[1] = static_cast<float>(c.y);
        p->c[2] = static_cast<float>(c.z);
        p->e1[0] = static_cast<float>(e1.x);
        p->e1[1] = static_cast<float>(e1.y);
        p->e1[2] = static_cast<float>(e1.z);
        p->e2[0] = static_cast<float>(e2.x);
        p->e2[1] = static_cast<float>(e2.y);
        p->e2[2] = static_cast<float>(e2.z);
        // Standard coordinates are linear in the pixel offsets for a gnomonic camera.
        auto standard = [&](double dx, double dy, double& xi, double& eta) {
            const Vec s = equatorial(direction(p->x0_px + dx, p->y0_px + dy));
            xi = dot(s, e1) / dot(s, c);
            eta = dot(s, e2) / dot(s, c);
        };
        double xi = 0, eta = 0;
        standard(1.0, 0.0, xi, eta);
        p->coefficients[1][1] = xi;
        p->coefficients[1][2] = eta;
        standard(0.0, 1.0, xi, eta);
        p->coefficients[2][1] = xi;
        p->coefficients[2][2] = eta;
        return p;
    }
};

} // namespace flux_test
