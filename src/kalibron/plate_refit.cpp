/*
 * Fills the shared plate record from the site and the reference stars, fits it, and measures how
 * far the stars lie from where the fit puts them. load_plate has to run first, since
 * fit_with_errors takes the stars and their count from the record. The plate is fitted twice
 * before the errors are taken: the first pass serves to find the sky position of the circle
 * centre, which the second uses as its tangent point. After a true result the record holds the fit
 * to all stars.
 */
#include "kalibron/plate_refit.h"

#include <cmath>

#include "common/astro/astro_constants.h"
#include "common/astro/fit_plate.h"
#include "common/astro/pixel_to_sky.h"
#include "common/astro/position_error.h"

namespace kalibron {

namespace {

constexpr int leave_one_out_limit = 300;

double star_error_arcmin(const astro::Plate& plate, const astro::ReferenceStar& star) {
    float dec = 0, ra = 0;
    astro::plate_to_sky(plate, star.x, star.y, dec, ra);
    return astro::position_error_arcmin(star.ra_hours, star.dec_deg, ra, dec);
}

} // namespace

void load_plate(ToolState& s, int count) {
    astro::Plate& p = *s.plate;
    const SiteRecord& site = s.sites.sites[s.site_index];
    p.longitude_deg = site.longitude_deg;
    p.latitude_deg = site.latitude_deg;
    p.altitude_m = site.altitude_m;
    p.site_code = site.site_code;
    p.sidereal_time_0h_hours = 0.0f;
    p.star_count = count;
    p.order = static_cast<std::int16_t>(s.order);
    p.term_count = static_cast<std::int16_t>(astro::plate_term_count(s.order));
    p.x0_px = s.circle.x_px;
    p.y0_px = s.circle.y_px;
    for (int i = 0; i < count; ++i) {
        const RefStarRecord& r = s.refs[i];
        astro::ReferenceStar& star = p.stars[i];
        star.mag = r.magnitude;
        star.bv = r.colour_index;
        star.sum = r.pixel_sum;
        star.ra_hours = r.fit_ra_hours;
        star.dec_deg = r.dec_deg;
        star.x = r.x_px;
        star.y = r.y_px;
    }
}

bool fit_with_errors(ToolState& s, core::MessageSink& sink) {
    astro::Plate& p = *s.plate;
    const int n = p.star_count;
    if (n < 1) return false;
    for (auto& row : p.coefficients) row[0] = row[1] = row[2] = 0.0;
    astro::clear_tangent_point(p);
    if (!astro::fit_plate(p, sink)) return false;
    float dec = 0, ra = 0;
    astro::plate_to_sky(p, s.circle.x_px, s.circle.y_px, dec, ra);
    p.x0_px = s.circle.x_px;
    p.y0_px = s.circle.y_px;
    p.alpha0_rad = static_cast<float>(ra * astro::radians_per_hour);
    p.delta0_rad = static_cast<float>(dec * astro::radians_per_degree);
    if (!astro::fit_plate(p, sink)) return false;
    if (n > leave_one_out_limit) {
        for (int i = 0; i < n; ++i)
            s.errors_arcmin[i] = static_cast<float>(star_error_arcmin(p, p.stars[i]));
    } else {
        for (int i = 0; i < n; ++i) {
            // The star to leave out is overwritten by the last one and the count cut by one, so
            // the fit sees just the others: with n = 5 and i = 1, slots 0 to 3 hold stars 0, 4, 2,
            // 3. Both are put back before the next turn.
            const astro::ReferenceStar aside = p.stars[i];
            p.stars[i] = p.stars[n - 1];
            p.star_count = n - 1;
            const bool fitted = astro::fit_plate(p, sink);
            p.stars[i] = aside;
            p.star_count = n;
            if (!fitted) {
                // Fits all stars again so that the record is not left with the result of a reduced
                // set; the answer is false either way.
                astro::fit_plate(p, sink);
                return false;
            }
            s.errors_arcmin[i] = static_cast<float>(star_error_arcmin(p, aside));
        }
        // The last turn of the loop fitted the plate without star n - 1; this brings back the fit
        // to all n.
        if (!astro::fit_plate(p, sink)) return false;
    }
    double sum2 = 0;
    for (int i = 0; i < n; ++i) sum2 += double(s.errors_arcmin[i]) * s.errors_arcmin[i];
    double mean = std::sqrt(sum2 / n);
    if (mean == 0.0) mean = 1.0;
    s.mean_error_arcmin = static_cast<float>(mean);
    return true;
}

} // namespace kalibron
