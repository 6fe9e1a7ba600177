// The measurement without keys (kalibron --auto) and the automatic field identification of the
// field stage: the site and time from the command line (else from the settings file and the
// snapshot's name), star detection at the set threshold, the field found from the detected
// stars, every unambiguous pair accepted and the outliers removed; a file only for a sound
// solution.
#include <cstdio>

#include "kalibron/image_time.h"
#include "kalibron/measure/auto_selection.h"
#include "kalibron/measure/auto_threshold.h"
#include "kalibron/measure/field_solver.h"
#include "kalibron/measure/star_image.h"
#include "kalibron/session.h"

namespace kalibron {

// Finds the sky field of image u from `detected_all` and stores its centre, tilt, diameter and
// limiting magnitude in the state. False means either that memory ran out or that no field
// matched; in both cases the field values already in the state stay as they were.
bool identify_field_automatically(Session& s, int u) {
    ToolState& st = s.state;
    if (!st.solver) {
        st.solver.reset(new (std::nothrow) measure::SolverIndex);
        if (!st.solver) return false;
        // The index is built only when `solver` is first allocated and stays in the state, so
        // later calls go straight to the search.
        measure::build_solver_index(*st.catalog, *st.solver);
    }
    if (!st.solution) st.solution.reset(new (std::nothrow) measure::FieldSolution);
    if (!st.solution) return false;
    measure::FieldSolution* const solution = st.solution.get();
    // The search writes into the same solution object that an earlier success used. Clearing the
    // image number first means a failed search leaves -1, not an old number beside overwritten
    // contents.
    st.solution_image = -1;
    const bool found = measure::solve_field(*st.solver, *st.detected_all, st.circle, *solution);
    // Reported before `found` is tested, so an unsuccessful search shows its counts too.
    if (s.line.automatic) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Field search: %i triangle matches, %i pointings refined\n", solution->tried,
                      solution->refined);
        s.console.message(text);
    }
    if (!found) return false;
    st.solution_image = u;
    const measure::FieldState& f = solution->field;
    st.centre_ra_hours[u] = static_cast<float>(f.ra0_hours);
    st.centre_dec_deg[u] = static_cast<float>(f.dec0_deg);
    st.tilt_deg = f.tilt_deg;
    st.diameter_deg = static_cast<float>(f.field_deg);
    st.limiting_mag = static_cast<float>(f.limit_mag);
    return true;
}

namespace {

int automatic_error(Session& s, const char* text) {
    s.console.message(text);
    return exit_error;
}

} // namespace

// Measures image 0 from loading to output without asking anything. Each stage reads what the one
// before left in the session state, so their order matters. Every failure returns through
// automatic_error(), and finish_run() is reached only with a sound solution.
int run_automatic(Session& s) {
    ToolState& st = s.state;
    char text[600];
    if (!stage_load(s, 0)) return automatic_error(s, "");
    if (s.line.has_site) {
        // A site code on the command line takes precedence over the settings file. An unknown code
        // ends the run and does not fall back to the configured site.
        const int index = find_site_code(st.sites, s.line.site_code);
        if (index < 0) {
            std::snprintf(text, sizeof text,
                          "ERROR: The site code %i is not listed in 'kalibron.osc'!\n",
                          s.line.site_code);
            return automatic_error(s, text);
        }
        st.site_index = index;
    } else if (!s.config_gave_site) {
        return automatic_error(s, "ERROR: No observing site: give --site with a site code of "
                                  "'kalibron.osc'!\n");
    }
    st.mode = Mode::unguided;
    Instant t;
    // A given time that cannot be parsed is an error even if the image name carries a usable one;
    // the name is consulted only when no time was given.
    if (s.line.time_text != nullptr) {
        if (!parse_instant(s.line.time_text, t)) {
            std::snprintf(text, sizeof text,
                          "ERROR: The time '%.40s' is not of the form yyyy-mm-ddThh:mm:ss!\n",
                          s.line.time_text);
            return automatic_error(s, text);
        }
    } else if (!instant_from_image_path(s.line.images[0], t)) {
        return automatic_error(s, "ERROR: No time for the snapshot: give --time "
                                  "yyyy-mm-ddThh:mm:ss (the name of the image does not carry "
                                  "it)!\n");
    }
    st.instants[0] = t;
    st.sidereal_offset_hours = 0.0;

    measure::build_star_image(image_view(st, s.images.working.get()),
                              image_view(st, s.images.mask.get()), st.circle, st.noise_level,
                              image_view(st, s.images.star.get()), {});
    // The star image above was built with the old noise level, which is also an input here; the
    // result replaces it before the detection runs.
    st.noise_level =
        measure::choose_star_threshold(image_view(st, s.images.star.get()), st.noise_level,
                                       image_view(st, s.images.scratch.get()), *st.detected);
    stage_star_detection(s, 0);
    std::snprintf(text, sizeof text, "Star threshold %i, detected stars: %i\n", st.noise_level,
                  st.detected_all->count);
    s.console.message(text);
    // Exactly `auto_min_stars` detected stars are still enough to go on.
    if (st.detected_all->count < measure::auto_min_stars)
        return automatic_error(s, "ERROR: Too few stars in the image for a calibration (clouds, "
                                  "daylight or a covered lens?); no file written!\n");
    if (!identify_field_automatically(s, 0))
        return automatic_error(s, "ERROR: Too few stars in the image match the catalog: the "
                                  "field could not be identified (clouds, daylight or a covered "
                                  "lens?); no file written!\n");
    std::snprintf(text, sizeof text,
                  "Field identified: centre %.4f h %+.3f deg, tilt %i deg, diameter %.1f deg\n",
                  st.centre_ra_hours[0], st.centre_dec_deg[0], st.tilt_deg, st.diameter_deg);
    s.console.message(text);

    // Has to follow the identification, which has just stored the field's centre, tilt and
    // diameter for image 0.
    project_field(s, 0, true);
    // The selection borrows the lists by pointer but copies the plain values, so a change to such
    // a copy reaches the state only if it is written back.
    measure::Selection sel;
    sel.list = st.list.get();
    sel.visible = st.visible.get();
    sel.detected = st.detected.get();
    sel.catalog = &st.catalog->records;
    sel.width = st.width;
    sel.height = st.height;
    sel.first_index = st.first_index;
    sel.display_from = st.display_from;
    sel.sidereal_offset_hours = st.sidereal_offset_hours;
    sel.offset_t_cent = st.offset_t_cent;
    sel.order = st.order;
    measure::SelectionFit fit;
    fit.plate = st.plate.get();
    fit.site = plate_site(st);
    fit.circle = st.circle;
    fit.raw = image_view(st, s.images.raw.get());
    fit.drift = &st.drift_state;
    fit.sink = &s.console;
    // The solution pointer is valid here because identify_field_automatically() returned true.
    const measure::AutoSelectionResult r =
        measure::auto_select(sel, fit, *st.detected_all, &st.solution->camera);
    // The candidate the selection keeps is not a star of the file.
    measure::finish_image(sel);
    // `order` is one of the copied values. Without this write-back finish_run(), which gets only
    // the session, would see the value from before the selection.
    st.order = sel.order;
    // The pixel error is the arcminute error divided by the image scale: 1.5' at 3' per pixel
    // prints as 0.50 px. A scale of 0 prints 0.00 and avoids the division. The line comes before
    // the soundness test, so a rejected solution shows its figures as well.
    std::snprintf(text, sizeof text,
                  "Reference stars: %i (%i outliers removed), mean L1O error %.2f' (%.2f px)\n",
                  r.stars, r.removed, r.mean_error_arcmin,
                  r.arcmin_per_px > 0 ? r.mean_error_arcmin / r.arcmin_per_px : 0.0f);
    s.console.message(text);
    if (!r.sound)
        return automatic_error(s, "ERROR: No sound plate solution (too few stars or too large "
                                  "position errors); no file written!\n");
    return finish_run(s);
}

} // namespace kalibron
