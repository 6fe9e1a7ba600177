/*
 * Carries directions on the sky between right ascension and declination, the horizon, the camera
 * and a pixel, using plain vectors and rotation matrices. The forward path is equatorial_vector,
 * then equatorial_to_horizontal and horizontal_to_camera (joined by multiply if wanted), then
 * camera_to_pixel. The way back is pixel_to_camera, apply_transposed with the same matrices, then
 * vector_to_equatorial or horizontal_angles. gmst_hours holds for Greenwich, so the site's
 * longitude must be added before its result serves as local sidereal time. The functions share no
 * state; angles come in as degrees or hours and become radians inside.
 */
#include "skysim/sky_geometry.h"

#include <cmath>

namespace skysim {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
} // namespace

double julian_date(int year, int month, int day, double hour_ut) {
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year. 2000-01-01 becomes month 13 of 1999, with a = 19 and b =
    // -13.
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
    const int a = year / 100;
    const int b = 2 - a + a / 4;
    return std::floor(365.25 * (year + 4716)) + std::floor(30.6001 * (month + 1)) + day + b -
           1524.5 + hour_ut / 24.0;
}

double gmst_hours(double jd_ut) {
    const double d = jd_ut - 2451545.0;
    const double t = d / 36525.0;
    double deg = 280.46061837 + 360.98564736629 * d + 0.000387933 * t * t - t * t * t / 38710000.0;
    // fmod keeps the sign of its argument, so dates before 2000 can give a negative angle, which
    // the next step lifts into range.
    deg = std::fmod(deg, 360.0);
    if (deg < 0) deg += 360.0;
    return deg / 15.0;
}

Vec3 equatorial_vector(double ra_hours, double dec_deg) {
    const double a = ra_hours * 15.0 * kDeg;
    const double d = dec_deg * kDeg;
    return Vec3{{std::cos(d) * std::cos(a), std::cos(d) * std::sin(a), std::sin(d)}};
}

void vector_to_equatorial(const Vec3& e, double& ra_hours, double& dec_deg) {
    const double r = std::sqrt(e.v[0] * e.v[0] + e.v[1] * e.v[1] + e.v[2] * e.v[2]);
    double ra = std::atan2(e.v[1], e.v[0]) / kDeg / 15.0;
    if (ra < 0) ra += 24.0;
    // A tiny negative value plus 24 can round to exactly 24.0; this keeps the range half open.
    if (ra >= 24.0) ra -= 24.0;
    ra_hours = ra;
    dec_deg = std::asin(e.v[2] / r) / kDeg;
}

Mat3 equatorial_to_horizontal(double lst_hours, double latitude_deg) {
    const double l = lst_hours * 15.0 * kDeg;
    const double p = latitude_deg * kDeg;
    // The rows of the result are north, east and up; the up row is the zenith itself, at right
    // ascension LST and declination equal to the latitude.
    const double cl = std::cos(l), sl = std::sin(l), cp = std::cos(p), sp = std::sin(p);
    // With the hour angle H = LST - RA: cos(dec)cos(H) = cl*x + sl*y, cos(dec)sin(H) = sl*x - cl*y.
    return Mat3{{{-sp * cl, -sp * sl, cp}, {-sl, cl, 0.0}, {cp * cl, cp * sl, sp}}};
}

Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

Vec3 apply(const Mat3& m, const Vec3& v) {
    Vec3 r{};
    for (int i = 0; i < 3; ++i)
        r.v[i] = m.m[i][0] * v.v[0] + m.m[i][1] * v.v[1] + m.m[i][2] * v.v[2];
    return r;
}

// For a rotation the transpose is the inverse, so this undoes apply with the same matrix.
Vec3 apply_transposed(const Mat3& m, const Vec3& v) {
    Vec3 r{};
    for (int i = 0; i < 3; ++i)
        r.v[i] = m.m[0][i] * v.v[0] + m.m[1][i] * v.v[1] + m.m[2][i] * v.v[2];
    return r;
}

CameraOptics make_optics(int width_px, int height_px, double fov_vertical_deg, double rotation_deg,
                         double k1, double aspect) {
    CameraOptics o;
    o.aspect = aspect;
    o.width_px = width_px;
    o.height_px = height_px;
    // Half the height subtends half the field: 288 rows at 30 degrees give 144 / tan(15 degrees),
    // about 537 pixels.
    o.focal_px = 0.5 * height_px / std::tan(0.5 * fov_vertical_deg * kDeg);
    // Pixel centres lie at integers, so 384 columns run from -0.5 to 383.5 and their middle is
    // 191.5.
    o.centre_x_px = 0.5 * (width_px - 1);
    o.centre_y_px = 0.5 * (height_px - 1);
    o.rotation_rad = rotation_deg * kDeg;
    o.k1 = k1;
    return o;
}

Mat3 horizontal_to_camera(double alt_deg, double az_deg) {
    const double a = alt_deg * kDeg, z = az_deg * kDeg;
    const double ca = std::cos(a), sa = std::sin(a), cz = std::cos(z), sz = std::sin(z);
    return Mat3{{{ca * cz, ca * sz, sa}, {-sz, cz, 0.0}, {-sa * cz, -sa * sz, ca}}};
}

bool camera_to_pixel(const CameraOptics& o, const Vec3& c, double& x_px, double& y_px) {
    // Directions behind or at right angles to the axis have no image; the outputs are then left
    // untouched.
    if (c.v[0] <= 1e-9) return false;
    const double xi = c.v[1] / c.v[0];
    const double eta = c.v[2] / c.v[0];
    // Distortion comes before rotation here, and pixel_to_camera must undo the two in the opposite
    // order.
    const double d = 1.0 + o.k1 * (xi * xi + eta * eta);
    const double xd = xi * d, ed = eta * d;
    const double cr = std::cos(o.rotation_rad), sr = std::sin(o.rotation_rad);
    const double u = xd * cr + ed * sr;
    const double w = -xd * sr + ed * cr;
    x_px = o.centre_x_px + o.focal_px * o.aspect * u;
    y_px = o.centre_y_px - o.focal_px * w;
    return true;
}

Vec3 pixel_to_camera(const CameraOptics& o, double x_px, double y_px) {
    const double u = (x_px - o.centre_x_px) / (o.focal_px * o.aspect);
    const double w = (o.centre_y_px - y_px) / o.focal_px;
    const double cr = std::cos(o.rotation_rad), sr = std::sin(o.rotation_rad);
    const double xd = u * cr - w * sr;
    const double ed = u * sr + w * cr;
    const double rd = std::sqrt(xd * xd + ed * ed);
    double r = rd;
    // Newton iteration on r (1 + k1 r^2) = rd.
    for (int i = 0; i < 20 && rd > 0; ++i) {
        // With k1 = 0.1 and rd = 0.5 the first step has f = 0.0125 and df = 1.075, moving r from
        // 0.5 to about 0.4884.
        const double f = r * (1.0 + o.k1 * r * r) - rd;
        const double df = 1.0 + 3.0 * o.k1 * r * r;
        r -= f / df;
    }
    // On the optical axis rd is 0 and the ratio would be 0/0; the scale 1 leaves the point at the
    // centre.
    const double s = rd > 0 ? r / rd : 1.0;
    const double xi = xd * s, eta = ed * s;
    const double n = std::sqrt(1.0 + xi * xi + eta * eta);
    return Vec3{{1.0 / n, xi / n, eta / n}};
}

void horizontal_angles(const Vec3& h, double& alt_deg, double& az_deg) {
    const double r = std::sqrt(h.v[0] * h.v[0] + h.v[1] * h.v[1] + h.v[2] * h.v[2]);
    alt_deg = std::asin(h.v[2] / r) / kDeg;
    double az = std::atan2(h.v[1], h.v[0]) / kDeg;
    if (az < 0) az += 360.0;
    az_deg = az;
}

} // namespace skysim
