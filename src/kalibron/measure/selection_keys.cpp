/*
 * Dispatches one key: the lists or settings change first, and the outcome collects what the caller
 * must redraw or ask. Cursor keys are tried before the switch. Acceptance, deletion and a change
 * of order lead to refit, which picks the plate fit or, on the second drift image, the drift fit.
 * Dialogs are only requested here; the work after the answer is done by
 * delete_above_limit_and_refit, coordinate_grid_overlay and finish_image.
 */
#include "kalibron/measure/selection_keys.h"

#include "common/platform/key_codes.h"
#include "kalibron/measure/star_measurement.h"

#include <cmath>

namespace kalibron::measure {
namespace {

void redraw_after_change(SelectionOutcome& o) {
    o.handled = o.marks = o.table = o.data_screen = true;
}

// Measures before accepting, because the acceptance puts a new candidate in place. The key counts
// as handled even when accept_candidate refuses, but then nothing is redrawn or refitted.
void accept(Selection& s, SelectionFit& fit, bool measure, SelectionOutcome& o) {
    const RefStarRecord& c = s.list->records[s.list->count - 1];
    std::int32_t sum = 0, count = 0;
    if (measure) {
        const StarMeasurement m =
            measure_star(fit.raw, fit.circle, static_cast<int>(std::floor(c.x_px)),
                         static_cast<int>(std::floor(c.y_px)));
        sum = recorded_pixel_sum(m);
        count = m.pixel_count;
    }
    o.handled = true;
    if (!accept_candidate(s, sum, count)) return;
    o.zoom = true;
    redraw_after_change(o);
    refit(s, fit, o);
    // The new candidate is now last, so the star just accepted is at count - 2. Its error is
    // judged after refit, and only when a plate fit was due and did not fail; with a mean of 0.5
    // arcmin it beeps above 1.0.
    const int accepted = s.list->count - 2;
    if (!s.second_drift_image && fit_due(s) && !o.fit_failed &&
        s.list->error_arcmin[accepted] > 2.0f * s.list->mean_error_arcmin)
        o.beep = true;
}

} // namespace

void refit(Selection& s, SelectionFit& fit, SelectionOutcome& outcome) {
    if (!fit_due(s)) {
        if (s.second_drift_image && fit.drift != nullptr) {
            fit.drift->alpha_deg = 0.0f;
            fit.drift->beta_deg = 0.0f;
            fit.drift->vel = 15.042f;
        }
        // With too few stars for a plate fit, the old errors and mean stay in the list.
        return;
    }
    if (s.second_drift_image) {
        if (fit.drift != nullptr && fit.plate != nullptr)
            fit_drift(*fit.plate, *s.list, s.first_index, *fit.drift, nullptr);
        return;
    }
    if (fit.plate == nullptr || fit.sink == nullptr) return;
    // The count minus 1 leaves out the candidate, which is not accepted yet.
    load_plate(*fit.plate, *s.list, s.list->count - 1, fit.site, s.order, fit.circle);
    if (!fit_with_errors(*fit.plate, *s.list, fit.circle, s.width, s.height, {}, *fit.sink,
                         fit.frame_size_deg))
        outcome.fit_failed = true;
}

SelectionOutcome delete_above_limit_and_refit(Selection& s, SelectionFit& fit, float limit_arcmin) {
    SelectionOutcome o;
    o.handled = true;
    if (delete_above_limit(s, limit_arcmin) > 0) {
        redraw_after_change(o);
        refit(s, fit, o);
    }
    return o;
}

bool coordinate_grid_overlay(Selection& s, SelectionFit& fit, float mean_error_arcmin,
                             const core::GreyView& overlay) {
    if (fit.plate == nullptr || fit.sink == nullptr || s.list->count < 2) return false;
    load_plate(*fit.plate, *s.list, s.list->count - 1, fit.site, s.order, fit.circle);
    // The diamonds keep the scale of the mean error in force when the screen was opened.
    const float kept = s.list->mean_error_arcmin;
    s.list->mean_error_arcmin = mean_error_arcmin;
    const bool ok = fit_with_errors(*fit.plate, *s.list, fit.circle, s.width, s.height, overlay,
                                    *fit.sink, fit.frame_size_deg);
    // A failed fit must not leave the borrowed mean in the list, where the beep and the O key
    // would take it as their scale.
    if (!ok) s.list->mean_error_arcmin = kept;
    // Runs after a failed fit too. A pixel drawn as 200 inside the circle stays 200, an empty one
    // becomes 32, and anything drawn outside is cleared to 0.
    for (int y = 0; y < overlay.height; ++y)
        for (int x = 0; x < overlay.width; ++x) {
            std::uint8_t& v = overlay.row(y)[x];
            if (!inside_plate_circle(fit.circle, x, y))
                v = 0;
            else if (v == 0)
                v = 32;
        }
    return ok;
}

// From here on the last record is an accepted star, so functions that work on the candidate must
// wait until append_candidate has added a new one.
void finish_image(Selection& s) {
    if (s.list->count > 0) --s.list->count;
}

SelectionOutcome selection_key(Selection& s, ZoomSettings& zoom, SelectionFit& fit, int key,
                               bool last_image) {
    using namespace platform;
    SelectionOutcome o;
    const bool drift2 = s.second_drift_image;
    // The match distances depend on the position, so a move rematches at once, and a proposal
    // chosen by browsing is lost.
    if (move_candidate(s, key)) {
        rematch(s);
        o.handled = o.zoom = o.marks = o.table = true;
        return o;
    }
    switch (key) {
    case 'n':
    case 'N': {
        float x = 0, y = 0;
        // With no detected star left the candidate stays, but rematch still returns the proposal
        // to the best free entry.
        if (s.detected != nullptr && take_next_star(*s.detected, x, y)) {
            s.list->records[s.list->count - 1].x_px = x;
            s.list->records[s.list->count - 1].y_px = y;
        }
        rematch(s);
        o.handled = o.zoom = o.marks = o.table = o.data_screen = true;
        return o;
    }
    case key_plus:
    case key_minus:
    case key_shift_plus:
    case key_shift_minus: {
        const int direction = key == key_plus || key == key_shift_plus ? 1 : -1;
        const int step = key == key_shift_plus || key == key_shift_minus ? 10 : 1;
        // No rematch here: it would put q back on the first free entry.
        browse_catalog(s, direction, step);
        o.handled = o.marks = o.table = true;
        return o;
    }
    case key_enter:
        accept(s, fit, !drift2, o);
        return o;
    case 'x':
    case 'X':
        accept(s, fit, false, o);
        return o;
    case 'd':
    case 'D':
    case 'l':
    case 'O': {
        o.handled = true;
        bool deleted = false;
        if (key == 'd') deleted = delete_nearest(s);
        if (key == 'D') deleted = delete_largest_error(s);
        if (key == 'l') deleted = delete_last(s);
        // A mean of 0.5 arcmin gives a limit of 1.0; a mean of 0 gives 0, which deletes nothing.
        if (key == 'O') deleted = delete_above_limit(s, 2.0f * s.list->mean_error_arcmin) > 0;
        if (deleted) {
            redraw_after_change(o);
            refit(s, fit, o);
        }
        return o;
    }
    case 'L':
        o.handled = true;
        if (s.first_index + 1 < s.list->count) o.request = SelectionRequest::limit_dialog;
        return o;
    case 'o':
        o.handled = true;
        if (!drift2 && change_order(s)) {
            o.table = o.data_screen = true;
            refit(s, fit, o);
        }
        return o;
    case 'c':
    case 'C':
        o.handled = true;
        if (!drift2 && s.list->count >= 5) o.request = SelectionRequest::coordinate_grid;
        return o;
    case 't':
        o.handled = true;
        if (!drift2) {
            s.display_from = s.display_from == 0 ? s.first_index : 0;
            o.marks = true;
        }
        return o;
    case 'e':
        // The test comes before the step, so the contrast can pass 20: 19 becomes 24.7, and the
        // next e leaves it there.
        if (zoom.contrast < 20.0) zoom.contrast *= 1.3;
        o.handled = o.zoom = true;
        return o;
    case 'E':
        if (zoom.contrast > 0.2) zoom.contrast /= 1.3;
        o.handled = o.zoom = true;
        return o;
    case 'g':
    case 'G':
        zoom.crosshair = !zoom.crosshair;
        o.handled = o.zoom = true;
        if (key == 'G') {
            rematch(s);
            o.marks = o.table = true;
        }
        return o;
    case 's':
    case 'S':
    case 'p':
    case 'P':
    case 'r':
        // Here the upper limits are tested on the result: from 1.3 the size climbs to 2.9, since
        // 3.1 is refused, and the power from 0 to 9.9, since 10.2 is refused. A refused step still
        // asks for the filter and rematches.
        if (key == 's' && zoom.filter_size + 0.2 <= 3.0) zoom.filter_size += 0.2;
        if (key == 'S') zoom.filter_size = std::fmax(1.3, zoom.filter_size - 0.2);
        if (key == 'p' && zoom.filter_power + 0.3 <= 10.0) zoom.filter_power += 0.3;
        if (key == 'P') zoom.filter_power = std::fmax(0.0, zoom.filter_power - 0.3);
        if (key == 'r') {
            zoom.contrast = 1.0;
            zoom.filter_power = 0.0;
            zoom.filter_size = 1.3;
        }
        rematch(s);
        o.handled = o.filter = o.zoom = o.marks = o.table = true;
        return o;
    case 'i':
    case 'I':
        zoom.invert = 255 - zoom.invert;
        rematch(s);
        o.handled = o.invert = o.zoom = o.marks = o.table = true;
        return o;
    case key_esc:
        o.handled = true;
        o.request = leave_check(s, last_image) == LeaveCheck::warn_too_few
                        ? SelectionRequest::too_few_warning
                        : SelectionRequest::leave_question;
        return o;
    default:
        return o;
    }
}

} // namespace kalibron::measure
