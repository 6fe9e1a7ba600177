/*
 * Fits the motion between two images in three stages, each using the result of the one before. The
 * second image's stars, mapped through the first plate, are matched to their catalog positions by
 * a rotation; that rotation carries the plate's tangent point along and so gives its drift speed;
 * the speed then ties the pole angles to each trial rate in the last search. The searches share
 * one pattern: evaluate a grid around the current point, move to a better neighbour, or halve the
 * step when the centre wins.
 */
#include "kalibron/measure/drift_fit.h"

#include "common/astro/astro_constants.h"
#include "common/astro/drift_rotate.h"
#include "common/astro/pixel_to_sky.h"
#include "common/astro/sphere.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kalibron::measure {
namespace {

// Hours of right ascension by which the sky turns in one clock hour.
constexpr double sidereal_rate = 1.0028;

// Passes of the drift search: walking vel from 15.042 to either end of 0..30 in steps of 0.1
// takes about 150; a search whose alpha and beta change from pass to pass can step vel back and
// forth forever (stars paired with the wrong catalog stars), so it ends here.
constexpr int max_drift_passes = 2000;

struct SkyPair {
    double ra_h, dec_d;         // mapped with the first image's plate
    double cat_ra_h, cat_dec_d; // catalog right ascension and declination of the record
};

double wrap_degrees(double a) {
    a = std::fmod(a, 360.0);
    return a < 0.0 ? a + 360.0 : a;
}

// Sum of the squared distances in square arcminutes, so a single badly paired star can dominate
// the rotation search.
double rotation_cost(const std::vector<SkyPair>& stars, const double (&rho)[3]) {
    double sum = 0.0;
    for (const SkyPair& s : stars) {
        double dec = 0, ra = 0;
        rotate3(s.ra_h, s.dec_d, rho, dec, ra);
        sum += separation2(ra, dec, s.cat_ra_h, s.cat_dec_d);
    }
    return sum;
}

// Declination of a position in the system of the trial pole; the right ascension is not needed for
// the pole search and is dropped.
double drift_declination(astro::DriftCache& cache, double alpha, double beta, double ra_h,
                         double dec_d) {
    float dec = 0, ra = 0;
    astro::drift_rotate(cache, static_cast<float>(alpha), static_cast<float>(beta),
                        static_cast<float>(ra_h), static_cast<float>(dec_d), false, dec, ra);
    return dec;
}

} // namespace

void rotate3(double ra_hours, double dec_deg, const double (&rho_deg)[3], double& dec_out_deg,
             double& ra_out_hours) {
    const double ra = ra_hours * astro::radians_per_hour, dec = dec_deg * astro::radians_per_degree;
    const double x = std::cos(dec) * std::cos(ra), y = std::cos(dec) * std::sin(ra);
    const double z = std::sin(dec);
    const double r1 = rho_deg[0] * astro::radians_per_degree;
    const double r2 = rho_deg[1] * astro::radians_per_degree;
    const double r3 = rho_deg[2] * astro::radians_per_degree;
    // The three turns are applied one after another to the unit vector and do not commute, so
    // their order must stay as it is for stored angles to keep their meaning.
    const double x1 = x * std::cos(r1) - y * std::sin(r1);
    const double y1 = x * std::sin(r1) + y * std::cos(r1);
    const double x2 = x1 * std::cos(r2) + z * std::sin(r2);
    const double z2 = z * std::cos(r2) - x1 * std::sin(r2);
    const double y3 = y1 * std::cos(r3) - z2 * std::sin(r3);
    const double z3 = y1 * std::sin(r3) + z2 * std::cos(r3);
    // Rounding can take z3 slightly beyond 1, where asin would return NaN.
    dec_out_deg = std::asin(std::clamp(z3, -1.0, 1.0)) * astro::degrees_per_radian;
    double ra_out = std::atan2(y3, x2) * astro::hours_per_radian;
    if (ra_out < 0.0) ra_out += 24.0;
    if (ra_out >= 24.0) ra_out -= 24.0;
    ra_out_hours = ra_out;
}

double separation2(double ra1_hours, double dec1_deg, double ra2_hours, double dec2_deg) {
    const double arcmin = astro::angular_distance_rad(ra1_hours * astro::radians_per_hour,
                                                      dec1_deg * astro::radians_per_degree,
                                                      ra2_hours * astro::radians_per_hour,
                                                      dec2_deg * astro::radians_per_degree) *
                          astro::degrees_per_radian * 60.0;
    return arcmin * arcmin;
}

bool fit_drift(const astro::Plate& plate, ReferenceList& list, int first_index, DriftState& drift,
               DriftProgress* progress) {
    const double dt = drift.elapsed_hours;
    if (!(dt > 0.0)) return false;
    std::vector<SkyPair> stars;
    for (int i = std::max(0, first_index); i <= list.count - 2; ++i) {
        const RefStarRecord& r = list.records[i];
        float dec = 0, ra = 0;
        astro::plate_to_sky(plate, r.x_px, r.y_px, dec, ra);
        stars.push_back({ra, dec, r.catalog_ra_hours, r.dec_deg});
    }
    if (stars.empty()) return false;
    const double n = static_cast<double>(stars.size());

    // 1. Rotation search.
    double rho[3] = {drift.rho_deg[0], drift.rho_deg[1], drift.rho_deg[2]};
    // The step halves from 5 degrees until it is at most 0.0001, which takes 16 halvings; between
    // halvings the centre may move any number of times.
    for (double a = 5.0; a > 0.0001;) {
        double costs[27];
        for (int j = 0; j < 27; ++j) {
            // The index holds three base-3 digits, one per angle: j = 5 gives 2, 1, 0, that is +a,
            // 0, -a, and j = 13 is the unmoved centre.
            const int l = j % 3, m = (j / 3) % 3, o = j / 9;
            const double p[3] = {rho[0] + a * (l - 1), rho[1] + a * (m - 1), rho[2] + a * (o - 1)};
            costs[j] = rotation_cost(stars, p);
        }
        int first_best = 0;
        for (int j = 1; j < 27; ++j)
            if (costs[j] < costs[first_best]) first_best = j;
        // The centre wins ties, so a move needs a strictly lower cost and the search cannot wander
        // between equal points.
        const int best = costs[13] <= costs[first_best] ? 13 : first_best;
        // Without this exit a NaN in the first corner would be picked in each round, moving rho
        // without ever halving the step.
        if (!std::isfinite(costs[best])) return false;
        if (best == 13) {
            a /= 2.0;
        } else {
            rho[0] += a * (best % 3 - 1);
            rho[1] += a * ((best / 3) % 3 - 1);
            rho[2] += a * (best / 9 - 1);
        }
    }

    // 2. Drift speed of the tangent point.
    const double a0 = plate.alpha0_rad * astro::hours_per_radian;
    const double d0 = plate.delta0_rad * astro::degrees_per_radian;
    double d1 = 0, a1 = 0;
    rotate3(a0, d0, rho, d1, a1);
    // Takes out the sky's own turning during the elapsed time, so that what is left between the
    // two tangent point positions is the camera's drift.
    double a2 = a1 - sidereal_rate * dt;
    if (a2 < 0.0) a2 += 24.0;
    const double e = std::sqrt(separation2(a0, d0, a2, d1));
    // Arcminutes to degrees per hour: 30' in half an hour gives 1.
    const double v = e / 60.0 / dt;

    // 3. Drift search.
    astro::DriftCache cache;
    double vel = drift.vel, alpha = drift.alpha_deg, beta = drift.beta_deg;
    double middle_cost = 0.0;
    std::vector<float> residuals(stars.size());
    bool first_search = true, first_pass = true;
    int passes = 0;
    // Five halvings of the rate step end the search. Reaching the pass limit is not a failure: the
    // values found so far are still stored.
    for (double step = 0.1; step > 0.005 && passes < max_drift_passes; ++passes) {
        double cost[3], cand_alpha[3], cand_beta[3];
        double start_alpha = alpha, start_beta = beta;
        for (int o = 0; o < 3; ++o) {
            const double j_vel = std::clamp(vel + step * (o - 1), 0.0, 30.0);
            // Latitude of the drift circle; a zero rate or a ratio above 1 gives the pole.
            const double ratio = j_vel > 0.0 ? std::clamp(v / j_vel, -1.0, 1.0) : 1.0;
            // A point at latitude phi on a sphere turning at j_vel moves at j_vel cos(phi): a
            // speed of 7.5 at a rate of 15 gives 60 degrees.
            const double phi = std::acos(ratio) * astro::degrees_per_radian;
            double al = start_alpha, be = start_beta;
            // Only the very first pole search starts with 10 degree steps; later ones begin near
            // an earlier solution and refine it from 0.1.
            for (double r = first_search ? 10.0 : 0.1; r > 0.005;) {
                double c[9];
                for (int k = 0; k < 9; ++k) {
                    const double pa = wrap_degrees(al + r * (k / 3 - 1));
                    const double pb = std::clamp(be + r * (k % 3 - 1), -90.0, 90.0);
                    // Both tangent point positions should lie on the same drift circle, so the
                    // pole is wanted from which each has declination phi. The misses are in
                    // arcminutes.
                    const double e1 = (phi - drift_declination(cache, pa, pb, a0, d0)) * 60.0;
                    const double e2 = (phi - drift_declination(cache, pa, pb, a2, d1)) * 60.0;
                    c[k] = e1 * e1 + e2 * e2;
                }
                int best = 0;
                for (int k = 1; k < 9; ++k)
                    if (c[k] < c[best]) best = k;
                // As in the rotation search the centre wins ties, so that the step gets halved.
                if (c[4] <= c[best]) best = 4;
                al = wrap_degrees(al + r * (best / 3 - 1));
                be = std::clamp(be + r * (best % 3 - 1), -90.0, 90.0);
                if (best == 4) r /= 2.0;
                if (progress != nullptr)
                    progress->drift_correction(static_cast<float>(al), static_cast<float>(be),
                                               static_cast<float>(vel));
            }
            first_search = false;
            double sum = 0.0;
            for (size_t i = 0; i < stars.size(); ++i) {
                float dd = 0, da = 0;
                astro::drift_rotate(cache, static_cast<float>(al), static_cast<float>(be),
                                    static_cast<float>(stars[i].ra_h),
                                    static_cast<float>(stars[i].dec_d), false, dd, da);
                // Turns the star back about the trial pole by the drift; 15 converts degrees to
                // hours, and the floor brings -0.5 to 23.5.
                double shifted = da - j_vel * dt / 15.0;
                shifted -= 24.0 * std::floor(shifted / 24.0);
                float bd = 0, ba = 0;
                astro::drift_rotate(cache, static_cast<float>(al), static_cast<float>(be),
                                    static_cast<float>(shifted), dd, true, bd, ba);
                // Adds the sky's turning again before the comparison with the catalog. At 15.042
                // the turn taken off is 15.042 / 15 = 1.0028 hours per clock hour, the same amount
                // as is added here.
                double ra = ba + sidereal_rate * dt;
                ra -= 24.0 * std::floor(ra / 24.0);
                const double res =
                    std::sqrt(separation2(ra, bd, stars[i].cat_ra_h, stars[i].cat_dec_d));
                sum += res * res;
                if (o == 2) residuals[i] = static_cast<float>(res);
            }
            cost[o] = sum;
            cand_alpha[o] = al;
            cand_beta[o] = be;
            // In the first pass each candidate starts where the previous one ended.
            if (first_pass) start_alpha = al, start_beta = be;
        }
        // Comparisons with NaN are false, so without this test the step would shrink to its end
        // and the fit would look converged.
        if (!std::isfinite(cost[0]) || !std::isfinite(cost[1]) || !std::isfinite(cost[2]))
            return false;
        int chosen = 1;
        // The lower rate is taken only if it beats both others; if it ties with the upper one
        // below the middle, the upper is taken.
        if (cost[1] > cost[0] && cost[0] < cost[2]) {
            vel -= step;
            chosen = 0;
        } else if (cost[1] > cost[2]) {
            vel += step;
            chosen = 2;
        } else {
            step /= 2.0;
        }
        // The angles must come from the same candidate as the rate, since each rate has its own
        // best pole.
        alpha = cand_alpha[chosen];
        beta = cand_beta[chosen];
        middle_cost = cost[1];
        vel = std::clamp(vel, 0.0, 30.0);
        first_pass = false;
        if (progress != nullptr) progress->mean_error(std::sqrt(cost[chosen] / n));
    }

    // The state is written only after the last failure exit. The rotation found here is the
    // starting point of the next fit.
    for (int k = 0; k < 3; ++k) drift.rho_deg[k] = rho[k];
    drift.alpha_deg = static_cast<float>(alpha);
    drift.beta_deg = static_cast<float>(beta);
    drift.vel = static_cast<float>(vel);
    for (size_t i = 0; i < stars.size(); ++i)
        list.error_arcmin[static_cast<size_t>(first_index) + i] = residuals[i];
    list.mean_error_arcmin = static_cast<float>(std::sqrt(middle_cost / n));
    return true;
}

} // namespace kalibron::measure
