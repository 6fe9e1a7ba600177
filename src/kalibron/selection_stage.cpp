// Reference star selection: a crosshair (the candidate, always the last record of the list) sits
// on an image star, the nearest catalog star of the field is proposed, and the observer accepts,
// browses, moves and deletes pairs while the plate is refitted after every change.
#include <algorithm>
#include <cmath>

#include "common/platform/bell.h"
#include "common/platform/drawing.h"
#include "common/platform/key_codes.h"
#include "common/platform/sleep.h"
#include "kalibron/plate_refit.h"
#include "kalibron/session.h"
#include "kalibron/star_finding.h"

namespace kalibron {

namespace {

using namespace platform;

struct Selection {
    Session& s;
    int u;
    bool drift_second;
    int q = 0; // proposal: position in the visible list
    RefStarRecord& candidate() { return s.state.refs[s.state.ref_count - 1]; }
};

// The candidate takes the catalog fields of visible entry q.
void take_entry(Selection& sel) {
    ToolState& st = sel.s.state;
    RefStarRecord& c = sel.candidate();
    st.errors_arcmin[st.ref_count - 1] = 0.0f;
    if (st.visible_count <= 0) {
        c.catalog_number = 0;
        return;
    }
    const VisibleStar& v = st.visible[sel.q];
    const astro::CatalogRecord& r = st.catalog->records[v.catalog_index];
    c.catalog_number = r.number;
    c.magnitude = r.magnitude;
    c.colour_index = r.b_v;
    c.dec_deg = r.dec_deg;
    c.catalog_ra_hours = r.ra_hours;
    double fit = r.ra_hours - st.sidereal_offset_hours;
    if (fit < 0) fit += 24;
    if (fit >= 24) fit -= 24;
    c.fit_ra_hours = static_cast<float>(fit);
}

int first_free(const ToolState& st) {
    for (int i = 0; i < st.visible_count; ++i)
        if (st.visible[i].used == 0) return i;
    return std::max(st.visible_count - 1, 0);
}

// Sorts the visible list by match distance from the candidate and proposes the first free one.
void rematch(Selection& sel) {
    ToolState& st = sel.s.state;
    const RefStarRecord& c = sel.candidate();
    for (int i = 0; i < st.visible_count; ++i) {
        VisibleStar& v = st.visible[i];
        const float dx = c.x_px - static_cast<float>(v.x), dy = c.y_px - static_cast<float>(v.y);
        v.match_distance =
            dx * dx + dy * dy + 3.0f * st.catalog->records[v.catalog_index].magnitude;
    }
    std::stable_sort(st.visible.get(), st.visible.get() + st.visible_count,
                     [](const VisibleStar& a, const VisibleStar& b) {
                         return a.match_distance < b.match_distance;
                     });
    sel.q = first_free(st);
    take_entry(sel);
}

void draw_zoom(Selection& sel) {
    const ToolState& st = sel.s.state;
    const RefStarRecord& c = sel.candidate();
    const core::GreyView& zoom = sel.s.screen.zoom;
    const std::uint8_t* image = sel.s.images.working.get();
    for (int i = 0; i < 80; ++i)
        for (int j = 0; j < 80; ++j) {
            const double xs = c.x_px - 10 + j / 4.0, ys = c.y_px - 10 + i / 4.0;
            std::uint8_t value = 0;
            if (xs >= 0 && ys >= 0 && xs <= st.width - 1 && ys <= st.height - 1) {
                const int x0 = static_cast<int>(xs), y0 = static_cast<int>(ys);
                const int x1 = std::min(x0 + 1, st.width - 1), y1 = std::min(y0 + 1, st.height - 1);
                const double fx = xs - x0, fy = ys - y0;
                const double v = (1 - fx) * (1 - fy) * image[y0 * st.width + x0] +
                                 fx * (1 - fy) * image[y0 * st.width + x1] +
                                 (1 - fx) * fy * image[y1 * st.width + x0] +
                                 fx * fy * image[y1 * st.width + x1];
                value = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
            }
            zoom.row(i)[j] = value;
        }
    for (int k = 0; k < 80; ++k) {
        if (k < 35 || k > 45) {
            zoom.row(40)[k] = 255;
            zoom.row(k)[40] = 255;
        }
    }
}

void crosshair(const core::GreyView& w, const DrawColours& colour, int x, int y, int width,
               int height) {
    draw_line(w, colour, 0, y, x - 5, y);
    draw_line(w, colour, x + 5, y, width - 1, y);
    draw_line(w, colour, x, 0, x, y - 5);
    draw_line(w, colour, x, y + 5, x, height - 1);
}

void draw_marks(Selection& sel) {
    Session& s = sel.s;
    const ToolState& st = s.state;
    const RefStarRecord& c = sel.candidate();
    const int x = static_cast<int>(c.x_px), y = static_cast<int>(c.y_px);
    const DrawColours white{255, 0}, black{0, 0};
    show_working_image(s);
    crosshair(s.screen.image, white, x, y, st.width, st.height);
    copy_from_bytes(s.screen.catalog, s.images.star.get(),
                    static_cast<std::size_t>(st.width * st.height));
    crosshair(s.screen.catalog, white, x, y, st.width, st.height);
    for (int i = 0; i < st.visible_count; ++i) {
        const VisibleStar& v = st.visible[i];
        if (v.used == 0) continue;
        fill_rectangle(s.screen.catalog, white, v.x - 1, v.y - 1, v.x + 1, v.y + 1);
        draw_line(s.screen.catalog, black, v.x - 2, v.y, v.x + 2, v.y);
        draw_line(s.screen.catalog, black, v.x, v.y + 2, v.x, v.y - 2);
    }
    if (st.visible_count > 0) {
        const VisibleStar& p = st.visible[sel.q];
        const int sx = p.x, sy = p.y, sr = p.radius;
        draw_line(s.screen.catalog, white, sx - sr - 4, sy - sr - 4, sx - sr - 2, sy - sr - 2);
        draw_line(s.screen.catalog, white, sx - sr - 4, sy + sr + 4, sx - sr - 2, sy + sr + 2);
        draw_line(s.screen.catalog, white, sx + sr + 4, sy - sr - 4, sx + sr + 2, sy - sr - 2);
        draw_line(s.screen.catalog, white, sx + sr + 4, sy + sr + 4, sx + sr + 2, sy + sr + 2);
    }
    for (int i = st.display_from; i < st.ref_count - 1; ++i) {
        const int ax = static_cast<int>(st.refs[i].x_px), ay = static_cast<int>(st.refs[i].y_px);
        draw_line(s.screen.image, black, ax - 2, ay, ax + 2, ay);
        draw_line(s.screen.image, black, ax, ay + 2, ax, ay - 2);
    }
}

void show(Selection& sel) {
    draw_marks(sel);
    redraw_state(sel.s, sel.u);
}

// Refits after a change (once more than four stars are listed with the candidate).
void refit(Selection& sel) {
    ToolState& st = sel.s.state;
    if (sel.drift_second || st.ref_count <= 4) return;
    load_plate(st, st.ref_count - 1);
    fit_with_errors(st, sel.s.console);
}

// Moves the candidate to the next detected star (the heaviest one left); false when none is.
bool next_detected(Selection& sel) {
    ToolState& st = sel.s.state;
    if (st.detected_count <= 0) return false;
    const DetectedStar& d = st.detected[--st.detected_count];
    sel.candidate().x_px = d.x_px;
    sel.candidate().y_px = d.y_px;
    return true;
}

void wrap_position(const ToolState& st, RefStarRecord& c) {
    if (c.x_px < 0) c.x_px += static_cast<float>(st.width);
    if (c.x_px >= static_cast<float>(st.width)) c.x_px -= static_cast<float>(st.width);
    if (c.y_px < 0) c.y_px += static_cast<float>(st.height);
    if (c.y_px >= static_cast<float>(st.height)) c.y_px -= static_cast<float>(st.height);
}

bool cursor_move(int key, float& dx, float& dy) {
    float step = 0.25f;
    switch (key) {
    case '4':
        step = 5;
        [[fallthrough]];
    case key_left:
        dx = -step;
        dy = 0;
        return true;
    case '6':
        step = 5;
        [[fallthrough]];
    case key_right:
        dx = step;
        dy = 0;
        return true;
    case '8':
        step = 5;
        [[fallthrough]];
    case key_up:
        dx = 0;
        dy = -step;
        return true;
    case '2':
        step = 5;
        [[fallthrough]];
    case key_down:
        dx = 0;
        dy = step;
        return true;
    case '7':
        step = 5;
        [[fallthrough]];
    case key_home:
        dx = -step;
        dy = -step;
        return true;
    case '9':
        step = 5;
        [[fallthrough]];
    case key_page_up:
        dx = step;
        dy = -step;
        return true;
    case '1':
        step = 5;
        [[fallthrough]];
    case key_end:
        dx = -step;
        dy = step;
        return true;
    case '3':
        step = 5;
        [[fallthrough]];
    case key_page_down:
        dx = step;
        dy = step;
        return true;
    default:
        return false;
    }
}

void accept(Selection& sel, bool measure) {
    Session& s = sel.s;
    ToolState& st = s.state;
    if (st.ref_count > astro::max_reference_stars || st.visible_count <= 0) return;
    RefStarRecord& c = sel.candidate();
    for (int i = st.first_index; i < st.ref_count - 1; ++i)
        if (st.refs[i].x_px == c.x_px && st.refs[i].y_px == c.y_px) return;
    c.pixel_sum = 0;
    c.pixel_count = 0;
    if (measure) {
        int sum = 0, count = 0;
        measure_star(s.images.raw.get(), st.width, st.height, st.circle,
                     static_cast<int>(std::floor(c.x_px)), static_cast<int>(std::floor(c.y_px)),
                     sum, count);
        c.pixel_sum = sum;
        c.pixel_count = count;
    }
    st.visible[sel.q].used = 1;
    const int accepted = st.ref_count - 1;
    RefStarRecord next = c;
    st.refs[st.ref_count] = next;
    ++st.ref_count;
    if (next_detected(sel)) {
        draw_zoom(sel);
        rematch(sel);
    }
    sel.q = first_free(st);
    take_entry(sel);
    draw_marks(sel);
    if (st.ref_count > 4 && !sel.drift_second) {
        refit(sel);
        if (st.errors_arcmin[accepted] > 2.0f * st.mean_error_arcmin) {
            sound_tone();
            sleep_ms(100);
        }
    }
    redraw_state(s, sel.u);
}

// Removes record `index`; its catalog star becomes free again.
void remove_record(Selection& sel, int index) {
    ToolState& st = sel.s.state;
    const int number = st.refs[index].catalog_number;
    if (number != 0)
        for (int i = 0; i < st.visible_count; ++i)
            if (st.catalog->records[st.visible[i].catalog_index].number == number)
                st.visible[i].used = 0;
    for (int i = index; i < st.ref_count - 1; ++i) {
        st.refs[i] = st.refs[i + 1];
        st.errors_arcmin[i] = st.errors_arcmin[i + 1];
    }
    --st.ref_count;
}

void after_delete(Selection& sel) {
    ToolState& st = sel.s.state;
    if (!sel.drift_second) {
        if (st.order == 3 && st.ref_count < 12) st.order = 2;
        if (st.order == 2 && st.ref_count < 8) st.order = 1;
    }
    sel.q = first_free(st);
    take_entry(sel);
    draw_marks(sel);
    if (st.ref_count > 4) {
        refit(sel);
    } else if (sel.drift_second) {
        st.drift_correction = DriftCorrection{};
    }
    redraw_state(sel.s, sel.u);
}

void delete_key(Selection& sel, int key) {
    ToolState& st = sel.s.state;
    if (st.first_index + 1 >= st.ref_count) return;
    const RefStarRecord& c = sel.candidate();
    if (key == 'd') {
        int best = st.first_index;
        float best_d = 1e30f;
        for (int i = st.first_index; i < st.ref_count - 1; ++i) {
            const float dx = st.refs[i].x_px - c.x_px, dy = st.refs[i].y_px - c.y_px;
            if (dx * dx + dy * dy < best_d) {
                best_d = dx * dx + dy * dy;
                best = i;
            }
        }
        remove_record(sel, best);
    } else if (key == 'D') {
        if (st.ref_count < 5) return;
        int worst = st.first_index;
        for (int i = st.first_index; i < st.ref_count; ++i)
            if (st.errors_arcmin[i] > st.errors_arcmin[worst]) worst = i;
        if (worst == st.ref_count - 1) return; // the candidate's error is 0
        remove_record(sel, worst);
    } else if (key == 'l') {
        remove_record(sel, st.ref_count - 2);
    } else if (key == 'O') {
        const float limit = 2.0f * st.mean_error_arcmin;
        for (int i = st.ref_count - 2; i >= 0; --i)
            if (st.errors_arcmin[i] > limit) remove_record(sel, i);
    }
    after_delete(sel);
}

void change_order(Selection& sel) {
    ToolState& st = sel.s.state;
    if (st.ref_count < 8) return;
    if (st.ref_count < 12)
        st.order = st.order == 1 ? 2 : 1;
    else
        st.order = st.order % 3 + 1;
    refit(sel);
    redraw_state(sel.s, sel.u);
}

// + and -: the next free entry after (or before) the proposal.
void browse(Selection& sel, int key) {
    ToolState& st = sel.s.state;
    if (st.visible_count <= 0) return;
    const int n = st.visible_count;
    int q = sel.q;
    if (key == key_plus || key == key_shift_plus) {
        int found = -1;
        for (int i = q + (key == key_plus ? 1 : 10); i < n; ++i)
            if (st.visible[i].used == 0) {
                found = i;
                break;
            }
        if (found < 0)
            for (int i = n - 1; i >= 0; --i)
                if (st.visible[i].used == 0) {
                    found = i;
                    break;
                }
        q = found < 0 ? 0 : found;
    } else {
        int found = -1;
        for (int i = std::min(q - (key == key_minus ? 1 : 10), n - 1); i >= 0; --i)
            if (st.visible[i].used == 0) {
                found = i;
                break;
            }
        if (found < 0)
            for (int i = 0; i < n; ++i)
                if (st.visible[i].used == 0) {
                    found = i;
                    break;
                }
        q = found < 0 ? n - 1 : found;
    }
    sel.q = q;
    take_entry(sel);
    show(sel);
}

// Esc: leave the image when enough stars are identified and the observer confirms. Returns true
// when the image is left (the candidate removed).
bool leave(Selection& sel, bool& input_ended) {
    Session& s = sel.s;
    ToolState& st = s.state;
    const bool last = st.drift ? sel.u == 0 : sel.u == st.image_count - 1;
    const RefStarRecord candidate = sel.candidate();
    --st.ref_count;
    draw_star_table(s.screen, st, sel.u, st.ref_count > 4);
    if (st.ref_count < 4 && last) {
        show_help(s.screen, help_four_identified);
        input_ended = s.keys.next() == key_input_end;
    } else {
        show_help(s.screen, help_leave);
        s.keys.discard_waiting();
        const int key = s.keys.next();
        // Without further keys the measurement of the image is complete as it stands.
        if (key == 'y' || key == 'Y' || key == key_input_end) return true;
    }
    st.refs[st.ref_count++] = candidate;
    redraw_state(s, sel.u);
    show_help(s.screen, sel.drift_second ? help_selection_drift : help_selection);
    return false;
}

} // namespace

bool stage_selection(Session& s, int u) {
    ToolState& st = s.state;
    Selection sel{s, u, st.drift && u > 0};
    show_help(s.screen, sel.drift_second ? help_selection_drift : help_selection);
    draw_catalog_background(s);
    project_field(s, u, true);
    copy_to_bytes(s.screen.catalog, s.images.star.get(),
                  static_cast<std::size_t>(st.width * st.height));
    show_working_image(s);
    // The candidate.
    RefStarRecord& c = st.refs[st.ref_count++];
    c = RefStarRecord{};
    if (!next_detected(sel)) {
        c.x_px = static_cast<float>(st.width / 2);
        c.y_px = static_cast<float>(st.height / 2);
    }
    draw_zoom(sel);
    rematch(sel);
    redraw_state(s, u);
    draw_marks(sel);
    for (;;) {
        s.keys.discard_waiting();
        const int key = s.keys.next();
        if (key == key_input_end) {
            // The script is over: leave the image as Esc and y would, if it can be left.
            bool ended = true;
            if (leave(sel, ended)) return true;
            return false;
        }
        float dx = 0, dy = 0;
        if (cursor_move(key, dx, dy)) {
            sel.candidate().x_px += dx;
            sel.candidate().y_px += dy;
            wrap_position(st, sel.candidate());
            draw_zoom(sel);
            rematch(sel);
            show(sel);
            continue;
        }
        switch (key) {
        case 'n':
        case 'N':
            if (next_detected(sel)) {
                draw_zoom(sel);
                rematch(sel);
            }
            show(sel);
            break;
        case key_plus:
        case key_minus:
        case key_shift_plus:
        case key_shift_minus:
            browse(sel, key);
            break;
        case key_enter:
            accept(sel, !sel.drift_second);
            break;
        case 'x':
        case 'X':
            accept(sel, false);
            break;
        case 'd':
        case 'D':
        case 'l':
        case 'O':
            if (sel.drift_second && key != 'd') break;
            delete_key(sel, key);
            break;
        case 'o':
            if (!sel.drift_second) change_order(sel);
            break;
        case 't':
            if (sel.drift_second) break;
            st.display_from = st.display_from == 0 ? st.first_index : 0;
            draw_marks(sel);
            break;
        case key_esc: {
            bool ended = false;
            if (leave(sel, ended)) return true;
            if (ended) return false;
            draw_marks(sel);
            break;
        }
        default:
            break;
        }
    }
}

} // namespace kalibron
