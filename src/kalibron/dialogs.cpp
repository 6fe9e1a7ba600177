// The simple dialogs of the per-image sequence: site, operation mode, reference date and time,
// plate centre and star threshold.
#include <cstdio>
#include <cstring>

#include "common/platform/drawing.h"
#include "common/platform/image_buffer.h"
#include "common/platform/key_codes.h"
#include "kalibron/dialog_keys.h"
#include "kalibron/measure/star_image.h"
#include "kalibron/session.h"

namespace kalibron {

namespace {

// Draws the plate circle and its diagonal cross into the image window over the working image.
void show_plate_circle(Session& s) {
    // The fresh working image wipes the circle of the previous position; without it each key would
    // leave another circle behind.
    show_working_image(s);
    const PlateCircle& c = s.state.circle;
    const platform::DrawColours white{255, 0};
    const int x = static_cast<int>(c.x_px), y = static_cast<int>(c.y_px);
    const int r = static_cast<int>(c.radius_px);
    platform::draw_circle(s.screen.image, white, x, y, r, r);
    platform::draw_line(s.screen.image, white, x - 5, y - 5, x + 5, y + 5);
    platform::draw_line(s.screen.image, white, x + 5, y - 5, x - 5, y + 5);
}

// Marks the star-image pixels above the noise level in the scratch image and shows it in the
// catalog window.
void show_star_pixels(Session& s) {
    // The marks go into the scratch image so that the star image stays intact as the source for
    // the next noise level.
    const core::GreyView scratch = image_view(s.state, s.images.scratch.get());
    measure::mark_star_pixels(image_view(s.state, s.images.star.get()), s.state.noise_level,
                              scratch);
    platform::copy_view(scratch, s.screen.catalog, 0, 0);
}

} // namespace

// Returns false only when the input ends while the mode is still unknown. A mode that is already
// set is not asked for again.
bool stage_site_and_mode(Session& s) {
    ToolState& st = s.state;
    show_help(s.screen, help_site);
    draw_data_screen(s.screen, st, 0);
    // Drops keys typed ahead, so that a second Enter from the step before does not confirm this
    // dialog unseen.
    s.keys.discard_waiting();
    for (;;) {
        const int key = s.keys.next();
        // The end of input acts like Enter here: the site shown is taken.
        if (key == key_input_end || key == platform::key_enter) break;
        if (site_key(key, st.sites.count, st.site_index)) draw_data_screen(s.screen, st, 0);
    }
    if (st.mode == Mode::unknown) {
        show_help(s.screen, help_mode);
        s.keys.discard_waiting();
        for (;;) {
            const int key = s.keys.next();
            // Unlike the site, an unknown mode has no value to go on with, so the end of input
            // ends the stage.
            if (key == key_input_end) return false;
            if (key == 'u' || key == 'U') st.mode = Mode::unguided;
            if (key == 'g' || key == 'G') st.mode = Mode::guided;
            if (st.mode != Mode::unknown) break;
        }
        draw_data_screen(s.screen, st, 0);
    }
    return true;
}

// Edits the instant of image u in place. There is no way to cancel: Enter and the end of input
// both keep what is shown.
void run_date_and_time_dialog(Session& s, int u) {
    show_help(s.screen, help_date_time);
    draw_data_screen(s.screen, s.state, u);
    s.keys.discard_waiting();
    for (;;) {
        const int key = s.keys.next();
        if (key == key_input_end || key == platform::key_enter) return;
        if (date_key(key, s.state.instants[u])) draw_data_screen(s.screen, s.state, u);
    }
}

bool stage_plate_centre(Session& s, int u) {
    show_help(s.screen, help_plate_centre);
    show_plate_circle(s);
    redraw_state(s, u);
    s.keys.discard_waiting();
    for (;;) {
        const int key = s.keys.next();
        if (key == key_input_end || key == platform::key_enter) break;
        if (!plate_centre_key(key, s.state.circle)) continue;
        show_plate_circle(s);
        redraw_state(s, u);
    }
    // The keys change only radius_px, so the stored square is out of date until the dialog ends. A
    // radius of 240 gives 57600. Code that relies on the square must run after this line.
    s.state.circle.radius2_px2 = s.state.circle.radius_px * s.state.circle.radius_px;
    return true;
}

bool stage_star_threshold(Session& s, int u) {
    ToolState& st = s.state;
    s.screen.label_catalog("    Stars   ");
    show_help(s.screen, help_threshold);
    show_working_image(s);
    platform::clear(s.screen.catalog, 0);
    // The star image is built once, from the mask and the circle as they stand on entry, so the
    // plate circle must be settled before this stage. The keys below change only the noise level
    // used for marking, which saves a rebuild at each key.
    measure::build_star_image(image_view(st, s.images.working.get()),
                              image_view(st, s.images.mask.get()), st.circle, st.noise_level,
                              image_view(st, s.images.star.get()), {});
    show_star_pixels(s);
    draw_data_screen(s.screen, st, u);
    s.keys.discard_waiting();
    for (;;) {
        const int key = s.keys.next();
        if (key == key_input_end || key == platform::key_enter) break;
        // Keys without a meaning here skip the redraw; a key at the limit of the range still
        // counts and redraws the same picture.
        if (!threshold_key(key, st.noise_level)) continue;
        show_star_pixels(s);
        draw_data_screen(s.screen, st, u);
    }
    return true;
}

} // namespace kalibron
