/*
 * Finds the day fractions at which a body rises, transits and sets: first estimates come from the
 * middle position alone, then each is corrected against the position interpolated for that moment.
 * The transit is estimated first because the other two are offsets from it. One step budget is
 * shared by all three refinements, so a slow transit leaves fewer steps for rising and setting.
 */
#include "stelor/ephem/rise_transit_set.h"

#include <cmath>

#include "common/astro/sidereal_angle.h"
#include "stelor/ephem/angle_reduction.h"

namespace stelor::ephem {

namespace {

constexpr int max_steps = 100;
constexpr double done_day = 0.0002;
constexpr double sidereal_rad_per_day = 6.300388092591991; // 360.985647 deg

struct Interpolation {
    // ra_a and dec_a are the changes from the previous day, ra_b and dec_b those to the next; n =
    // -1, 0 and 1 give back the three input positions.
    double ra2, ra_a, ra_b;
    double dec2, dec_a, dec_b;

    double ra(double n) const { return ra2 + 0.5 * n * (ra_a + ra_b + n * (ra_b - ra_a)); }
    double dec(double n) const { return dec2 + 0.5 * n * (dec_a + dec_b + n * (dec_b - dec_a)); }
};

struct Refinement {
    const Interpolation& path;
    double theta0, lon_west, lat, h0;
    int steps = 0;

    // Refines the transit (rise_or_set false) or a rising or setting; false when the steps ran
    // out.
    bool refine(double& m, bool rise_or_set) {
        for (;;) {
            if (steps >= max_steps) return false;
            ++steps;
            double theta = theta0 + sidereal_rad_per_day * m;
            double h_angle = reduce_pi(theta - lon_west - path.ra(m));
            double dm;
            if (!rise_or_set) {
                // An hour angle of 0.0063 rad past the meridian moves the transit back by about
                // 0.001 day, so another step follows.
                dm = -h_angle / two_pi;
            } else {
                double dec = path.dec(m);
                double h = std::asin(std::sin(dec) * std::sin(lat) +
                                     std::cos(dec) * std::cos(lat) * std::cos(h_angle));
                dm = std::cos(h) * (h - h0) /
                     (two_pi * std::cos(dec) * std::cos(lat) * std::sin(h_angle));
            }
            m += dm;
            // A NaN correction fails this test too, so the loop then ends through the step limit.
            if (std::fabs(dm) <= done_day) return true;
        }
    }
};

} // namespace

RiseTransitSet rise_transit_set(double t0_cent, double ra1_rad, double dec1_rad, double ra2_rad,
                                double dec2_rad, double ra3_rad, double dec3_rad, double h0_rad,
                                double lon_west_rad, double lat_rad) {
    const double theta0 = astro::sidereal_angle(t0_cent);
    const double cos_h0 = (std::sin(h0_rad) - std::sin(lat_rad) * std::sin(dec2_rad)) /
                          (std::cos(lat_rad) * std::cos(dec2_rad));
    double m0 = (ra2_rad + lon_west_rad - theta0) / two_pi;
    m0 -= std::floor(m0);

    RiseTransitSet out;
    double m1, m2;
    if (std::fabs(cos_h0) <= 1.0) {
        double h0_day = std::acos(cos_h0) / two_pi;
        m1 = m0 - h0_day;
        m2 = m0 + h0_day;
        out.status = rise_set_ok;
    } else if (cos_h0 < -1.0) {
        m1 = m0 - 0.5;
        m2 = m0 + 0.5;
        out.status = rise_set_always_above;
    } else {
        m1 = m0;
        m2 = m0;
        out.status = rise_set_never_reaches;
    }
    // A rising estimate of -0.15 becomes 0.85, so the refinement starts inside the day.
    if (m1 < 0.0) m1 += 1.0;
    if (m2 > 1.0) m2 -= 1.0;

    // Right ascension wraps at a full turn: from 359 to 12 degrees must count as +13, not -347.
    // Declination has no such jump.
    const Interpolation path{ra2_rad,  reduce_pi(ra2_rad - ra1_rad), reduce_pi(ra3_rad - ra2_rad),
                             dec2_rad, dec2_rad - dec1_rad,          dec3_rad - dec2_rad};
    Refinement r{path, theta0, lon_west_rad, lat_rad, h0_rad};
    bool converged = r.refine(m0, false);
    // When the body does not cross the altitude, only the transit is refined, and m1 and m2 keep
    // their estimates.
    if (converged && out.status == rise_set_ok) {
        converged = r.refine(m1, true) && r.refine(m2, true);
        if (converged) {
            // The flags are set before the wrap below, since afterwards an event at 1.001 would
            // look like one at 0.001 of this day.
            out.rise_in_day = m1 >= 0.0 && m1 <= 1.0;
            out.set_in_day = m2 >= 0.0 && m2 <= 1.0;
            if (m1 < 0.0) m1 += 1.0;
            if (m1 > 1.0) m1 -= 1.0;
            if (m2 < 0.0) m2 += 1.0;
            if (m2 > 1.0) m2 -= 1.0;
        }
    }
    if (!converged) out.status = rise_set_no_convergence;
    out.rise_rad = m1 * two_pi;
    out.transit_rad = m0 * two_pi;
    out.set_rad = m2 * two_pi;
    return out;
}

} // namespace stelor::ephem
