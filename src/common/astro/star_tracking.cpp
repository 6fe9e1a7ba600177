/*
 * Runs one complete star tracking pass and carries its outcome into the next through the state.
 * The image is first consumed by the extraction, then matched against a catalog list, and finally
 * reused as the canvas for the marks. The estimates drawn from the matches then set the catalog
 * limit and noise level that the following pass starts with.
 */
#include "common/astro/star_tracking.h"

#include "common/astro/limiting_magnitude.h"

namespace astro {

StarTrackingResult track_stars(const StarTrackingSettings& settings, StarTrackingState& state,
                               int frame, const int* row_frames, const core::GreyView& stars,
                               StarTrackingIo& io, StarTrackingWork& work) {
    const PhotometricCoefficients& photometry = settings.photometry;
    if (state.header_pending) {
        // The header gets the noise level before this pass steers it, so it records the value the
        // run began with.
        io.write_reference_header(state.noise_level);
        state.header_pending = false;
        state.star_counter = 0;
        state.catalog_limit_mag =
            first_catalog_limit(photometry.faintest_mag, photometry.nominal_limit_mag);
    }

    // Must come before draw_star_marks, which overwrites the same pixels.
    extract_stars(stars, photometry, settings.max_star_diameter_px, work.detected);
    work.listed.count = 0;
    // The count is zeroed again on failure, so a partly filled list is not used. The pass still
    // goes on with no listed stars, and detected stars are drawn as unmatched.
    if (!io.list_field_stars(state.catalog_limit_mag, work.listed)) work.listed.count = 0;
    refer_to_row_instants(work.listed, frame, row_frames, stars.height, settings.frames_per_second);
    const float radius_sq =
        match_radius_sq_px(settings.mean_l1o_arcmin, stars.height, settings.field_deg);
    match_stars(work.listed, work.detected, radius_sq, work.matches);
    draw_star_marks(stars, work.listed, work.detected, work.matches, photometry.faintest_mag);

    StarTrackingResult result;
    result.listed = work.listed.count;
    result.detected = work.detected.count;
    result.matched = work.matches.count;
    // Relies on the list being ordered brightest first, which makes its last row the faintest.
    result.faintest_listed_mag =
        work.listed.count > 0 ? work.listed.rows[work.listed.count - 1].magnitude : 0.0f;
    result.limit_mag =
        limit_estimate(work.listed, work.matches.count, work.matches.first_matched_listed);

    // Five pairs are enough by themselves; with four or fewer, the stars are written only if the
    // limit estimate exceeds 1.
    if (work.matches.count > 4 || result.limit_mag > 1.0f) {
        for (int i = 0; i < work.matches.count; ++i) {
            const FieldStar& listed = work.listed.rows[work.matches.pairs[i].listed];
            const DetectedStar& found = work.detected.rows[work.matches.pairs[i].detected];
            ReferenceStar star;
            star.mag = listed.magnitude;
            star.bv = listed.b_v;
            star.sum = found.sum;
            star.ra_hours = listed.ra_hours;
            star.dec_deg = listed.dec_deg;
            star.x = found.x;
            star.y = found.y;
            // Incremented before use, so the first star line has index 1 and numbering continues
            // across passes.
            io.write_reference_star(++state.star_counter, star);
        }
    }

    state.catalog_limit_mag =
        next_catalog_limit(result.limit_mag, photometry.nominal_limit_mag, work.listed);
    star_fractions(work.matches.count, work.detected.count, state.matched_fraction,
                   state.expected_fraction);
    // Comes after star_fractions, because it steers by the two fractions kept in the state.
    state.noise_level =
        steer_noise_level(state.noise_level, state.matched_fraction, state.expected_fraction);
    return result;
}

} // namespace astro
