/*
 * Draws the operator's screen into grey buffers and notes the rows it touched, so that a display
 * can refresh just those. build_screen comes first: it cuts the panels and windows out of the main
 * buffer as child views, and drawing calls made before it has set built draw nothing. Value texts
 * pass through changed_text, which drops a text equal to the one last drawn. Image copies can be
 * put off: refresh_windows notes what a window owes, and settle_windows makes those copies before
 * the buffer is read. Within a frame window_frame_step goes before refresh_windows, because it can
 * change the letter by which a window's picture is found.
 */
#include "stelor/screen/operator_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "common/platform/drawing.h"
#include "common/platform/font_8x16.h"

namespace stelor::screen {

namespace {

constexpr std::uint8_t white = 255;
constexpr std::uint8_t grey = 64;
constexpr std::uint8_t black = 0;
constexpr platform::DrawColours on_grey{white, grey};
constexpr platform::DrawColours on_black{white, black};
// The on_grey pair swapped; it marks a selected title and is also the second phase of the blinking
// status text.
constexpr platform::DrawColours selected_title{grey, white};

int length(const char* text) {
    return static_cast<int>(std::strlen(text));
}

// Advances the state kept in the screen and returns it; the box drawings take two such numbers
// each. Zero maps to zero under these shifts, so random_state must start nonzero, as its default
// does.
std::uint32_t next_random(OperatorScreen& s) {
    // xorshift32 (G. Marsaglia, "Xorshift RNGs", J. Stat. Softw. 8, 2003).
    std::uint32_t x = s.random_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s.random_state = x;
    return x;
}

// The places of the value texts.
enum Field {
    // The values index the rows of s.drawn, so each place on the screen has its own remembered
    // text.
    field_date,
    field_time,
    field_frame_count,
    field_frame_rate,
    field_candidates,
    field_noise,
    field_noise_at,
    field_maximum,
    field_maximum_at,
    field_threshold,
    field_meteors,
    // Occupies indices 11 to 16 through field_shower + i. A field added after it would have to
    // start at 17 and stay below the 24 rows of drawn.
    field_shower, // six lines
};

// Draws a text unless the same text already stands there.
bool changed_text(OperatorScreen& s, int field, const char* text) {
    // Compares and remembers; the drawing itself is left to the caller when the result is true.
    // The remembered copy holds at most 47 characters, so a longer text counts as changed on each
    // call.
    char* drawn = s.drawn[field];
    if (std::strcmp(drawn, text) == 0) return false;
    std::snprintf(drawn, sizeof s.drawn[field], "%s", text);
    return true;
}

// Notes rows y .. y + count - 1 of `part` (the main screen or a part of it) as drawn.
void touch(OperatorScreen& s, const core::GreyView& part, int y, int count) {
    if (s.main.pixels == nullptr || part.pixels < s.main.pixels) return;
    // The part's top row is recovered from its pointer: the offset into the main buffer divided by
    // the stride, with the column lost in the integer division. A part at x = 10, y = 200 and a
    // stride of 1024 has offset 204810, which gives 200.
    const long top = static_cast<long>((part.pixels - s.main.pixels) / s.main.stride);
    // Rows above the screen, below it or beyond the flag array are cut off; a range wholly outside
    // leaves the loop empty.
    const long from = std::max(0L, top + y);
    const long to = std::min<long>(top + y + count, std::min(s.main.height, screen_rows));
    for (long row = from; row < to; ++row) s.main_rows[row] = true;
}

// Notes the whole screen-saver screen, since its boxes are placed from random numbers and no row
// range is tracked for them.
void touch_saver(OperatorScreen& s) {
    std::fill(std::begin(s.saver_rows), std::end(s.saver_rows), true);
}

// A text on the main screen or a part of it, its rows noted as drawn.
void put_text(OperatorScreen& s, const core::GreyView& part, const platform::DrawColours& colours,
              int x, int y, const char* text) {
    platform::draw_text(part, colours, x, y, text);
    touch(s, part, y, platform::font_cell_height);
}

// A value text centred at (x, y) of the counter panel.
void counter_value(OperatorScreen& s, int field, int centre, int y, const char* text) {
    // The built test stands first so that a value arriving early is not remembered as drawn;
    // otherwise the same value would be skipped once the screen exists.
    if (!s.built || !changed_text(s, field, text)) return;
    put_text(s, s.counter, on_black, centred_x(centre, length(text)), y, text);
}

// Takes the colours from s.selected, so callers must update the selection before they redraw a
// title.
void draw_title(OperatorScreen& s, int window) {
    const char* title = window_title(s.content[window].title_index);
    platform::DrawColours colours = window == s.selected ? selected_title : on_grey;
    put_text(s, s.main, colours, title_x(s.layout, window, length(title)), title_y(window), title);
}

// The picture of a window in frame n (the blinking stars are combined into the scratch buffer).
const std::uint8_t* window_picture(OperatorScreen& s, const WindowImages& images,
                                   const WindowState& w, int frame_counter, int first, int end) {
    switch (w.letter) {
    case 'W':
        return images.work_frame;
    case 'X': {
        if (images.work_frame == nullptr) return nullptr;
        // Counts 0 to 9 of each 20 frames show the plain frame and counts 10 to 19 the overlay:
        // frame 47 gives 7 (plain), frame 52 gives 12 (overlay).
        if (images.catalog_overlay == nullptr || frame_counter % 20 < 10) return images.work_frame;
        const int width = s.settings.width;
        // Only rows first to end - 1 are combined, so the caller must copy the same range. The
        // buffer is shared by the windows, and the copy has to be made before another call refills
        // it.
        for (int i = first * width; i < end * width; ++i)
            s.blink[i] = images.work_frame[i] | images.catalog_overlay[i];
        return s.blink.get();
    }
    case 'I':
        return images.difference;
    case 'R':
        return images.regions;
    case 'F':
        return images.flat_field;
    case 'S':
        return images.sensitivity;
    case 'C':
        return images.coordinate_grid;
    case 'P':
        return images.meteor_plot;
    case 'L':
        return images.last_meteor_plot;
    case 'A':
        return images.segmented_stars;
    case 'G':
        return images.magnitude_plot;
    case 'M':
        return images.meteor_image;
    default: {
        // B and the letters without a case of their own find their plot by the title, not the
        // letter, which lets window_frame_step move B on by changing title_index. An index outside
        // the nine plots yields null, shown as black.
        int plot = w.title_index - tracing_title_first;
        return plot >= 0 && plot < 9 ? images.tracing_plots[plot] : nullptr;
    }
    }
}

// `picture` points at row 0 of the whole picture even when only a band is copied, and each row
// lands at the same height in the window. The rows are noted as drawn without comparing pixels.
void copy_rows(OperatorScreen& s, int window, const std::uint8_t* picture, int first, int end) {
    const core::GreyView& view = s.windows[window];
    touch(s, view, first, end - first);
    const int width = s.settings.width;
    // Goes row by row because window rows lie a main-screen stride apart, while the picture's rows
    // follow each other at width bytes.
    for (int y = first; y < end; ++y) {
        if (picture == nullptr) {
            std::memset(view.row(y), 0, static_cast<std::size_t>(width));
        } else {
            std::memcpy(view.row(y), picture + static_cast<std::size_t>(y) * width,
                        static_cast<std::size_t>(width));
        }
    }
}

// The lower limit keeps the divisions and remainders by the rate from dividing by zero; the upper
// one keeps band numbers inside band_owed.
int refresh_rate(const OperatorScreen& s) {
    return std::clamp(s.settings.refresh_rate, 1, OperatorScreen::max_bands);
}

// Rows [first, end) of band k.
void band_rows(const OperatorScreen& s, int k, int& first, int& end) {
    const int r = refresh_rate(s);
    // Multiplying before dividing makes neighbouring bands meet without gap or overlap and the
    // last one end at the height. With H = 288 and r = 5 the bands start at 0, 57, 115, 172 and
    // 230.
    first = k * s.settings.height / r;
    end = (k + 1) * s.settings.height / r;
}

// A whole copy replaces everything the window still owed, so both kinds of debt are cancelled. A
// band left standing would later paint an older picture over the new one.
void redraw_window(OperatorScreen& s, const WindowImages& images, int window, int frame_counter) {
    const int h = s.settings.height;
    copy_rows(s, window, window_picture(s, images, s.content[window], frame_counter, 0, h), 0, h);
    s.owed[window] = false;
    std::fill(std::begin(s.band_owed[window]), std::end(s.band_owed[window]),
              OperatorScreen::OwedBand{});
}

// Makes the copies window i still owes: its whole picture from its last refresh, or its bands.
void settle_window(OperatorScreen& s, const WindowImages& images, int window) {
    // The whole picture goes first because redraw_window also drops the band debts, so the loop
    // then finds none. owed_frame is passed on because the frame number decides which half of the
    // blinking an X window shows.
    if (s.owed[window]) redraw_window(s, images, window, s.owed_frame);
    for (int k = 0; k < refresh_rate(s); ++k) {
        OperatorScreen::OwedBand& owed = s.band_owed[window][k];
        if (owed.picture == nullptr) continue;
        int first = 0, end = 0;
        band_rows(s, k, first, end);
        // Without a maker the picture is a finished working frame and can be copied; with one, the
        // grabbed frame is turned into working rows directly in the window.
        if (owed.make_row == nullptr) {
            copy_rows(s, window, owed.picture, first, end);
        } else {
            const core::GreyView& view = s.windows[window];
            touch(s, view, first, end - first);
            for (int y = first; y < end; ++y)
                owed.make_row(owed.picture, s.settings.width, s.settings.height, y, view.row(y));
        }
        // Cleared once paid, so that a later call does not read from a frame whose place has been
        // reused meanwhile.
        owed = OperatorScreen::OwedBand{};
    }
}

// Holds the fixed texts; refresh_clocks adds the PC date and time beneath them at y = 100 and 115.
void draw_logo_panel(OperatorScreen& s) {
    put_text(s, s.logo, on_black, 54, 5, "Stelor");
    platform::draw_line(s.logo, on_black, 54, 20, 102, 20);
    put_text(s, s.logo, on_black, 10, 30, "Stelor");
    put_text(s, s.logo, on_black, 34, 45, "Version");
    put_text(s, s.logo, on_black, 98, 45, "5.1");
    const char* build = s.settings.build_text;
    put_text(s, s.logo, on_black, centred_x(78, length(build)), 60, build);
}

void draw_panel_labels(OperatorScreen& s) {
    put_text(s, s.clock, on_black, 14, 10, "Recognition Time");
    put_text(s, s.clock, on_black, 22, 60, "Observing Time");
    put_text(s, s.clock, on_black, 46, 95, "Run Time");
    put_text(s, s.counter, on_black, 34, 10, "Frame Count");
    put_text(s, s.counter, on_black, 38, 45, "Frame Rate");
    put_text(s, s.counter, on_black, 10, 80, "Current ROI Count");
    put_text(s, s.counter, on_black, 26, 115, "Current Noise");
    put_text(s, s.counter, on_black, 26, 165, "Maximum Noise");
    put_text(s, s.counter, on_black, 26, 215, "  Threshold  ");
    put_text(s, s.counter, on_black, 42, 250, "# Meteors");
    counter_value(s, field_meteors, 78, 265, "0 (# 0)");
}

// Makes a child of the main screen with its one-pixel white frame, cleared to black.
bool make_window(OperatorScreen& s, const Box& box, core::GreyView& child) {
    if (!platform::make_child(s.main, box.x, box.y, box.width, box.height, child)) return false;
    // The frame occupies the pixels just outside the box, so it is drawn on the main screen and
    // not in the child, whose full area stays free for content.
    platform::draw_rectangle(s.main, on_grey, box.x - 1, box.y - 1, box.x + box.width,
                             box.y + box.height);
    platform::clear(child, black);
    return true;
}

} // namespace

// Later calls go on drawing into the pixels of `main`, so the caller must keep that buffer alive.
// If a first build fails, built stays false and the other calls draw nothing.
bool build_screen(OperatorScreen& s, const ScreenSettings& settings, const core::GreyView& main,
                  const core::GreyView* logo_tile) {
    s.settings = settings;
    s.layout = screen_layout(settings.width, settings.height, settings.equatorial);
    s.main = main;
    s.meteor_image = settings.meteor_image;
    const std::size_t size = static_cast<std::size_t>(settings.width) * settings.height;
    // With nothrow a failed allocation gives null instead of an exception, so it is reported by
    // the false result like a failed screen-saver buffer.
    s.blink.reset(new (std::nothrow) std::uint8_t[size]);
    if (!s.blink || !s.saver_buffer.allocate(main.width, main.height)) return false;
    std::memset(s.blink.get(), 0, size);

    // Drawn here so that the screen-saver screen already holds the help if it is switched on
    // before the first draw_help.
    draw_hotkey_box(s.saver_buffer.view(),
                    HelpForm{false, settings.equatorial, settings.save_sum_image}, next_random(s),
                    next_random(s));
    platform::clear(main, grey);
    if (logo_tile != nullptr && logo_tile->pixels != nullptr) {
        // Steps of 89 rows and 171 columns give 9 by 6 tiles on 1024 x 768. They must go down
        // before the windows are made, or they would cover the frames and panels.
        for (int y = 0; y < main.height; y += 89) {
            for (int x = 0; x < main.width; x += 171) platform::copy_view(*logo_tile, main, x, y);
        }
    }
    const ScreenLayout& l = s.layout;
    bool ok = make_window(s, l.logo, s.logo) && make_window(s, l.clock, s.clock) &&
              make_window(s, l.counter, s.counter) && make_window(s, l.messages, s.messages) &&
              make_window(s, l.graph, s.graph);
    // No shower view is made without sky coordinates; show_shower_lines tests its pixels for that.
    if (settings.equatorial) ok = ok && make_window(s, l.shower, s.shower);
    for (int i = 0; i < window_count; ++i) ok = ok && make_window(s, l.windows[i], s.windows[i]);
    if (!ok) return false;

    for (int i = 0; i < window_count; ++i) {
        WindowState& w = s.content[i];
        w.letter = settings.letters[i];
        // An unknown letter becomes W before the title lookup, so title_index is valid and the
        // window also takes part in the X start below.
        if (content_index(w.letter) < 0) w.letter = 'W';
        w.title_index = content_index(w.letter);
        w.x_until_frame = 0;
        if (w.letter == 'W' && settings.equatorial) {
            w.letter = 'X';
            w.title_index = 0;
            w.x_until_frame = settings.height;
        }
        // B keeps its letter and takes the first plot's title, from which window_picture derives
        // plot index 0.
        if (w.letter == 'B') w.title_index = tracing_title_first;
        draw_title(s, i);
    }
    // The labels can bypass put_text because the whole main screen is noted as drawn at the end.
    platform::draw_text(main, on_grey, 78, 317, "Status");
    if (settings.equatorial) {
        platform::draw_text(main, on_grey, 366, 630, "Messages");
        platform::draw_text(main, on_grey, 78, 630, "Shower");
    } else {
        platform::draw_text(main, on_grey, 276, 630, "Messages");
    }
    platform::draw_text(main, on_grey, 730, 630, "     Threshold     ");
    // Has to be set before the panel labels are drawn: the initial meteor count goes through
    // counter_value, which does nothing while built is false.
    s.built = true;
    s.pictures_shown = false;
    // Bands owed from an earlier build are dropped, since their pictures may be gone.
    for (auto& bands : s.band_owed)
        std::fill(std::begin(bands), std::end(bands), OperatorScreen::OwedBand{});
    draw_logo_panel(s);
    draw_panel_labels(s);
    draw_messages(s.messages, on_black, s.ring);
    touch(s, main, 0, main.height);
    touch_saver(s);
    return true;
}

core::GreyView shown_screen(const OperatorScreen& s) {
    return s.saver_on ? s.saver_buffer.view() : s.main;
}

void show_message(OperatorScreen& s, const char* text) {
    // The ring takes the message even before the screen is built; build_screen draws the ring, so
    // early messages appear then.
    add_message(s.ring, text);
    if (!s.built) return;
    draw_messages(s.messages, on_black, s.ring);
    touch(s, s.messages, 0, s.messages.height);
}

bool refresh_clocks(OperatorScreen& s, const PanelClock& now, const PanelClock& run_start,
                    const ObservingCounter& observing, const char* date_text,
                    const char* time_text) {
    const int whole = static_cast<int>(now.seconds);
    // last_second starts at -1, so the first call counts as a change. Testing for inequality also
    // catches the step from 59 back to 0.
    const bool changed = whole != s.last_second;
    s.last_second = whole;
    // The second is tracked before this test because the caller gets a correct answer even when
    // there is no screen to draw on.
    if (!s.built) return changed;
    if (changed_text(s, field_date, date_text)) put_text(s, s.clock, on_black, 38, 25, date_text);
    if (changed_text(s, field_time, time_text)) put_text(s, s.clock, on_black, 46, 40, time_text);
    if (changed) {
        char text[32];
        format_observing_counter(observing, text, sizeof text);
        put_text(s, s.clock, on_black, 46, 75, text);
        format_run_time(now.hour, now.minute, now.seconds, run_start.hour, run_start.minute,
                        run_start.seconds, text, sizeof text);
        put_text(s, s.clock, on_black, 46, 110, text);
        // The remainders hold each number to its digits, so the text keeps its ten characters and
        // covers the previous one fully.
        std::snprintf(text, sizeof text, "%04i/%02i/%02i", now.year % 10000, now.month % 100,
                      now.day % 100);
        put_text(s, s.logo, on_black, 38, 100, text);
        std::snprintf(text, sizeof text, "%02i:%02i:%02i", now.hour % 100, now.minute % 100,
                      whole % 100);
        put_text(s, s.logo, on_black, 46, 115, text);
    }
    return changed;
}

void show_frame_count(OperatorScreen& s, int frame_counter) {
    char text[16];
    // The longest 32-bit value, -2147483648, needs 11 characters and the terminator, which fits
    // the 16 bytes.
    std::snprintf(text, sizeof text, "%i", frame_counter);
    counter_value(s, field_frame_count, 78, 25, text);
}

void show_frame_rate(OperatorScreen& s, int frames_per_second) {
    char text[24];
    std::snprintf(text, sizeof text, "%2i frames/s", frames_per_second);
    counter_value(s, field_frame_rate, 78, 60, text);
}

void show_candidate_counts(OperatorScreen& s, const char* text) {
    counter_value(s, field_candidates, 74, 95, text);
}

void show_noise(OperatorScreen& s, const char* current, const char* current_at, const char* maximum,
                const char* maximum_at) {
    // Each text has its own remembered copy, so a steady maximum is not redrawn while the current
    // noise varies.
    counter_value(s, field_noise, 66, 130, current);
    counter_value(s, field_noise_at, 78, 145, current_at);
    counter_value(s, field_maximum, 66, 180, maximum);
    counter_value(s, field_maximum_at, 78, 195, maximum_at);
}

void show_threshold(OperatorScreen& s, const char* text) {
    // Threshold and star counts share field_threshold and one place in the panel. This test and
    // its opposite in show_star_counts let only the value that matches the graph box write there.
    if (s.graph_shows_magnitude) return;
    counter_value(s, field_threshold, 70, 230, text);
}

void show_meteor_counts(OperatorScreen& s, int regions, int meteors) {
    char text[32];
    std::snprintf(text, sizeof text, "%2i (# %i)", regions, meteors);
    counter_value(s, field_meteors, 74, 265, text);
}

void show_star_counts(OperatorScreen& s, int stars, int catalog_stars, float limiting_magnitude,
                      bool switched) {
    if (!s.graph_shows_magnitude) return;
    char text[48];
    // The blanks at both ends paint over the ends of a wider earlier text. 41 stars, 57 catalog
    // stars and 6.5 give 19 characters: 13 for the values and 3 blanks on each side.
    std::snprintf(text, sizeof text, switched ? "   %i (%i) / %.1f   " : "   %i (%i) = %.1f   ",
                  stars, catalog_stars, static_cast<double>(limiting_magnitude));
    counter_value(s, field_threshold, 78, 230, text);
}

void show_graph(OperatorScreen& s, const std::uint8_t* image) {
    if (!s.built) return;
    // The picture must hold graph.height rows of graph.width bytes without gaps. It is not
    // compared with what stands there, so each call marks the whole box.
    touch(s, s.graph, 0, s.graph.height);
    for (int y = 0; y < s.graph.height; ++y) {
        if (image == nullptr) {
            std::memset(s.graph.row(y), 0, static_cast<std::size_t>(s.graph.width));
        } else {
            std::memcpy(s.graph.row(y), image + static_cast<std::size_t>(y) * s.graph.width,
                        static_cast<std::size_t>(s.graph.width));
        }
    }
}

void toggle_graph(OperatorScreen& s) {
    s.graph_shows_magnitude = !s.graph_shows_magnitude;
    // Without this, a value equal to the one remembered from before the switch would be taken as
    // already drawn.
    s.drawn[field_threshold][0] = '\0'; // the value place changes hands
    if (!s.built) return;
    if (s.graph_shows_magnitude) {
        // The new label has 18 characters from x = 734, the old one 19 from x = 730, so blanks
        // must clear the old one first. Both are centred on x = 806 with cells 8 pixels wide.
        put_text(s, s.main, on_grey, 730, 630, "                   ");
        put_text(s, s.main, on_grey, 734, 630, "Limiting Magnitude");
        put_text(s, s.counter, on_black, 26, 215, "             ");
        put_text(s, s.counter, on_black, 30, 215, "# Stars / LM");
    } else {
        // Going back needs no clearing, because the blanks inside this wider label cover the other
        // one.
        put_text(s, s.main, on_grey, 730, 630, "     Threshold     ");
        put_text(s, s.counter, on_black, 26, 215, "  Threshold  ");
    }
}

void show_shower_lines(OperatorScreen& s, const char* const* lines, int count) {
    if (!s.built || s.shower.pixels == nullptr) return;
    // Lines past the sixth are ignored, and lines from count on keep their old text. Line i = 3 is
    // drawn at y = 47 and remembered in row 14 of drawn.
    for (int i = 0; i < count && i < 6; ++i) {
        if (changed_text(s, field_shower + i, lines[i]))
            put_text(s, s.shower, on_black, 10, 5 + 14 * i, lines[i]);
    }
}

void set_status(OperatorScreen& s, const char* text, bool blinking) {
    if (!s.built) return;
    // Repeating the same status returns here, so a caller may set it each time round without
    // restarting the blinking.
    if (std::strcmp(text, s.status) == 0 && blinking == s.status_blinks) return;
    // Blanks of the old text's length clear it.
    char blanks[sizeof s.status];
    // The old text is wiped before it is overwritten, since its length decides both where it
    // begins and how many blanks are needed.
    int old = length(s.status);
    std::memset(blanks, ' ', static_cast<std::size_t>(old));
    blanks[old] = '\0';
    put_text(s, s.main, on_grey, status_x(s.layout, old), status_y, blanks);
    std::snprintf(s.status, sizeof s.status, "%s", text);
    s.status_blinks = blinking;
    // -1 equals neither phase, so the next draw_status draws a blinking text whatever the clock
    // says.
    s.status_phase = -1;
    put_text(s, s.main, on_grey, status_x(s.layout, length(s.status)), status_y, s.status);
}

void draw_status(OperatorScreen& s, std::int64_t now_ms) {
    if (!s.built || !s.status_blinks || s.status[0] == '\0') return;
    // Half seconds alternate between the phases: 1400 ms is half second 2, phase 0, and 1500 ms is
    // half second 3, phase 1.
    int phase = static_cast<int>((now_ms / 500) % 2);
    if (phase == s.status_phase) return;
    s.status_phase = phase;
    put_text(s, s.main, phase == 0 ? on_grey : selected_title, status_x(s.layout, length(s.status)),
             status_y, s.status);
}

bool refreshed_by_bands(char letter) {
    return letter == 'W' || letter == 'X' || letter == 'I' || letter == 'R';
}

// Brings the frame to the windows either by copying its band now or by noting it as owed, which
// spares copies that the next round would replace unseen.
void refresh_windows(OperatorScreen& s, const WindowImages& images, int frame_counter) {
    if (!s.built) return;
    if (!s.pictures_shown) {
        // The pictures that stand still appear once; their writers report what changes later.
        for (int i = 0; i < window_count; ++i) {
            if (!refreshed_by_bands(s.content[i].letter))
                redraw_window(s, images, i, frame_counter);
        }
        s.pictures_shown = true;
    }
    const int r = refresh_rate(s);
    // Counter 1 starts with band 0; with r = 5, counter 13 gives band 2. A C++ remainder keeps the
    // sign, so counter 0 gives -1, which is lifted to the last band.
    int k = (frame_counter - 1) % r;
    if (k < 0) k += r;
    // The mean subtracted and region images of a frame that did not make them: their windows
    // keep what they show.
    const auto waits = [&](char letter) {
        return !images.pass_pictures_made && (letter == 'I' || letter == 'R');
    };
    if (r == 1) {
        for (int i = 0; i < window_count; ++i) {
            const char letter = s.content[i].letter;
            // The flag is assigned, so a window that now shows a still picture loses an old debt.
            // A waiting window keeps its flag as it was.
            if (!waits(letter)) s.owed[i] = refreshed_by_bands(letter);
        }
        s.owed_frame = frame_counter;
        return;
    }
    int first = 0, end = 0;
    band_rows(s, k, first, end);
    // The frame stays until this band comes round again (one frame to spare).
    const bool kept = images.work_frame != nullptr && images.work_frame_kept >= r &&
                      (images.work_source == nullptr || images.make_work_row != nullptr);
    // When a grabbed frame is given, it is the one that keeps its pixels, so it is preferred to
    // the working frame made from it.
    const OperatorScreen::OwedBand band =
        images.work_source != nullptr
            ? OperatorScreen::OwedBand{images.work_source, images.make_work_row}
            : OperatorScreen::OwedBand{images.work_frame, nullptr};
    for (int i = 0; i < window_count; ++i) {
        const char letter = s.content[i].letter;
        if (!refreshed_by_bands(letter) || waits(letter)) continue;
        if (letter == 'W' && kept) {
            s.band_owed[i][k] = band;
            continue;
        }
        // Bands owed from frames that may not stay are made first.
        settle_window(s, images, i);
        copy_rows(s, i, window_picture(s, images, s.content[i], frame_counter, first, end), first,
                  end);
    }
}

void show_rows(OperatorScreen& s, const WindowImages& images, char letter, int first, int end,
               int frame_counter) {
    if (!s.built) return;
    // A writer may report rows reaching beyond the picture; they are cut to it, and an empty range
    // draws nothing.
    first = std::max(first, 0);
    end = std::min(end, s.settings.height);
    if (first >= end) return;
    for (int i = 0; i < window_count; ++i) {
        if (s.content[i].letter != letter) continue;
        copy_rows(s, i, window_picture(s, images, s.content[i], frame_counter, first, end), first,
                  end);
    }
}

// Debts are cleared as they are paid, so a second call without a refresh between copies nothing.
void settle_windows(OperatorScreen& s, const WindowImages& images) {
    if (!s.built) return;
    for (int i = 0; i < window_count; ++i) settle_window(s, images, i);
}

void redraw_windows(OperatorScreen& s, const WindowImages& images, char letter, int frame_counter) {
    if (!s.built) return;
    for (int i = 0; i < window_count; ++i) {
        if (s.content[i].letter == letter) redraw_window(s, images, i, frame_counter);
    }
}

void window_frame_step(OperatorScreen& s, const WindowImages& images, int frame_counter) {
    if (!s.built) return;
    for (int i = 0; i < window_count; ++i) {
        WindowState& w = s.content[i];
        if (w.letter == 'B' && frame_counter % 300 == 0) {
            w.title_index = tracing_title_index(frame_counter);
            draw_title(s, i);
            // B is not refreshed by bands, so the new plot has to be copied here; otherwise the
            // old one would stay under the new title.
            redraw_window(s, images, i, frame_counter);
        }
        // No redraw is needed, since W is refreshed by bands like X. Comparing with >= still ends
        // the phase when the exact frame number is skipped.
        if (w.letter == 'X' && w.x_until_frame > 0 && frame_counter >= w.x_until_frame) {
            w.letter = 'W';
            w.title_index = content_index('W');
            w.x_until_frame = 0;
            draw_title(s, i);
        }
    }
    if (s.selected >= 0 && frame_counter - s.selected_frame >= 300) {
        int was = s.selected;
        // The selection is cleared before the title is drawn, and the window number is saved first
        // because the title still has to be found.
        s.selected = -1;
        draw_title(s, was);
    }
}

void select_window(OperatorScreen& s, int window, int frame_counter) {
    if (window < 0 || window >= window_count) return;
    int was = s.selected;
    s.selected = was == window ? -1 : window;
    s.selected_frame = frame_counter;
    // A selection made before the screen is built is kept, and build_screen then draws that title
    // as selected.
    if (!s.built) return;
    if (was >= 0) draw_title(s, was);
    if (s.selected >= 0) draw_title(s, s.selected);
}

bool choose_window_content(OperatorScreen& s, int key, const WindowImages& images,
                           int frame_counter) {
    if (s.selected < 0) return false;
    ContentRules rules{s.settings.equatorial, s.settings.save_sum_image};
    ContentChoice choice = choose_content(key, rules, frame_counter);
    // A refused key leaves both the content and the selection alone, so another key can follow.
    if (!choice.accepted) return false;
    const int i = s.selected;
    // What the window owes is still the old content's.
    if (s.built) settle_window(s, images, i);
    WindowState& w = s.content[i];
    w.letter = choice.letter;
    w.title_index = choice.title_index;
    // X chosen at frame 1000 returns to W at frame 1300; for other contents 0 switches this return
    // off.
    w.x_until_frame = choice.letter == 'X' ? frame_counter + 300 : 0;
    // A negative value means that the choice says nothing about the meteor track, and the present
    // setting stays.
    if (choice.meteor_image >= 0) s.meteor_image = choice.meteor_image == 1;
    s.selected = -1;
    if (!s.built) return true;
    // The old title may be longer on screen than the new one: all titles are 27 characters.
    draw_title(s, i);
    // Without redraw_now the window keeps its old picture under the new title until a refresh
    // replaces it.
    if (choice.redraw_now) redraw_window(s, images, i, frame_counter);
    return true;
}

const bool* drawn_rows(const OperatorScreen& s, int& count) {
    // The count stays within the flag array even if the buffer is taller. The result points into
    // the screen itself, so later drawing and forget_drawn_rows change what it shows.
    count = s.saver_on ? std::min(s.saver_buffer.view().height, screen_rows)
                       : std::min(s.main.height, screen_rows);
    return s.saver_on ? s.saver_rows : s.main_rows;
}

void forget_drawn_rows(OperatorScreen& s) {
    // The flags of the screen not shown are cleared as well, which relies on the display taking a
    // newly selected buffer whole.
    std::fill(std::begin(s.main_rows), std::end(s.main_rows), false);
    std::fill(std::begin(s.saver_rows), std::end(s.saver_rows), false);
}

bool window_shows(const OperatorScreen& s, char letter) {
    // Tests the present letter: a W window still in its X phase answers to X and not to W.
    for (const WindowState& w : s.content) {
        if (w.letter == letter) return true;
    }
    return false;
}

void draw_help(OperatorScreen& s, bool suspended) {
    if (!s.built) return;
    HelpForm form{suspended, s.settings.equatorial, s.settings.save_sum_image};
    // Taken in a statement of its own because C++ leaves the order of two calls within one
    // argument list open; this fixes which number comes first.
    std::uint32_t x = next_random(s);
    draw_hotkey_box(s.saver_buffer.view(), form, x, next_random(s));
    touch_saver(s);
}

void draw_countdown(OperatorScreen& s, const char* text, std::int64_t now_ms) {
    if (!s.built) return;
    std::uint32_t x = next_random(s);
    draw_countdown_box(s.saver_buffer.view(), s.countdown, text, x, next_random(s));
    touch_saver(s);
    // A changed text is first drawn steady with its phase reset; draw_status then sets the phase
    // from now_ms, so the blinking follows the clock even though the countdown text keeps
    // changing.
    set_status(s, text, true);
    draw_status(s, now_ms);
}

} // namespace stelor::screen
