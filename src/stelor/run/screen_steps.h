// The run's side of the operator's screen: building it at start-up, the once-per-frame refresh
// (clocks, status line, counters, the image windows band by band, the graph box), the pictures
// the windows show, the screen saver and the display window that may go away during the night.
#pragma once

#include <cstdint>

#include "stelor/screen/operator_screen.h"

namespace stelor::run {

struct Run;

// What the run remembers about its screen between frames.
struct ScreenRunState {
    bool no_recognition = false;      // a suspension ended while initialising: "No Recognition!"
    bool had_window = false;          // the display window was open
    int graph_update = -1;            // threshold graph updates shown
    bool saver_before_dialog = false; // the screen saver's state when the quit dialog opened
};

// Start-up step 13: logs "Initializing screen ... ", builds the screen (logo "stelogo.bmp" from
// the working directory when it can be read), shows it on the display and brings the window to
// the front, logs "ok!\n". False when memory is short (logged).
bool build_operator_screen(Run& r);

// The pictures of the windows for this frame.
screen::WindowImages window_images(const Run& r);

// Loop step 6 and the window refreshes: once per frame.
void screen_step(Run& r);

// True when the windows show their pictures once settled: the mean subtracted and region images
// were made for a whole refresh up to this frame, or no window shows them.
bool window_pictures_current(const Run& r);

// Rows [first, end) of a still picture changed: the windows showing its letter take them.
void show_window_rows(Run& r, char letter, int first, int end);

// Still pictures redrawn: every window showing one of the letters shows its picture whole.
void show_windows(Run& r, const char* letters);

// The raw-image windows show the current working frame whole (start-up, waits).
void show_raw_windows(Run& r, const std::uint8_t* frame);

// Any other key: the screen saver on or off.
void toggle_screen_saver(Run& r);

// Switches the screen saver on or off.
void set_screen_saver(Run& r, bool on);

// h/H: the graph box between the threshold history and the limiting magnitude graph.
void switch_graph(Run& r);

// The minute step's display: the windows with the limiting magnitude plot (G) show the minute's
// star display whole; while the graph box shows the limiting magnitude, its value text
// "   %i (%i) = %.1f   " (#IS, #DS, LM) and the graph.
void show_minute_stars(Run& r);

// The help on the screen-saver screen, in its normal or suspended form.
void redraw_help(Run& r);

// Keeps the display window alive outside the frame loop and logs once when it has gone.
void refresh_display(Run& r);

// The windows' owed copies made (see screen::settle_windows) and the rows drawn since the last
// time handed to the display, before the screen is shown or saved.
void settle_screen(Run& r);

// The next PC time in milliseconds (for blinking).
std::int64_t screen_clock_ms(Run& r);

} // namespace stelor::run
