/*
 * Fits a great circle and a motion along it to timed sky positions. Positions become unit vectors,
 * whose time-weighted cross products give the pole; each point then gets an angle along the circle
 * and one across it, and the along angles are fitted against time. The worst point may be dropped
 * and everything from the pole onwards computed again, with the rejected flags carrying the state
 * between passes. Fitted angles are turned back into sky positions only after the last pass.
 */
#include "stelor/meteor/great_circle_fit.h"

#include <algorithm>
#include <cmath>

#include "common/astro/astro_constants.h"
#include "common/astro/sphere.h"
#include "stelor/meteor/time_law_fit.h"

namespace stelor::meteor {

namespace {

using astro::clamp_unit;
constexpr double kPi = astro::pi;
constexpr double kRadPerHour = astro::radians_per_hour;
constexpr double kRadPerDeg = astro::radians_per_degree;
constexpr double kDegPerRad = astro::degrees_per_radian;

struct Vec {
    double x = 0, y = 0, z = 0;
};

Vec cross(const Vec& a, const Vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const Vec& a, const Vec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double norm(const Vec& a) {
    return std::sqrt(dot(a, a));
}
Vec scaled(const Vec& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
Vec sum(const Vec& a, const Vec& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec unit_vector(double ra_rad, double dec_rad) {
    return {std::cos(dec_rad) * std::cos(ra_rad), std::cos(dec_rad) * std::sin(ra_rad),
            std::sin(dec_rad)};
}

// Acos of a cosine, 0 at or above 1 and pi at or below -1.
double acos_clamped(double c) {
    // The dot product of two nearly equal unit vectors can round to just above 1, where acos would
    // give NaN.
    if (c >= 1.0) return 0.0;
    if (c <= -1.0) return kPi;
    return std::acos(c);
}

void to_angles(const Vec& u, double& ra_hours, double& dec_deg) {
    double ra = std::atan2(u.y, u.x);
    // atan2 gives negative angles for half the sky: -90 degrees becomes 270, which is 18 h.
    if (ra < 0.0) ra += 2.0 * kPi;
    ra_hours = ra / kRadPerHour;
    if (ra_hours >= 24.0) ra_hours -= 24.0;
    dec_deg = std::asin(clamp_unit(u.z)) * kDegPerRad;
}

} // namespace

bool trail_fit(const TrailPoints& points, double outlier_limit_deg, float* fitted_ra_hours,
               float* fitted_dec_deg, std::int32_t* rejected, TrailFit& out) {
    const int n = std::clamp(points.n, 0, max_track_points);
    // The outputs start as the measured positions, so the early returns below need not fill them;
    // the pole stays 0 for fewer than three points.
    out = TrailFit{};
    for (int i = 0; i < n; ++i) {
        fitted_ra_hours[i] = points.ra_hours[i];
        fitted_dec_deg[i] = points.dec_deg[i];
        rejected[i] = 0;
    }
    out.used_points = n;
    if (n < 2) return true;

    Vec u[max_track_points];
    for (int i = 0; i < n; ++i)
        u[i] = unit_vector(points.ra_hours[i] * kRadPerHour, points.dec_deg[i] * kRadPerDeg);
    if (n == 2) {
        const double d = acos_clamped(dot(u[0], u[1]));
        double dt = static_cast<double>(points.seconds[1]) - points.seconds[0];
        // The times are seconds within a minute: 59.9 followed by 0.1 gives -59.8, corrected to
        // 0.2 s.
        if (dt < 0.0) dt += 60.0;
        out.angular_velocity_deg_per_s = dt > 0.0 ? d * kDegPerRad / dt : 0.0;
        return true;
    }

    double t[max_track_points], phi[max_track_points], across[max_track_points];
    double fitted[max_track_points];
    t[0] = points.seconds[0];
    // Each time is compared with its already shifted predecessor, so the shift carries on: 59.8,
    // 0.1, 0.3 become 59.8, 60.1, 60.3.
    for (int i = 1; i < n; ++i)
        t[i] = points.seconds[i] < t[i - 1] ? points.seconds[i] + 60.0 : points.seconds[i];

    Vec pole, e1, e2;
    for (;;) {
        // Sum over used pairs j < k of (t_k - t_j) (u_j x u_k) = sum_k (t_k S_k - T_k) x u_k with
        // S_k, T_k the sums of u_j and t_j u_j over the used points before k.
        // The times are taken across a minute change as the time law takes them.
        Vec s_sum, ts_sum, p;
        double scale = 0.0;
        for (int k = 0; k < n; ++k) {
            if (rejected[k] != 0) continue;
            // Only time differences enter the pair sum, so counting from the first point changes
            // nothing but keeps the numbers small.
            const double tk = t[k] - t[0];
            const Vec weight = sum(scaled(s_sum, tk), scaled(ts_sum, -1.0));
            // Since each u_k has length 1, this total is an upper bound for the length of p and
            // makes the test below relative, whatever the duration of the trail.
            scale += norm(weight);
            p = sum(p, cross(weight, u[k]));
            // The sums grow only after point k has used them, so they hold earlier points alone
            // and no pair counts twice.
            s_sum = sum(s_sum, u[k]);
            ts_sum = sum(ts_sum, scaled(u[k], tk));
        }
        const double length = norm(p);
        // Points at one sky position (up to rounding) define no circle.
        if (!(length > 1e-12 * scale)) {
            // Earlier passes may have rejected points, and those flags are withdrawn because no
            // circle was found.
            for (int i = 0; i < n; ++i) rejected[i] = 0;
            out.used_points = n;
            return false;
        }
        pole = scaled(p, 1.0 / length);
        // Zero of the along-track angle: the first point's projection on the circle.
        Vec base = sum(u[0], scaled(pole, -dot(u[0], pole)));
        // A first point at the pole has no projection, so a coordinate axis well away from the
        // pole replaces it.
        if (norm(base) < 1e-12) base = std::fabs(pole.x) < 0.9 ? Vec{1, 0, 0} : Vec{0, 1, 0};
        // Projecting again makes the replacement axis perpendicular to the pole and otherwise
        // removes leftover rounding.
        base = sum(base, scaled(pole, -dot(base, pole)));
        e1 = scaled(base, 1.0 / norm(base));
        e2 = cross(pole, e1);
        for (int i = 0; i < n; ++i) {
            phi[i] = std::atan2(dot(u[i], e2), dot(u[i], e1));
            across[i] = std::asin(clamp_unit(dot(u[i], pole)));
            // Keeps the angle continuous where atan2 jumps: 179 degrees followed by -179 becomes
            // 181. Rejected points are included, since they get angles too.
            if (i > 0) {
                if (phi[i] - phi[i - 1] > kPi)
                    phi[i] -= 2.0 * kPi;
                else if (phi[i] - phi[i - 1] < -kPi)
                    phi[i] += 2.0 * kPi;
            }
        }
        // fitted must hold a value for rejected points as well, because the final loop reads it
        // for all n points.
        const double slope = time_law_fit(n, t, phi, rejected, fitted);
        out.angular_velocity_deg_per_s = slope * kDegPerRad;
        double sum_e2 = 0.0, e_max = -1.0;
        int worst = -1;
        for (int i = 0; i < n; ++i) {
            if (rejected[i] != 0) continue;
            // The across and along offsets are the legs of a right spherical triangle, so the
            // product of their cosines is the cosine of the full distance.
            const double e = acos_clamped(std::cos(across[i]) * std::cos(phi[i] - fitted[i]));
            sum_e2 += e * e;
            if (e > e_max) {
                e_max = e;
                worst = i;
            }
        }
        out.accuracy_deg = std::sqrt(sum_e2 / out.used_points) * kDegPerRad;
        // One point goes per pass, because a bad point also shifts the residuals of the others.
        // With n = 10 rejection stops at 5 used points, with n = 5 at 3.
        if (worst >= 0 && e_max * kDegPerRad > outlier_limit_deg && out.used_points > 3 &&
            n / 2 < out.used_points) {
            rejected[worst] = 1;
            --out.used_points;
            continue;
        }
        break;
    }
    for (int i = 0; i < n; ++i) {
        // e1 and e2 are perpendicular unit vectors, so each fitted position lies exactly on the
        // circle, without the across offset.
        const Vec f = sum(scaled(e1, std::cos(fitted[i])), scaled(e2, std::sin(fitted[i])));
        double ra = 0.0, dec = 0.0;
        to_angles(f, ra, dec);
        fitted_ra_hours[i] = static_cast<float>(ra);
        fitted_dec_deg[i] = static_cast<float>(dec);
    }
    to_angles(pole, out.pole_ra_hours, out.pole_dec_deg);
    return true;
}

} // namespace stelor::meteor
