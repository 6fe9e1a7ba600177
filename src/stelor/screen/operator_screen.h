// The operator's screen of the detection program: the 1024 x 768 main screen with its four image
// windows, the logo, clock and counter panels, the message area, the shower box, the graph box and
// the status line, and the screen-saver screen with the help (hotkey box) or the countdown box.
// The run decides what goes where and when; these operations draw it. Everything is drawn into
// plain buffers, so the screen works the same with a display window and headless.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/grey_view.h"
#include "common/platform/image_buffer.h"
#include "stelor/screen/help_screens.h"
#include "stelor/screen/message_area.h"
#include "stelor/screen/observing_time.h"
#include "stelor/screen/screen_layout.h"
#include "stelor/screen/window_content.h"

namespace stelor::screen {

// What the screen is built for, from the configuration at start-up.
struct ScreenSettings {
    int width = 384;  // W
    int height = 288; // H
    bool equatorial = false;
    bool save_sum_image = false;
    int refresh_rate = 1; // DisplayRefreshRate: frames per full window refresh
    char letters[window_count] = {'W', 'W', 'W', 'W'}; // configured contents, upper case
    bool meteor_image = false;                         // the configured M was a lower-case m
    const char* build_text = "";                       // "%04i/%02i/%02i W32"
};

// The content of one image window.
struct WindowState {
    char letter = 'W';
    int title_index = 1;
    int x_until_frame = 0; // X: the frame counter at which the window returns to W
};

// Makes working row y (width pixels) of a grabbed frame into out.
using WorkRowMaker = void (*)(const std::uint8_t* grabbed, int width, int height, int y,
                              std::uint8_t* out);

// The pictures the windows show, W x H bytes each, rows from the top. A null picture leaves its
// windows black (no data yet).
struct WindowImages {
    const std::uint8_t* work_frame = nullptr; // W, X
    // Frames after this one during which work_frame keeps its pixels (a slot of the frame ring);
    // 0 when the next frame overwrites it.
    int work_frame_kept = 0;
    // A working frame made from a grabbed frame that is kept (work_frame_kept frames) while the
    // working frame itself is not: the grabbed frame and the maker of a working row from it.
    const std::uint8_t* work_source = nullptr;
    WorkRowMaker make_work_row = nullptr;
    const std::uint8_t* catalog_overlay = nullptr; // X
    const std::uint8_t* difference = nullptr;      // I
    const std::uint8_t* regions = nullptr;         // R
    bool pass_pictures_made = true; // I and R were made in this frame (else their windows wait)
    const std::uint8_t* flat_field = nullptr;       // F
    const std::uint8_t* sensitivity = nullptr;      // S
    const std::uint8_t* coordinate_grid = nullptr;  // C
    const std::uint8_t* meteor_plot = nullptr;      // P
    const std::uint8_t* last_meteor_plot = nullptr; // L
    const std::uint8_t* tracing_plots[9] = {};      // B, 1..9
    const std::uint8_t* segmented_stars = nullptr;  // A
    const std::uint8_t* magnitude_plot = nullptr;   // G
    const std::uint8_t* meteor_image = nullptr;     // M
};

// The PC clock as the panels show it.
struct PanelClock {
    int hour = 0;
    int minute = 0;
    double seconds = 0.0; // with the milliseconds
    int day = 1;
    int month = 1;
    int year = 2000;
};

// Rows of the screens whose drawing is noted for the display.
inline constexpr int screen_rows = platform::display_height;

struct OperatorScreen {
    ScreenSettings settings;
    ScreenLayout layout;
    core::GreyView main;
    platform::ImageBuffer saver_buffer;
    core::GreyView logo, clock, counter, shower, messages, graph;
    core::GreyView windows[window_count];
    WindowState content[window_count];
    bool meteor_image = false; // the meteor track is drawn into the sum image copy
    int selected = -1;         // selected window, -1 none
    int selected_frame = 0;    // frame counter at the selection
    bool saver_on = false;
    bool graph_shows_magnitude = false;
    MessageRing ring;
    int last_second = -1; // whole second of the PC clock at the last panel refresh
    CountdownBox countdown;
    std::uint32_t random_state = 0x2545F491u;
    char status[96] = {};
    bool status_blinks = false;
    int status_phase = -1; // half second of the last status drawing
    std::unique_ptr<std::uint8_t[]> blink;
    bool built = false;
    bool pictures_shown = false; // the windows of still pictures drawn once (refresh_windows)
    // With a refresh rate of 1 every frame replaces the whole of every window, so the copy is
    // left until somebody looks (settle_windows): the windows still owed the pictures of frame
    // `owed_frame`.
    bool owed[window_count] = {};
    int owed_frame = 0;
    // With a higher rate a raw image window's band whose frame stays in the frame ring until the
    // band comes round again is copied only when somebody looks: the picture it still owes, per
    // band (null: none).
    static constexpr int max_bands = 100;
    struct OwedBand {
        const std::uint8_t* picture = nullptr; // the working frame, or the grabbed frame
        WorkRowMaker make_row = nullptr;       // for a grabbed frame: its rows' maker
    };
    OwedBand band_owed[window_count][max_bands] = {};
    // Rows drawn since the display last took them (see drawn_rows).
    bool main_rows[screen_rows] = {};
    bool saver_rows[screen_rows] = {};
    // The value texts as last drawn (a text is drawn again only when it changes).
    char drawn[24][48] = {};
};

// Builds the screen into `main` (1024 x 768): the hotkey box on the screen-saver screen, the main
// screen grey with the logo tiled over it (when `logo_tile` is given), the windows and boxes, the
// titles (a W window starts as X with sky coordinates, returning to W at frame H; B starts with
// plot 1), the labels and the panels' fixed texts. False when memory is short.
bool build_screen(OperatorScreen& s, const ScreenSettings& settings, const core::GreyView& main,
                  const core::GreyView* logo_tile);

// The buffer the display shows: the main screen, or the screen-saver screen while it is on.
core::GreyView shown_screen(const OperatorScreen& s);

// A status line of the message area (the newest of the six lines).
void show_message(OperatorScreen& s, const char* text);

// The panel clocks, once per frame: the observing date and frame time in the clock panel; when
// the PC clock's whole second changed, the observing-time counter, the run time (from run_start)
// and the PC date and time. Returns whether the second changed.
bool refresh_clocks(OperatorScreen& s, const PanelClock& now, const PanelClock& run_start,
                    const ObservingCounter& observing, const char* date_text,
                    const char* time_text);

// Counter panel values, each centred at its place.
void show_frame_count(OperatorScreen& s, int frame_counter);
void show_frame_rate(OperatorScreen& s, int frames_per_second);
void show_candidate_counts(OperatorScreen& s, const char* text); // "%3i dyn /%3i st"
void show_noise(OperatorScreen& s, const char* current, const char* current_at, const char* maximum,
                const char* maximum_at);
void show_threshold(OperatorScreen& s, const char* text); // "      %6.2f      "
void show_meteor_counts(OperatorScreen& s, int regions, int meteors);
// "   %i (%i) / %.1f   " (switched) or "   %i (%i) = %.1f   " (minute update) while the graph box
// shows the limiting magnitude.
void show_star_counts(OperatorScreen& s, int stars, int catalog_stars, float limiting_magnitude,
                      bool switched);

// The graph box: a W x 92 picture (null: black, no data yet).
void show_graph(OperatorScreen& s, const std::uint8_t* image);

// Switches the graph box between threshold history and limiting magnitude (its title and the
// counter label; the caller shows the matching graph and value).
void toggle_graph(OperatorScreen& s);

// The shower box: up to six lines at x = 10, y = 5 + 14 i.
void show_shower_lines(OperatorScreen& s, const char* const* lines, int count);

// The status line: a text centred between the lower titles, blinking (white on grey and grey on
// white, swapping every half second) or steady; an empty text clears what stands there.
void set_status(OperatorScreen& s, const char* text, bool blinking);
// Redraws a blinking status text when the half second changed (milliseconds of any clock).
void draw_status(OperatorScreen& s, std::int64_t now_ms);

// True for the contents whose pictures change every frame (W, X, I, R): their windows are
// refreshed band by band. The others show their picture when chosen and then what its writer
// reports (show_rows, redraw_windows).
bool refreshed_by_bands(char letter);

// The image windows' band for frame counter n: rows floor(((n-1) mod R)/R H) up to
// floor((((n-1) mod R)+1)/R H) of every window showing W, X, I or R from its picture. With R = 1
// the band is the whole window and the next frame's band replaces it entirely, so the copy is
// owed instead of made: settle_windows makes it before the screen is read (display refresh,
// screenshot). A W window's band is owed too while its frame, or the grabbed frame it is made
// from, is kept at least R more frames (images.work_frame_kept). I and R windows are left as they
// are when the frame did not make their pictures. The first call also shows the other windows'
// pictures whole.
void refresh_windows(OperatorScreen& s, const WindowImages& images, int frame_counter);

// Rows [first, end) of the letter's picture into every window showing it (the rows its writer
// changed: two rows of the flat field or sensitivity image, a row of the segmented star image).
void show_rows(OperatorScreen& s, const WindowImages& images, char letter, int first, int end,
               int frame_counter);

// Makes the window copies owed since the last refresh_windows, from `images`, which must still be
// the pictures of that frame (nothing has changed them since), and the owed bands from the frames
// they were owed from. Call before the main screen is shown or saved.
void settle_windows(OperatorScreen& s, const WindowImages& images);

// Every window with the content letter shows its picture whole at once.
void redraw_windows(OperatorScreen& s, const WindowImages& images, char letter, int frame_counter);

// The once-per-frame bookkeeping: B windows step to the next plot at multiples of 300 frames, X
// windows return to W at their frame, a selection lapses after 300 frames. Comes before the
// frame's refresh_windows, which replaces what the windows still owe from the last frame.
void window_frame_step(OperatorScreen& s, const WindowImages& images, int frame_counter);

// F1..F4: selects window i, or deselects it when it is the selected one.
void select_window(OperatorScreen& s, int window, int frame_counter);

// A key while a window is selected: true when it was a content letter (the window then shows the
// new content and the selection ends).
bool choose_window_content(OperatorScreen& s, int key, const WindowImages& images,
                           int frame_counter);

// The rows of the shown screen (see shown_screen) drawn since forget_drawn_rows, for the
// display's refresh: `rows[y]` for y below `count`. Switching the screen saver on or off does
// not count as drawing: the display looks at a newly selected buffer whole.
const bool* drawn_rows(const OperatorScreen& s, int& count);
void forget_drawn_rows(OperatorScreen& s);

// True when one of the windows shows the letter.
bool window_shows(const OperatorScreen& s, char letter);

// The help on the screen-saver screen, placed anew.
void draw_help(OperatorScreen& s, bool suspended);

// The countdown (every 100 ms): the countdown box on the screen-saver screen and the blinking
// status text on the main screen.
void draw_countdown(OperatorScreen& s, const char* text, std::int64_t now_ms);

} // namespace stelor::screen
