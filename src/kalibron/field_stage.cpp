// Field identification: the observer moves, turns and scales the projected catalog until it
// matches the image; the stage ends with Enter once at least four catalog stars are in the field.
#include "common/platform/drawing.h"
#include "common/platform/key_codes.h"
#include "kalibron/measure/catalog_projection.h"
#include "kalibron/measure/field_drawing.h"
#include "kalibron/measure/field_keys.h"
#include "kalibron/session.h"

namespace kalibron {

namespace {

measure::FieldState field_of(const ToolState& st, int u) {
    measure::FieldState f;
    f.ra0_hours = st.centre_ra_hours[u];
    f.dec0_deg = st.centre_dec_deg[u];
    f.tilt_deg = st.tilt_deg;
    f.field_deg = st.diameter_deg;
    f.limit_mag = st.limiting_mag;
    return f;
}

void keep_field(ToolState& st, int u, const measure::FieldState& f) {
    st.centre_ra_hours[u] = static_cast<float>(f.ra0_hours);
    st.centre_dec_deg[u] = static_cast<float>(f.dec0_deg);
    st.tilt_deg = f.tilt_deg;
    st.diameter_deg = static_cast<float>(f.field_deg);
    st.limiting_mag = static_cast<float>(f.limit_mag);
}

void keep_background(Session& s) {
    platform::copy_to_bytes(s.screen.catalog, s.images.star.get(),
                            static_cast<std::size_t>(s.state.width * s.state.height));
}

} // namespace

int project_field(Session& s, int u, bool make_list) {
    ToolState& st = s.state;
    return measure::project_catalog(*st.catalog, field_of(st, u), st.circle, st.width, st.height,
                                    s.screen.catalog, make_list ? st.visible.get() : nullptr);
}

void draw_catalog_background(Session& s) {
    platform::clear(s.screen.catalog, 0);
    measure::draw_field_disc(s.screen.catalog, s.state.circle);
    keep_background(s);
}

bool stage_field_identification(Session& s, int u) {
    ToolState& st = s.state;
    const bool drift_second = st.drift && u > 0;
    const int help = drift_second ? help_field_drift : help_field;
    s.screen.label_catalog("Star Catalog");
    show_help(s.screen, help);
    draw_catalog_background(s);
    project_field(s, u, false);
    measure::FieldState field = field_of(st, u);
    s.keys.discard_waiting();
    for (;;) {
        const int key = s.keys.next();
        // Without further keys the field is taken as it stands, if it can be used.
        if (key == key_input_end) return project_field(s, u, true) > 3;
        if (key == 'a' && !drift_second) {
            // The field found from the detected stars; the observer confirms it with Enter.
            show_help(s.screen, help_computing);
            const bool found = identify_field_automatically(s, u);
            show_help(s.screen, help);
            if (!found) {
                // In place of the help's last line.
                const core::GreyView& d = s.screen.dialog;
                platform::fill_rectangle(d, platform::DrawColours{0, 0}, 0, 168, d.width - 1,
                                         d.height - 1);
                s.screen.text(d, 10, 172,
                              "No field found: too few stars or no match in the catalog!");
                continue;
            }
            field = field_of(st, u);
            platform::copy_from_bytes(s.screen.catalog, s.images.star.get(),
                                      static_cast<std::size_t>(st.width * st.height));
            project_field(s, u, false);
            redraw_state(s, u);
            continue;
        }
        const measure::FieldKeyResult result = measure::apply_field_key(field, key, drift_second);
        if (result == measure::FieldKeyResult::ignored) continue;
        if (result == measure::FieldKeyResult::enter) {
            if (project_field(s, u, true) > 3) return true;
            show_help(s.screen, help_four_visible);
            if (s.keys.next() == key_input_end) return false;
            show_help(s.screen, help);
            continue;
        }
        keep_field(st, u, field);
        // A field moved by hand is no longer the one the identification found.
        st.solution_image = -1;
        if (result == measure::FieldKeyResult::grid_switched) {
            if (field.grid) {
                measure::draw_orientation_grid(s.screen.image, s.screen.catalog, st.circle);
                keep_background(s);
            } else {
                show_working_image(s);
                draw_catalog_background(s);
            }
        }
        platform::copy_from_bytes(s.screen.catalog, s.images.star.get(),
                                  static_cast<std::size_t>(st.width * st.height));
        project_field(s, u, false);
        redraw_state(s, u);
    }
}

} // namespace kalibron
