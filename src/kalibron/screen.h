// The tool's screen: the 1024 x 768 display buffer with its six windows (dialog, data screen,
// reference star table, zoom, image and catalog), the fixed labels, the fifteen help texts, the
// data screen and the reference star table.
#pragma once

#include "common/core/grey_view.h"
#include "common/platform/drawing.h"
#include "common/platform/image_buffer.h"
#include "kalibron/tool_state.h"

namespace kalibron {

// The help texts by number.
enum Help : int {
    help_site = 0,
    help_plate_centre = 1,
    help_field = 2,
    help_selection = 3,
    help_grid = 4,
    help_grid_few = 5,
    help_computing = 6,
    help_four_identified = 7,
    help_four_visible = 8,
    help_threshold = 9,
    help_mode = 10,
    help_date_time = 11,
    help_field_drift = 12,
    help_selection_drift = 13,
    help_leave = 14,
};
inline constexpr int help_count = 15;

struct Screen {
    platform::ImageBuffer buffer; // the display buffer
    core::GreyView dialog, data, table, zoom, image, catalog;
    int width = 0, height = 0; // image size

    // Allocates the display buffer (grey 64), creates the windows (cleared to 0, framed one pixel
    // outside) and draws the fixed labels. False when memory is short or the image size does
    // not fit the layout.
    bool set_up(int image_width, int image_height);

    // Labels the image window "Reference Image %i" (number from 1).
    void label_image(int number);

    // Labels the catalog window ("Star Catalog", or "    Stars   " during the threshold dialog).
    void label_catalog(const char* text);

    // Text in a window (background 0, foreground 255).
    void text(const core::GreyView& window, int x, int y, const char* text);
};

// Lines of a help text: y position and text.
struct HelpLine {
    int y;
    const char* text;
};

// The lines of help text `number` (0..14) and their count.
const HelpLine* help_lines(int number, int& count);

// Clears the dialog window and draws help text `number`.
void show_help(Screen& screen, int number);

// The data screen of image `image` (0-based).
void draw_data_screen(Screen& screen, const ToolState& state, int image);

// The reference star table of image `image`; with_errors when the list count exceeds 4.
void draw_star_table(Screen& screen, const ToolState& state, int image, bool with_errors);

// The rows of the reference star table of image `image` as drawn below its header (the centre
// row first while it is shown); returns their number (at most 17).
int star_table_rows(const ToolState& state, int image, bool with_errors, char (*rows)[160]);

// The text of data screen line `line` (0..10) of image `image`, as drawn.
void data_screen_line(const ToolState& state, int image, int line, char* text, int size);

} // namespace kalibron
