// Reference star selection: the screen side of the selection's key machine. A crosshair (the
// candidate, always the last record of the list) sits on an image star, the nearest catalog star
// of the field is proposed, and every key changes the lists through the selection and redraws
// what it asks for; the limit dialog, the coordinate-grid screen and the question before leaving
// the image run here.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/platform/bell.h"
#include "common/platform/key_codes.h"
#include "common/platform/sleep.h"
#include "kalibron/measure/auto_selection.h"
#include "kalibron/measure/high_pass.h"
#include "kalibron/measure/selection.h"
#include "kalibron/measure/selection_keys.h"
#include "kalibron/measure/selection_marks.h"
#include "kalibron/measure/zoom.h"
#include "kalibron/session.h"

namespace kalibron {

namespace {

// What the helpers of one selection run hand to each other. The selection points at the state's
// star lists but holds its own copies of first_index, display_from and order, which sync_back
// carries over; help is the text to show again after a dialog.
struct Stage {
    Session& s;
    int u;
    int help;
    // In a drift run this is set on the first image, because end_of_run keeps that image's stars
    // alone; otherwise on the last image.
    bool last_image;
    measure::Selection selection;
    measure::SelectionFit fit;
};

// Needs at least one record in the list. stage_selection appends the candidate before the first
// call, and leave copies the record before it shortens the list.
measure::RefStarRecord& candidate(Stage& g) {
    return g.s.state.list->records[g.s.state.list->count - 1];
}

// The contrast goes in by reference and may come back changed: a factor within 0.1 of 1 is set to
// 1.
void draw_zoom(Stage& g) {
    ToolState& st = g.s.state;
    const RefStarRecord& c = candidate(g);
    measure::draw_zoom(image_view(st, g.s.images.working.get()), c.x_px, c.y_px, st.zoom.invert,
                       st.zoom.crosshair, st.zoom.contrast, g.s.screen.zoom);
}

// Copies display_from from the state into the selection, the opposite direction to sync_back, so a
// value changed by the selection has to be synced back first or it is overwritten here.
void draw_marks(Stage& g) {
    ToolState& st = g.s.state;
    g.selection.display_from = st.display_from;
    measure::draw_marks(image_view(st, g.s.images.working.get()), g.s.screen.image,
                        g.s.screen.catalog, image_view(st, g.s.images.star.get()), st.zoom.invert,
                        *st.visible, g.selection.proposal, *st.list, st.display_from);
}

// The drawing functions read the tool state, so this must run after a change in the selection and
// before the redraw. The star list needs no copying, being shared through a pointer.
void sync_back(Stage& g) {
    ToolState& st = g.s.state;
    st.first_index = g.selection.first_index;
    st.display_from = g.selection.display_from;
    st.order = g.selection.order;
}

// The limit dialog of L: the entered limit, or 0 when nothing is to be deleted.
float limit_dialog(Stage& g, bool& ended) {
    Session& s = g.s;
    // Each turn begins with an empty entry, so answering N to the question below starts the typing
    // over.
    for (;;) {
        measure::LimitEntry entry;
        char text[160];
        for (;;) {
            platform::clear(s.screen.dialog, 0);
            std::snprintf(text, sizeof text, "Please, enter the maximum L1O position error: %s_ ",
                          entry.text);
            s.screen.text(s.screen.dialog, 20, 10, text);
            const int key = s.keys.next();
            if (key == key_input_end) {
                // A result of 0 also stands for Esc; this flag tells the caller that no key will
                // follow and the stage has to end.
                ended = true;
                return 0.0f;
            }
            if (key == platform::key_esc) return 0.0f;
            if (key == platform::key_enter) break;
            measure::limit_entry_key(entry, key);
        }
        const float limit = static_cast<float>(std::atof(entry.text));
        // atof gives 0 for an empty or unreadable entry, which ends the dialog like Esc; written
        // as a negated comparison, the test would catch a NaN too.
        if (!(limit > 0)) return 0.0f;
        const measure::LimitPreview p = measure::limit_preview(*s.state.list, limit);
        platform::clear(s.screen.dialog, 0);
        std::snprintf(text, sizeof text, "Please, enter the maximum L1O position error: %s ",
                      entry.text);
        s.screen.text(s.screen.dialog, 20, 10, text);
        std::snprintf(text, sizeof text, "The number of stars will reduce by %.1f%% from %i to %i.",
                      p.percent, p.count, p.count - p.above);
        s.screen.text(s.screen.dialog, 20, 40, text);
        // The question moves from 70 to 160 when the warning takes the rows 70, 90, 110 and 130.
        int question_y = 70;
        if (p.warn) {
            s.screen.text(s.screen.dialog, 20, 70,
                          "WARNING: You should delete real outliers only, typically no");
            s.screen.text(s.screen.dialog, 20, 90,
                          "more than 10% of all stars. Otherwise the position error will");
            s.screen.text(s.screen.dialog, 20, 110,
                          "be underestimated, and the calcualtion of the limiting magnitues");
            s.screen.text(s.screen.dialog, 20, 130, "in Stelor may fail.");
            question_y = 160;
        }
        s.screen.text(s.screen.dialog, 20, question_y,
                      "Do you want to continue with the chosen value (Y/N)?");
        for (;;) {
            const int key = s.keys.next();
            if (key == key_input_end) {
                ended = true;
                return 0.0f;
            }
            if (key == 'y' || key == 'Y' || key == platform::key_enter) return limit;
            if (key == platform::key_esc) return 0.0f;
            // Leaves the inner loop only, which brings back the entry of the limit; other keys are
            // ignored.
            if (key == 'n' || key == 'N') break;
        }
    }
}

// The coordinate-grid screen (c, C). False when the key input ended.
bool coordinate_grid(Stage& g) {
    Session& s = g.s;
    ToolState& st = s.state;
    // The grid is kept in the scratch image, so it can be copied back under the crosshair after
    // every move without another fit.
    const core::GreyView overlay = image_view(st, s.images.scratch.get());
    // Taken once on entry: the grids drawn after a change of order still get the mean error from
    // before the screen was opened.
    const float mean = st.list->mean_error_arcmin;
    show_help(s.screen, help_computing);
    platform::clear(overlay, 0);
    measure::coordinate_grid_overlay(g.selection, g.fit, mean, overlay);
    platform::copy_view(overlay, s.screen.catalog, 0, 0);
    platform::clear(s.screen.dialog, 0);
    bool moved = false;
    // The count includes the candidate, so the grid can be worked with from seven identified stars
    // on (7 + 1 = 8).
    if (st.list->count > 7) {
        show_help(s.screen, help_grid);
        for (;;) {
            const int key = s.keys.next();
            if (key == key_input_end) return false;
            if (key == platform::key_enter) break;
            // A move only shifts the candidate and is noted; the catalog star for its new place is
            // looked up once, on leaving the screen.
            if (measure::move_candidate(g.selection, key)) {
                moved = true;
                draw_zoom(g);
                show_working_image(s);
                const RefStarRecord& c = candidate(g);
                const platform::DrawColours black{0, 0}, white{255, 0};
                // Stops before the last record, the candidate, which is shown by the long white
                // lines instead of a small black cross.
                for (int i = 0; i < st.list->count - 1; ++i) {
                    const int x = static_cast<int>(st.list->records[i].x_px);
                    const int y = static_cast<int>(st.list->records[i].y_px);
                    platform::draw_line(s.screen.image, black, x - 2, y, x + 2, y);
                    platform::draw_line(s.screen.image, black, x, y - 2, x, y + 2);
                }
                // Wipes the crosshair of the previous position from the catalog window, as
                // show_working_image did for the image window; the new lines must therefore come
                // after both.
                platform::copy_view(overlay, s.screen.catalog, 0, 0);
                const int cx = static_cast<int>(c.x_px), cy = static_cast<int>(c.y_px);
                for (const core::GreyView* w : {&s.screen.image, &s.screen.catalog}) {
                    platform::draw_line(*w, white, 0, cy, st.width - 1, cy);
                    platform::draw_line(*w, white, cx, 0, cx, st.height - 1);
                }
            } else if (key == 'o') {
                // Below 12 records, the candidate included, the order switches between 1 and 2,
                // and a 3 falls back to 1. From 12 on it runs 1, 2, 3, 1, since 3 % 3 + 1 = 1.
                if (st.list->count < 12)
                    g.selection.order = g.selection.order == 1 ? 2 : 1;
                else
                    g.selection.order = g.selection.order % 3 + 1;
                sync_back(g);
                show_help(s.screen, help_computing);
                platform::clear(overlay, 0);
                measure::coordinate_grid_overlay(g.selection, g.fit, mean, overlay);
                platform::copy_view(overlay, s.screen.catalog, 0, 0);
                redraw_state(s, g.u);
                show_help(s.screen, help_grid);
            }
        }
    } else {
        show_help(s.screen, help_grid_few);
        for (;;) {
            const int key = s.keys.next();
            if (key == key_input_end) return false;
            if (key == platform::key_enter) break;
        }
    }
    show_help(s.screen, g.help);
    if (moved) {
        measure::rematch(g.selection);
        redraw_state(s, g.u);
    }
    // The grid has overwritten the catalog window, so the marks have to be drawn again even when
    // nothing was moved.
    draw_marks(g);
    return true;
}

// Esc: the warning or the question. True when the image is left; `ended` when the key input
// ended while the image cannot be left.
bool leave(Stage& g, measure::SelectionRequest request, bool& ended) {
    Session& s = g.s;
    ToolState& st = s.state;
    // A copy, not a reference: the record leaves the list on the next line and is needed again if
    // the observer stays.
    const RefStarRecord kept = candidate(g);
    // The candidate is no identified star. With it gone the table shows what would be kept, and on
    // a yes the list is already in the form that the next image or the output needs.
    --st.list->count;
    draw_star_table(s.screen, st, g.u, st.list->count > 4);
    if (request == measure::SelectionRequest::too_few_warning) {
        show_help(s.screen, help_four_identified);
        ended = s.keys.next() == key_input_end;
    } else {
        show_help(s.screen, help_leave);
        // Keys typed ahead must not answer the question.
        s.keys.discard_waiting();
        const int key = s.keys.next();
        // Without further keys the measurement of the image is complete as it stands.
        if (key == 'y' || key == 'Y' || key == key_input_end) return true;
    }
    // The observer stays, so the candidate becomes the last record again, as candidate() and the
    // key handling expect.
    st.list->records[st.list->count++] = kept;
    redraw_state(s, g.u);
    show_help(s.screen, g.help);
    return false;
}

} // namespace

// Connects the selection to the state's lists, prepares the windows and then handles one key per
// turn. True means the image was left through leave, with the candidate already off the list;
// false means the key input ended before that was possible.
bool stage_selection(Session& s, int u) {
    ToolState& st = s.state;
    const bool drift_second = st.drift && u > 0;
    Stage g{s,
            u,
            drift_second ? help_selection_drift : help_selection,
            st.drift ? u == 0 : u == st.image_count - 1,
            {},
            {}};
    measure::Selection& sel = g.selection;
    sel.list = st.list.get();
    sel.visible = st.visible.get();
    sel.detected = st.detected.get();
    sel.catalog = &st.catalog->records;
    sel.width = st.width;
    sel.height = st.height;
    sel.first_index = st.first_index;
    sel.display_from = st.display_from;
    sel.second_drift_image = drift_second;
    sel.sidereal_offset_hours = st.sidereal_offset_hours;
    sel.offset_t_cent = st.offset_t_cent;
    sel.order = st.order;
    g.fit.plate = st.plate.get();
    g.fit.site = plate_site(st);
    g.fit.circle = st.circle;
    g.fit.raw = image_view(st, s.images.raw.get());
    g.fit.drift = &st.drift_state;
    g.fit.sink = &s.console;

    show_help(s.screen, g.help);
    draw_catalog_background(s);
    project_field(s, u, true);
    // From here on the star buffer holds the catalog window's picture without marks instead of the
    // star image. draw_marks is given it for each redraw, and end_of_run copies it back to the
    // window.
    platform::copy_to_bytes(s.screen.catalog, s.images.star.get(),
                            static_cast<std::size_t>(st.width * st.height));
    // The zoom and filter settings start anew; the inversion stays.
    const int invert = st.zoom.invert;
    st.zoom = measure::ZoomSettings{};
    st.zoom.invert = invert;
    // Filtered from the raw image, so repeated changes of the filter settings do not build up on
    // one another.
    measure::high_pass(g.fit.raw, image_view(st, s.images.working.get()), st.zoom.filter_size,
                       st.zoom.filter_power, st.zoom.invert);
    show_working_image(s);
    // The crosshair starts in the middle, at (192, 144) for a 384 x 288 image. This has to come
    // before the first draw_zoom, which reads the candidate.
    measure::append_candidate(sel, static_cast<float>(st.width / 2),
                              static_cast<float>(st.height / 2));
    draw_zoom(g);
    measure::rematch(sel);
    // The candidate has been through no fit, so its error starts at 0 instead of whatever that
    // slot held before.
    st.list->error_arcmin[st.list->count - 1] = 0.0f;
    redraw_state(s, u);
    draw_marks(g);
    for (;;) {
        // Drops keys that queued up during the last redraw, so a held arrow key does not run on
        // after its release.
        s.keys.discard_waiting();
        const int key = s.keys.next();
        if (key == key_input_end) {
            // The script is over: leave the image as Esc and y would, if it can be left.
            bool ended = true;
            const measure::SelectionRequest request =
                measure::leave_check(sel, g.last_image) == measure::LeaveCheck::warn_too_few
                    ? measure::SelectionRequest::too_few_warning
                    : measure::SelectionRequest::leave_question;
            const bool left = leave(g, request, ended);
            sync_back(g);
            return left;
        }
        // On the second image of a drift run the key is not taken here and goes on to
        // selection_key like the others.
        if (key == 'a' && !drift_second) {
            // Every unambiguous pair, the fit and the outliers removed; editable afterwards.
            show_help(s.screen, help_computing);
            // The identified camera places the catalog stars while the field is the one the
            // identification found.
            const bool solved = st.solution && st.solution_image == u && st.solution->found;
            // Works with detected_all, the copy taken right after the detection, besides the
            // detected list that the selection holds. The camera is null unless the identification
            // succeeded on this very image.
            measure::auto_select(sel, g.fit, *st.detected_all,
                                 solved ? &st.solution->camera : nullptr);
            sync_back(g);
            show_help(s.screen, g.help);
            draw_zoom(g);
            redraw_state(s, u);
            draw_marks(g);
            continue;
        }
        // The outcome's flags say which parts of the screen are out of date; the zoom settings are
        // changed directly in the state.
        measure::SelectionOutcome o =
            measure::selection_key(sel, st.zoom, g.fit, key, g.last_image);
        sync_back(g);
        if (!o.handled) continue;
        if (o.request == measure::SelectionRequest::limit_dialog) {
            bool ended = false;
            const float limit = limit_dialog(g, ended);
            platform::clear(s.screen.dialog, 0);
            show_help(s.screen, g.help);
            if (ended) return false;
            // The outcome of the deletion replaces that of the key, so the redraws below follow
            // what the refit changed. With a limit of 0 the key's own outcome stays.
            if (limit > 0) o = measure::delete_above_limit_and_refit(sel, g.fit, limit);
            sync_back(g);
        } else if (o.request == measure::SelectionRequest::coordinate_grid) {
            if (!coordinate_grid(g)) return false;
            sync_back(g);
            continue;
        } else if (o.request == measure::SelectionRequest::too_few_warning ||
                   o.request == measure::SelectionRequest::leave_question) {
            bool ended = false;
            if (leave(g, o.request, ended)) return true;
            if (ended) return false;
            // leave has already restored the candidate, the table and the help text; only the
            // marks remain to be redrawn.
            draw_marks(g);
            continue;
        }
        // 255 - v undoes itself, so a second inversion restores the picture. The star buffer is
        // turned too, because it is the background of the catalog window.
        if (o.invert) {
            const std::size_t n = static_cast<std::size_t>(st.width * st.height);
            for (std::size_t i = 0; i < n; ++i) {
                s.images.working[i] = static_cast<std::uint8_t>(255 - s.images.working[i]);
                s.images.star[i] = static_cast<std::uint8_t>(255 - s.images.star[i]);
            }
        }
        // Has to follow the inversion: the working image is rebuilt from the raw one with the
        // current invert setting, and turning it afterwards would invert it twice.
        if (o.filter)
            measure::high_pass(g.fit.raw, image_view(st, s.images.working.get()),
                               st.zoom.filter_size, st.zoom.filter_power, st.zoom.invert);
        // The zoom and the marks are drawn from the working image, so they come after both changes
        // to it.
        if (o.zoom) draw_zoom(g);
        if (o.marks) draw_marks(g);
        if (o.table || o.data_screen) redraw_state(s, u);
        if (o.beep) {
            platform::sound_tone();
            platform::sleep_ms(100);
        }
    }
}

} // namespace kalibron
