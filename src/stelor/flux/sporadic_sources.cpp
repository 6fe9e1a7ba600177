/*
 * Holds the fixed table of sporadic sources and turns it into sky positions for one longitude of
 * the Sun. Placement fills entry i of the caller's array from row i of the table, so a source's
 * code, weight and position share one index.
 */
#include "stelor/flux/sporadic_sources.h"

#include "common/astro/astro_constants.h"
#include "common/astro/ecliptic_to_equatorial.h"
#include "common/astro/mean_obliquity.h"

namespace stelor::flux {

const SporadicSource sporadic_sources[sporadic_source_count] = {
    {"$NA", "N Apex", 270.0, 18.0, 58, 3.0, 0.5},
    {"$SA", "S Apex", 270.0, -20.0, 58, 3.0, 0.5},
    {"$HE", "Helion", 342.0, 0.0, 28, 3.0, 0.5},
    {"$AN", "Anthelion", 196.0, 0.0, 28, 3.0, 0.0},
    {"$NT", "N Toroidal", 275.0, 56.0, 18, 3.0, 0.2},
    {"$ST", "S Toroidal", 275.0, -56.0, 18, 3.0, 0.2},
};

double sporadic_weight_sum() {
    double sum = 0.0;
    for (const SporadicSource& s : sporadic_sources) sum += s.weight;
    return sum;
}

void place_sporadic_sources(double sun_longitude_deg, double t,
                            PlacedSource (&placed)[sporadic_source_count]) {
    const double epsilon = astro::mean_obliquity(t);
    for (int i = 0; i < sporadic_source_count; ++i) {
        // The table gives degrees, the conversion gets radians. The sum is not reduced to one
        // turn: Sun 100 plus offset 270 goes on as 370 degrees.
        const double lambda =
            (sun_longitude_deg + sporadic_sources[i].sun_offset_deg) * astro::radians_per_degree;
        const double beta = sporadic_sources[i].latitude_deg * astro::radians_per_degree;
        astro::ecliptic_to_equatorial(lambda, beta, epsilon, placed[i].dec_rad, placed[i].ra_rad);
    }
}

} // namespace stelor::flux
