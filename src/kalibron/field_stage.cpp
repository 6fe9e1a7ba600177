// Field identification: the observer moves, turns and scales the projected catalog until it
// matches the image; the stage ends with Enter once at least four catalog stars are in the field.
#include <algorithm>
#include <cmath>

#include "common/astro/astro_constants.h"
#include "common/platform/drawing.h"
#include "common/platform/key_codes.h"
#include "kalibron/catalog_projection.h"
#include "kalibron/session.h"

namespace kalibron {

namespace {

using namespace platform;

FieldView field_view(const Session& s, int u) {
    const ToolState& st = s.state;
    FieldView v;
    v.ra_hours = st.centre_ra_hours[u];
    v.dec_deg = st.centre_dec_deg[u];
    v.tilt_deg = st.tilt_deg;
    v.diameter_deg = st.diameter_deg;
    v.limiting_mag = st.limiting_mag;
    v.circle = st.circle;
    v.width = st.width;
    v.height = st.height;
    return v;
}

// The field disc (grey 32) in the catalog window, kept as the catalog background.
void draw_field_disc(Session& s) {
    const PlateCircle& c = s.state.circle;
    const DrawColours grey{32, 0};
    const int r = static_cast<int>(c.r_px);
    fill_disc(s.screen.catalog, grey, static_cast<int>(c.x_px), static_cast<int>(c.y_px), r, r);
    copy_to_bytes(s.screen.catalog, s.images.star.get(),
                  static_cast<std::size_t>(s.state.width * s.state.height));
}

// The orientation grid: three circles and four diameters in both windows.
void draw_grid(Session& s) {
    const PlateCircle& c = s.state.circle;
    const int cx = static_cast<int>(c.x_px), cy = static_cast<int>(c.y_px);
    const int r = static_cast<int>(c.r_px);
    const DrawColours grey{32, 0}, white{255, 0};
    fill_disc(s.screen.catalog, grey, cx, cy, r, r);
    for (const core::GreyView* w : {&s.screen.image, &s.screen.catalog}) {
        for (int k = 1; k <= 3; ++k) draw_circle(*w, white, cx, cy, k * r / 3, k * r / 3);
        for (int a = 0; a < 180; a += 45) {
            const int dx = static_cast<int>(std::floor(r * std::cos(a * astro::pi / 180.0)));
            const int dy = static_cast<int>(std::floor(r * std::sin(a * astro::pi / 180.0)));
            draw_line(*w, white, cx + dx, cy + dy, cx - dx, cy - dy);
        }
    }
    copy_to_bytes(s.screen.catalog, s.images.star.get(),
                  static_cast<std::size_t>(s.state.width * s.state.height));
}

// The move (da hours, dd degrees) of a cursor key for step `step`; false for other keys.
bool key_move(int key, double step, double& da, double& dd) {
    double factor = 1.0;
    switch (key) {
    case '4':
        factor = 10;
        [[fallthrough]];
    case key_left:
        da = -step;
        dd = 0;
        break;
    case '6':
        factor = 10;
        [[fallthrough]];
    case key_right:
        da = step;
        dd = 0;
        break;
    case '8':
        factor = 10;
        [[fallthrough]];
    case key_up:
        da = 0;
        dd = -15 * step;
        break;
    case '2':
        factor = 10;
        [[fallthrough]];
    case key_down:
        da = 0;
        dd = 15 * step;
        break;
    case '7':
        factor = 10;
        [[fallthrough]];
    case key_home:
        da = -step;
        dd = -15 * step;
        break;
    case '9':
        factor = 10;
        [[fallthrough]];
    case key_page_up:
        da = step;
        dd = -15 * step;
        break;
    case '1':
        factor = 10;
        [[fallthrough]];
    case key_end:
        da = -step;
        dd = 15 * step;
        break;
    case '3':
        factor = 10;
        [[fallthrough]];
    case key_page_down:
        da = step;
        dd = 15 * step;
        break;
    default:
        return false;
    }
    da *= factor;
    dd *= factor;
    return true;
}

} // namespace

int project_field(Session& s, int u, bool make_list) {
    const int count =
        project_catalog(*s.state.catalog, s.state.directions.get(), field_view(s, u),
                        s.screen.catalog, make_list ? s.state.visible.get() : nullptr);
    if (make_list) s.state.visible_count = count;
    return count;
}

void draw_catalog_background(Session& s) {
    platform::clear(s.screen.catalog, 0);
    draw_field_disc(s);
}

bool stage_field_identification(Session& s, int u) {
    ToolState& st = s.state;
    const bool drift_second = st.drift && u > 0;
    const int help = drift_second ? help_field_drift : help_field;
    s.screen.label_catalog("Star Catalog");
    show_help(s.screen, help);
    draw_catalog_background(s);
    project_field(s, u, false);
    bool equatorial = false, grid = false;
    double ra = st.centre_ra_hours[u], dec = st.centre_dec_deg[u];
    s.keys.discard_waiting();
    for (;;) {
        const int key = s.keys.next();
        if (key == key_input_end) {
            // No one is left to move the field: end here if the field can be used.
            return project_field(s, u, true) > 3;
        }
        double step = field_step(st.diameter_deg);
        double da = 0, dd = 0;
        bool handled = true, grid_changed = false;
        if (key_move(key, step, da, dd)) {
            move_field(ra, dec, da, dd, st.tilt_deg, equatorial);
        } else {
            switch (key) {
            case 'b':
                st.limiting_mag = std::max(st.limiting_mag - 0.1f, 2.0f);
                break;
            case 'f':
                st.limiting_mag = std::min(st.limiting_mag + 0.1f, 8.0f);
                break;
            case 'B':
                st.limiting_mag = std::max(st.limiting_mag - 0.5f, 2.0f);
                break;
            case 'F':
                st.limiting_mag = std::min(st.limiting_mag + 0.5f, 8.0f);
                break;
            case 'r':
                st.tilt_deg -= 1;
                break;
            case 'l':
                st.tilt_deg += 1;
                break;
            case 'R':
                st.tilt_deg -= 10;
                break;
            case 'L':
                st.tilt_deg += 10;
                break;
            case 'e':
                equatorial = !equatorial;
                break;
            case 'g':
                grid = !grid;
                grid_changed = true;
                break;
            case key_plus:
            case key_minus:
            case key_shift_plus:
            case key_shift_minus: {
                if (drift_second) {
                    handled = false;
                    break;
                }
                const double change = (key == key_plus || key == key_minus ? 50 : 500) * step;
                const double sign = (key == key_plus || key == key_shift_plus) ? -1 : 1;
                st.diameter_deg =
                    static_cast<float>(std::clamp(st.diameter_deg + sign * change, 3.0, 180.0));
                break;
            }
            case key_ctrl_o:
                ra = 5.6, dec = 0, st.tilt_deg = 0, st.limiting_mag = 5.5f, st.diameter_deg = 30;
                break;
            case key_ctrl_u:
                ra = 12.5, dec = 55, st.tilt_deg = 0, st.limiting_mag = 5.5f, st.diameter_deg = 40;
                break;
            case key_ctrl_x:
                ra = 12.5, dec = -60, st.tilt_deg = 180, st.limiting_mag = 6.0f;
                st.diameter_deg = 20;
                break;
            case key_enter:
                handled = false;
                if (project_field(s, u, true) > 3) {
                    st.centre_ra_hours[u] = static_cast<float>(ra);
                    st.centre_dec_deg[u] = static_cast<float>(dec);
                    return true;
                }
                show_help(s.screen, help_four_visible);
                if (s.keys.next() == key_input_end) return false;
                show_help(s.screen, help);
                break;
            default:
                handled = false;
                break;
            }
        }
        if (!handled) continue;
        if (st.tilt_deg < 0) st.tilt_deg += 360;
        if (st.tilt_deg > 359) st.tilt_deg -= 360;
        step = field_step(st.diameter_deg);
        st.diameter_deg =
            static_cast<float>(std::floor(st.diameter_deg / (50 * step) + 0.5) * 50 * step);
        if (ra < 0) ra += 24;
        if (ra >= 24) ra -= 24;
        dec = std::clamp(dec, -90.0, 90.0);
        st.centre_ra_hours[u] = static_cast<float>(ra);
        st.centre_dec_deg[u] = static_cast<float>(dec);
        if (grid_changed) {
            if (grid) {
                draw_grid(s);
            } else {
                show_working_image(s);
                draw_catalog_background(s);
            }
        }
        copy_from_bytes(s.screen.catalog, s.images.star.get(),
                        static_cast<std::size_t>(st.width * st.height));
        project_field(s, u, false);
        redraw_state(s, u);
    }
}

} // namespace kalibron
