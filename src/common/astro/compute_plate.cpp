/*
 * Fits a plate to its reference stars and derives the star errors, the report and the overlay from
 * it. The first fit only serves to locate the plate centre on the sky; once the tangent point has
 * moved there, the coefficients have to be fitted again. The helpers share one Plate and overwrite
 * its coefficients, so a mapping is valid only for the latest fit. The grid comes last because it
 * needs quality values set by the report and by the frame measurement.
 */
#include "common/astro/compute_plate.h"

#include "common/astro/astro_constants.h"
#include "common/astro/calibration_report.h"
#include "common/astro/coordinate_grid.h"
#include "common/astro/fit_plate.h"
#include "common/astro/pixel_to_sky.h"
#include "common/astro/position_error.h"

#include <cmath>
#include <utility>

namespace astro {
namespace {

// Up to this count each star costs one extra fit. report_star_limit must stay equal to it.
constexpr int leave_one_out_limit = 300;

double star_error_arcmin(const Plate& plate, const ReferenceStar& star) {
    float dec = 0, ra = 0;
    plate_to_sky(plate, star.x, star.y, dec, ra);
    return position_error_arcmin(star.ra_hours, star.dec_deg, ra, dec);
}

// Leave-one-out: each star's error against a fit of all the other stars. The star is set aside
// and the last star takes its slot for that fit; the table is restored afterwards.
bool leave_one_out_errors(Plate& plate, core::MessageSink& sink) {
    const int n = plate.star_count;
    for (int i = 0; i < n; ++i) {
        const ReferenceStar aside = plate.stars[i];
        // For the last star this copies the slot onto itself, and the reduced star_count alone
        // leaves the star out.
        plate.stars[i] = plate.stars[n - 1];
        plate.star_count = n - 1;
        const bool fitted = fit_plate(plate, sink);
        // Restored before the result is tested, so the table is whole again on failure too.
        plate.stars[i] = aside;
        plate.star_count = n;
        if (!fitted) return false;
        // The coefficients still come from the fit without this star, so its own position had no
        // influence on them.
        plate.position_error_arcmin[i] = static_cast<float>(star_error_arcmin(plate, aside));
    }
    return true;
}

int rounded_degrees(double v) {
    if (!(v >= 0.0 && v < 1.0e6)) return 0;
    return static_cast<int>(std::floor(v + 0.5));
}

} // namespace

bool compute_plate(Plate& plate, const MappingState& state, const core::CivilTime& instant,
                   const ReferenceSettings& settings, const core::GreyView& overlay,
                   core::MessageSink& sink, PlateQuality& quality) {
    const int n = plate.star_count;
    // The two reductions work in sequence: order 3 with 5 stars drops to 2 here and to 1 on the
    // next line.
    if (n < 11 && plate.order > 2) plate.order = 2;
    if (n < 7 && plate.order > 1) plate.order = 1;
    if (plate.order < 1) plate.order = 1;
    if (plate.order > max_plate_order) plate.order = max_plate_order;
    // Derived after the order has reached its final value, so that the two agree.
    plate.term_count = static_cast<std::int16_t>(plate_term_count(plate.order));
    for (auto& row : plate.coefficients) row[0] = row[1] = row[2] = 0.0;

    // First fit about the stars' mean, then the tangent point at the file's plate centre.
    clear_tangent_point(plate);
    if (!fit_plate(plate, sink)) return false;
    float centre_dec = 0, centre_ra = 0;
    plate_to_sky(plate, settings.centre_x_px, settings.centre_y_px, centre_dec, centre_ra);
    plate.x0_px = settings.centre_x_px;
    plate.y0_px = settings.centre_y_px;
    plate.alpha0_rad = static_cast<float>(centre_ra * radians_per_hour);
    plate.delta0_rad = static_cast<float>(centre_dec * radians_per_degree);

    if (n > leave_one_out_limit) {
        if (!fit_plate(plate, sink)) return false;
        for (int i = 0; i < n; ++i)
            plate.position_error_arcmin[i] =
                static_cast<float>(star_error_arcmin(plate, plate.stars[i]));
    } else {
        if (!leave_one_out_errors(plate, sink)) return false;
        // The loop leaves behind the coefficients of a fit that lacks the last star, so the full
        // table is fitted once more before anything maps with the plate.
        if (!fit_plate(plate, sink)) return false;
    }

    report_calibration(plate, state, instant, settings, sink, quality);

    float top_dec = 0, top_ra = 0, bottom_dec = 0, bottom_ra = 0;
    // The frame size is measured down the middle column, from the first row to the last; 3219
    // arcmin is 53.65 degrees and is stored as 54.
    const float middle = static_cast<float>(overlay.width / 2);
    plate_to_sky(plate, middle, 0.0f, top_dec, top_ra);
    plate_to_sky(plate, middle, static_cast<float>(overlay.height - 1), bottom_dec, bottom_ra);
    quality.frame_size_deg =
        rounded_degrees(position_error_arcmin(top_ra, top_dec, bottom_ra, bottom_dec) / 60.0);

    draw_coordinate_grid(plate, quality, overlay);
    return true;
}

} // namespace astro
