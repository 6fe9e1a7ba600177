// One run of the tool: its state, screen, keys, image buffers and files, the start-up in its
// fixed order, the per-image sequence of stages and the end of the run.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/message_sink.h"
#include "common/image/screenshot.h"
#include "common/platform/display.h"
#include "kalibron/command_line.h"
#include "kalibron/key_input.h"
#include "kalibron/screen.h"
#include "kalibron/text_file.h"
#include "kalibron/tool_state.h"

namespace kalibron {

// Messages of the tool go to the console (standard output).
class ConsoleSink final : public core::MessageSink {
  public:
    void message(const char* text) override;
};

// The W x H byte buffers of a run.
struct ImageBuffers {
    std::unique_ptr<std::uint8_t[]> working, raw, star, scratch, mask;
};

struct Session {
    CommandLine line;
    ToolState state;
    Screen screen;
    KeyInput keys;
    platform::Display display;
    ConsoleSink console;
    ImageBuffers images;
    image::ScreenshotCounter screenshots;
    // The new reference star file, written beside its target and renamed over it at the end.
    PendingFile reference_out;
    // The text of an existing file read for -update (for its backup).
    std::string update_text;
    // Settings-file values to apply (read at start-up step 14).
    bool config_gave_instant = false;
    // The settings file named a site (by its code or place in the list).
    bool config_gave_site = false;
};

// Exit codes.
inline constexpr int exit_done = 0;
inline constexpr int exit_error = -1;

// Runs the tool on its command line; returns the exit code.
int run_tool(int argc, const char* const* argv);

// The stages of one image, each one call (u is the 0-based image number). A stage returns false
// when the key input ended before the stage could end (the run is then given up).
bool stage_load(Session& s, int u);
bool stage_site_and_mode(Session& s);
bool stage_date_and_time(Session& s, int u);
bool stage_plate_centre(Session& s, int u);
bool stage_star_threshold(Session& s, int u);
void stage_star_detection(Session& s, int u);
bool stage_field_identification(Session& s, int u);
bool stage_selection(Session& s, int u);

// Identifies the field of image u from its detected stars (the index is built on first use):
// true with centre, tilt, diameter and limiting magnitude set; false when no sound solution
// exists.
bool identify_field_automatically(Session& s, int u);

// The whole measurement of one image without keys (kalibron --auto); returns the exit code.
int run_automatic(Session& s);

// The end of a completed measurement: the files written; returns the exit code.
int finish_run(Session& s);

// The date and time dialog of image u (ends with Enter or the end of the key input).
void run_date_and_time_dialog(Session& s, int u);

// Projects the catalog for image u into the catalog window (with make_list into the visible
// list); returns the number of catalog stars in the field.
int project_field(Session& s, int u, bool make_list);

// Clears the catalog window, draws the field disc and keeps it as the catalog background.
void draw_catalog_background(Session& s);

// A W x H buffer of the run as a view.
core::GreyView image_view(const ToolState& state, std::uint8_t* pixels);

// Shows the image's working image in the image window.
void show_working_image(Session& s);

// Redraws data screen and table for image u.
void redraw_state(Session& s, int u);

} // namespace kalibron
