/*
 * Copies the reference list into a plate record, fits the plate model and writes each star's
 * position error back to the list. load_plate must run first, since fit_with_errors takes the
 * stars, their count and the order from the plate. The fit runs in stages: one to find the sky
 * position of the circle's centre, then refits about that point for the errors, the last of them
 * with all stars. The frame size and the optional grid are derived from that final model.
 */
#include "kalibron/measure/tool_plate_fit.h"

#include "common/astro/astro_constants.h"
#include "common/astro/coordinate_grid.h"
#include "common/astro/fit_plate.h"
#include "common/astro/pixel_to_sky.h"
#include "common/astro/plate_quality.h"
#include "common/astro/position_error.h"

#include <cmath>

namespace kalibron::measure {
namespace {

// Leave-one-out costs one fit per star plus the first and the final one, 302 at this limit; above
// it two fits are enough.
constexpr int leave_one_out_limit = 300;

double star_error_arcmin(const astro::Plate& plate, const astro::ReferenceStar& star) {
    float dec = 0, ra = 0;
    astro::plate_to_sky(plate, star.x, star.y, dec, ra);
    return astro::position_error_arcmin(star.ra_hours, star.dec_deg, ra, dec);
}

// The negated test also sends NaN to 0, and the upper bound keeps the cast within int. 2.5 becomes
// 3.
int rounded_degrees(double v) {
    if (!(v >= 0.0 && v < 1.0e6)) return 0;
    return static_cast<int>(std::floor(v + 0.5));
}

} // namespace

void load_plate(astro::Plate& plate, const ReferenceList& list, int star_count,
                const PlateSite& site, int order, const PlateCircle& circle) {
    if (star_count < 0) star_count = 0;
    if (star_count > astro::max_reference_stars) star_count = astro::max_reference_stars;
    plate.longitude_deg = site.longitude_deg;
    plate.latitude_deg = site.latitude_deg;
    plate.altitude_m = site.altitude_m;
    plate.site_code = site.site_code;
    plate.sidereal_time_0h_hours = 0.0f;
    plate.star_count = star_count;
    plate.order = static_cast<std::int16_t>(order);
    plate.x0_px = circle.x_px;
    plate.y0_px = circle.y_px;
    for (int i = 0; i < star_count; ++i) {
        const RefStarRecord& r = list.records[i];
        plate.stars[i] = {r.mag, r.bv, r.pixel_sum, r.fit_ra_hours, r.dec_deg, r.x_px, r.y_px};
    }
}

bool fit_with_errors(astro::Plate& plate, ReferenceList& list, const PlateCircle& circle,
                     int image_width, int image_height, const core::GreyView& overlay,
                     core::MessageSink& sink, int& frame_size_deg) {
    const int n = plate.star_count;
    if (n < 1) return false;
    if (plate.order < 1) plate.order = 1;
    if (plate.order > astro::max_plate_order) plate.order = astro::max_plate_order;
    // Derived after the order is clamped, so that the two agree.
    plate.term_count = static_cast<std::int16_t>(astro::plate_term_count(plate.order));
    for (auto& row : plate.coefficients) row[0] = row[1] = row[2] = 0.0;
    astro::clear_tangent_point(plate);
    if (!astro::fit_plate(plate, sink)) return false;
    float centre_dec = 0, centre_ra = 0;
    // Has to come before the tangent point is moved, as it relies on the coefficients of the first
    // fit. After the move they no longer match the plate, which is why both branches below fit
    // again.
    astro::plate_to_sky(plate, circle.x_px, circle.y_px, centre_dec, centre_ra);
    plate.x0_px = circle.x_px;
    plate.y0_px = circle.y_px;
    plate.alpha0_rad = static_cast<float>(centre_ra * astro::radians_per_hour);
    plate.delta0_rad = static_cast<float>(centre_dec * astro::radians_per_degree);

    if (n > leave_one_out_limit) {
        if (!astro::fit_plate(plate, sink)) return false;
        for (int i = 0; i < n; ++i)
            plate.position_error_arcmin[i] =
                static_cast<float>(star_error_arcmin(plate, plate.stars[i]));
    } else {
        // Each star against a fit of the others: the last star takes its slot for that fit.
        for (int i = 0; i < n; ++i) {
            const astro::ReferenceStar aside = plate.stars[i];
            // With n = 5 and i = 1 the fit sees stars 0, 4, 2, 3. For the last star this copies it
            // onto itself, and the lowered count alone leaves it out.
            plate.stars[i] = plate.stars[n - 1];
            plate.star_count = n - 1;
            const bool fitted = astro::fit_plate(plate, sink);
            // Star and count are put back before the result is checked, so a failed fit still
            // leaves the plate with its full star list.
            plate.stars[i] = aside;
            plate.star_count = n;
            if (!fitted) return false;
            plate.position_error_arcmin[i] = static_cast<float>(star_error_arcmin(plate, aside));
        }
        // The last fit of the loop lacked star n - 1; this one makes the coefficients rest on all
        // stars again.
        if (!astro::fit_plate(plate, sink)) return false;
    }

    // Saved before the list's mean is overwritten, because the grid scales its diamonds by the
    // mean of the preceding fit.
    const float previous_mean = list.mean_error_arcmin;
    double sum2 = 0.0;
    for (int i = 0; i < n && i < max_reference_records; ++i) {
        list.error_arcmin[i] = plate.position_error_arcmin[i];
        sum2 += double(plate.position_error_arcmin[i]) * plate.position_error_arcmin[i];
    }
    const double mean = std::sqrt(sum2 / n);
    // The fallback 1 also covers a mean that is not finite, so the next call gets a usable divisor
    // for its diamonds.
    list.mean_error_arcmin = mean > 0.0 && std::isfinite(mean) ? static_cast<float>(mean) : 1.0f;

    float top_dec = 0, top_ra = 0, bottom_dec = 0, bottom_ra = 0;
    const float middle = static_cast<float>(image_width / 2);
    astro::plate_to_sky(plate, middle, 0.0f, top_dec, top_ra);
    astro::plate_to_sky(plate, middle, static_cast<float>(image_height - 1), bottom_dec, bottom_ra);
    // The angle between the top and bottom ends of the middle column, arcminutes over 60 to give
    // degrees.
    frame_size_deg = rounded_degrees(
        astro::position_error_arcmin(top_ra, top_dec, bottom_ra, bottom_dec) / 60.0);
    if (overlay.pixels != nullptr) {
        astro::PlateQuality quality;
        quality.frame_size_deg = frame_size_deg;
        quality.mean_l1o_arcmin = previous_mean;
        astro::draw_coordinate_grid(plate, quality, overlay);
    }
    return true;
}

} // namespace kalibron::measure
