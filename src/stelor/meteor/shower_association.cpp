/*
 * Tests one meteor against a table of shower radiants and returns the best match, or the default
 * "SPO" when none passes. The sidereal angle turns each radiant into altitude and azimuth, where
 * it is raised for zenith attraction and then turned back into equatorial coordinates. For a
 * moving meteor the radiant is next expressed in the frame of the trail's great circle and has to
 * pass a chain of geometric tests and a velocity test before it is scored. Angles are radians
 * throughout and become degrees only in the height model, the velocities and the result.
 */
#include "stelor/meteor/shower_association.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/astro/astro_constants.h"
#include "common/astro/julian_day_number.h"
#include "common/astro/sphere.h"

namespace stelor::meteor {

namespace {

using astro::clamp_unit;
constexpr double kPi = astro::pi;
constexpr double kTwoPi = astro::two_pi;
constexpr double kDegPerRad = astro::degrees_per_radian;
constexpr double kSolarToSidereal = 0.997269566;

// Range to a point at height h_km seen at altitude with sine sin_alt (km).
double range_km(double h_km, double sin_alt) {
    // Solves the triangle of Earth's centre, site and point for an Earth radius of 6371 km.
    // Straight up (sine 1) the range is h_km itself; at the horizon (sine 0) a height of 100 km
    // gives about 1133 km.
    return std::sqrt(40589640.0 * sin_alt * sin_alt + 12742.0 * h_km + h_km * h_km) -
           6371.0 * sin_alt;
}

// Rotates (v, b), angles in the great circle's frame, by gamma about the axis through the circle's
// point at angle m.
void rotate(double v, double b, double gamma, double m, double& v_out, double& b_out) {
    const double w = v - m;
    b_out = std::asin(
        clamp_unit(std::cos(gamma) * std::sin(b) - std::sin(gamma) * std::sin(w) * std::cos(b)));
    v_out = std::atan2(std::sin(w) * std::cos(gamma) * std::cos(b) + std::sin(gamma) * std::sin(b),
                       std::cos(w) * std::cos(b)) +
            m;
    v_out = std::fmod(v_out, kTwoPi);
}

void set_code(ShowerAssociation& r, const char* code) {
    // A longer code is cut to three characters, so the terminator still fits into the four bytes
    // of r.code.
    const std::size_t n = strnlen(code, 3);
    std::memcpy(r.code, code, n);
    r.code[n] = '\0';
}

} // namespace

double meteor_sidereal_angle(core::CivilDate date, int hour, int minute, double seconds,
                             double sidereal_time_0h_hours, core::CivilDate sidereal_date) {
    // Negative when the meteor's date lies before sidereal_date: 20:00 on the day before gives t =
    // -24 + 20 = -4 hours.
    const int days =
        astro::julian_day_number(date.year, date.month, date.day) -
        astro::julian_day_number(sidereal_date.year, sidereal_date.month, sidereal_date.day);
    const double t = days * 24.0 + hour + minute / 60.0 + seconds / 3600.0;
    double theta = t / kSolarToSidereal + sidereal_time_0h_hours;
    theta = std::fmod(theta * kPi / 12.0, kTwoPi);
    // fmod keeps the sign of its argument. Adding a full turn to a tiny negative angle can round
    // to exactly 2 pi, which the return turns into 0 to keep the range half open.
    if (theta < 0.0) theta += kTwoPi;
    return theta >= kTwoPi ? 0.0 : theta;
}

ShowerAssociation associate_shower(const MeteorForAssociation& meteor,
                                   const AssociationSettings& settings,
                                   const ephem::ActiveShower* showers, int count) {
    ShowerAssociation result;
    const double a1 = meteor.begin_ra_hours * kPi / 12.0, d1r = meteor.begin_dec_deg / kDegPerRad;
    const double a2 = meteor.end_ra_hours * kPi / 12.0, d2r = meteor.end_dec_deg / kDegPerRad;
    const double omega = meteor.angular_velocity_deg_per_s;
    const double phi = settings.lat_deg / kDegPerRad;

    // The meteor's great circle: ascending node, inclination, place of the start.
    const bool point = a1 == a2 && d1r == d2r;
    double node = 0.0, incl = 0.0, u1 = 0.0;
    if (!point) {
        // A great circle obeys tan(dec) = tan(incl) sin(ra - node). t1 is that value at the start
        // and big_b is tan(incl) cos(ra - node) there, solved from the end point; their quotient
        // gives the node and the root of their squares tan(incl).
        const double t1 = std::tan(d1r);
        const double c = std::cos(a2 - a1), s = std::sin(a2 - a1);
        const double big_b = (std::tan(d2r) - c * t1) / s;
        node = a1 - std::atan2(t1, big_b);
        incl = std::atan2(std::sqrt(big_b * big_b + t1 * t1), 1.0);
        // Right ascension falls along the trail. The opposite node with an inclination above 90
        // degrees describes the same circle, but angles along it now grow in the meteor's
        // direction, which the test for a radiant behind the start relies on.
        if (s < 0.0) {
            incl = kPi - incl;
            node += kPi;
        }
        u1 = std::atan2(std::sin(d1r) / std::sin(incl), std::cos(a1 - node) * std::cos(d1r));
    }
    const double length = astro::angular_distance_rad(a1, d1r, a2, d2r);
    // A moving meteor's score must fall below this. The tests alone admit up to 125: |b| at 1.4
    // times the allowed distance and a miss of 0.8 tolerances give 70 + 40 = 110, which is no
    // match.
    double best_score = 100.0;

    const double theta =
        meteor_sidereal_angle(meteor.date, meteor.hour, meteor.minute, meteor.seconds,
                              settings.sidereal_time_0h_hours, settings.sidereal_date);
    const bool moving = !point && (length >= 0.035 || omega >= 2.0);
    const double tau = settings.maximum_tilt_deg / kDegPerRad;
    const double sigma = settings.maximum_shift_deg / kDegPerRad;

    for (int k = 0; k < count; ++k) {
        const ephem::ActiveShower& shower = showers[k];
        const double ar = shower.ra_rad, dr = shower.dec_rad;
        const double r = shower.diameter_deg * kPi / 360.0;
        const double vel = shower.velocity_km_s;
        // Keeps the root in the zenith attraction real and its divisor away from zero.
        if (!(vel * vel > 125.0)) continue;

        // Radiant altitude and azimuth (from south through west).
        const double hr = theta - ar;
        const double x = std::sin(hr) * std::cos(dr);
        const double y = std::cos(hr) * std::cos(dr) * std::sin(phi) - std::sin(dr) * std::cos(phi);
        const double z = std::sin(dr) * std::sin(phi) + std::cos(dr) * std::cos(phi) * std::cos(hr);
        const double rho = std::sqrt(x * x + y * y);
        const double alt = rho == 0.0 ? (z < 0.0 ? -kPi / 2.0 : kPi / 2.0) : std::atan(z / rho);
        const double az = rho == 0.0 ? 0.0 : std::atan2(x, y);

        // Zenith attraction.
        const double q =
            clamp_unit(std::sin(kPi / 4.0 - alt / 2.0) * std::sqrt(vel * vel - 125.0) / vel);
        // pi/4 - alt/2 is half the zenith distance. With vel = 15 the factor is sqrt(100) / 15 =
        // 0.667, so a radiant on the horizon rises by 45 - 28.1 = 16.9 degrees; one at the zenith
        // stays put.
        const double alt_c = alt + (kPi / 4.0 - alt / 2.0) - std::asin(q);
        if (alt_c < 0.0) continue;

        // Corrected radiant and its distances from the ends.
        const double dec_c = std::asin(clamp_unit(std::sin(alt_c) * std::sin(phi) -
                                                  std::cos(alt_c) * std::cos(phi) * std::cos(az)));
        const double ra_c = theta - std::atan2(std::cos(alt_c) * std::sin(az),
                                               std::cos(alt_c) * std::cos(az) * std::sin(phi) +
                                                   std::sin(alt_c) * std::cos(phi));
        const double dist1 = astro::angular_distance_rad(ra_c, dec_c, a1, d1r);
        const double dist2 = astro::angular_distance_rad(ra_c, dec_c, a2, d2r);

        if (!moving) {
            if (dist1 < r + sigma && dist2 < r + sigma) {
                set_code(result, shower.code);
                result.radiant_distance_deg = std::max(dist1, dist2) * kDegPerRad;
                result.expected_velocity_deg_per_s = 1.0;
                best_score = 0.0;
            }
            continue;
        }

        // Radiant relative to the meteor's great circle.
        const double b =
            std::asin(clamp_unit(std::cos(incl) * std::sin(dec_c) -
                                 std::sin(incl) * std::cos(dec_c) * std::sin(ra_c - node)));
        // Angle along the circle from the trail's start, positive in the direction of motion, so a
        // radiant behind the start has a negative sine.
        double v = std::atan2(std::sin(ra_c - node) * std::cos(incl) * std::cos(dec_c) +
                                  std::sin(incl) * std::sin(dec_c),
                              std::cos(ra_c - node) * std::cos(dec_c)) -
                   u1;
        v = std::fmod(v, kTwoPi);

        // a. The radiant must lie behind the start.
        if (std::sin(v) > 0.0) continue;
        // b. A high radiant cannot give a trail longer than half its distance from the start.
        if (alt_c > kPi / 6.0 && length > dist1 / 2.0) continue;
        // c. Tilt and shift.
        double v1 = 0.0, b1 = 0.0, v2 = 0.0, b2 = 0.0;
        // The tilt turns about the trail's middle, the shift about a point a quarter turn away,
        // which moves the middle square to the trail. The sign of b selects one pole or its
        // opposite, reversing the turn so that a radiant behind the trail is tilted towards the
        // circle from either side.
        rotate(v, b, tau, b <= 0.0 ? length / 2.0 : kPi + length / 2.0, v1, b1);
        rotate(v1, b1, sigma, b <= 0.0 ? length / 2.0 + kPi / 2.0 : length / 2.0 - kPi / 2.0, v2,
               b2);
        // With b = -3 degrees, b2 = +1 crosses the circle and passes; b2 = -1 passes only if the
        // shower's radius is at least 1 degree.
        const bool crosses = (b < 0.0 && 0.0 < b2) || (b2 < 0.0 && 0.0 < b);
        if (!crosses && !(std::fabs(b2) <= r)) continue;
        // d. Allowed distance from the circle.
        const double allowed = std::acos(clamp_unit(std::cos(b2) * std::cos(b) * std::cos(v2 - v) +
                                                    std::sin(b2) * std::sin(b))) +
                               r;
        if (!(std::fabs(b) <= 1.5 * allowed)) continue;
        // e. Expected angular velocity from the height model.
        const double duration = length * kDegPerRad / omega;
        // Speed 59, magnitude 0 and a radiant 45 degrees high give 79 + 28.3 - 4.5 = 102.8 km. The
        // start is then put higher and the end lower, by 10 km each for a trail of half a second.
        const double hb = 79.0 + 0.48 * vel + meteor.brightest_mag - alt_c * kDegPerRad / 10.0;
        const double h1 = hb + 20.0 * duration, h2 = hb - 20.0 * duration;
        const double sin_h1 =
            std::sin(phi) * std::sin(d1r) + std::cos(phi) * std::cos(d1r) * std::cos(a1 - theta);
        const double sin_h2 =
            std::sin(phi) * std::sin(d2r) + std::cos(phi) * std::cos(d2r) * std::cos(a2 - theta);
        // Only the motion across the line of sight counts: 59 km/s seen 30 degrees from the
        // radiant at 100 km gives 0.295 rad/s, about 16.9 degrees per second.
        const double w1 = vel * std::sin(dist1) / range_km(h1, sin_h1) * kDegPerRad;
        const double w2 = vel * std::sin(dist2) / range_km(h2, sin_h2) * kDegPerRad;
        const double expected = (w1 + w2) / 2.0;
        const double tolerance = expected / 5.0 + 2.0;
        // f. Velocity (an undefined expectation never matches).
        const double miss = std::fabs(omega - expected);
        if (!(miss <= tolerance)) continue;
        // g. Score.
        const double score = 50.0 * std::fabs(b) / allowed + 50.0 * miss / tolerance;
        if (score < best_score) {
            // After a score of 40.7 the held value is 40, so a later 40.2 loses and 39.9 wins.
            best_score = std::trunc(score);
            set_code(result, shower.code);
            result.expected_velocity_deg_per_s = expected;
            // Here the distance is measured from the trail's great circle; the stationary branch
            // stores the distance from the farther end instead.
            result.radiant_distance_deg = std::fabs(b) * kDegPerRad;
        }
    }
    return result;
}

} // namespace stelor::meteor
