/*
 * Draws the two boxes of the screen-saver screen. The hotkey box is cleared, placed and drawn in
 * full at each call, whereas the countdown box keeps its place in CountdownBox and is only moved
 * now and then, with the texts drawn again at each call. The key lists and hotkey_box_height
 * belong together: a line added to a list needs 15 more pixels of height.
 */
#include "stelor/screen/help_screens.h"

#include <cstring>

#include "common/platform/drawing.h"
#include "common/platform/image_buffer.h"
#include "stelor/screen/screen_layout.h"

namespace stelor::screen {

namespace {

constexpr std::uint8_t white = 255;
constexpr std::uint8_t grey = 64;

constexpr const char* suspended_lines[] = {
    "b/B    >>> Modify Video Brightness",      "c/C    >>> Modify Video Contrast",
    "t/T    >>> Modify Recognition Threshold", "O      >>> Restore Original Values",
    "CTRL-R >>> Resume Recognition",
};
constexpr const char* normal_lines[] = {
    "F1-F4  >>> Select Window",
    "W      >>> Display Raw Image",
    "F      >>> Display FlatField",
    "S      >>> Display Sensitivity Image",
    "I      >>> Display Mean Subtracted Image",
    "R      >>> Display Regions Of Interest",
};
constexpr const char* sky_lines[] = {
    "A      >>> Display Segmented Star Image",    "P      >>> Display Meteor Plot",
    "L      >>> Display Last Meteor Plot",        "B      >>> Display Backward Tracing Plots",
    "1..9   >>> Display Backward Tracing Plot x", "C      >>> Display Coordinate Grid",
    "X      >>> Display Blinking Catalog Stars",  "G      >>> Display Limiting Magnitude Plot",
    "H      >>> Display Threshold / LM History",
};

} // namespace

// The heights follow from the lines drawn: the first is at 45, each takes 15, the note comes 30
// below the last and 30 remain under it. Suspended there are 6 lines with ESC, the last at 120,
// the note at 150, which gives 180. The normal form has 8 lines and so 210; the 9 sky lines add
// 135, giving 345.
int hotkey_box_height(const HelpForm& form) {
    if (form.suspended) return 180;
    return (form.equatorial ? 345 : 210) + (form.save_sum_image ? 15 : 0);
}

void draw_hotkey_box(const core::GreyView& saver, const HelpForm& form, unsigned random_x,
                     unsigned random_y) {
    const int h = hotkey_box_height(form);
    platform::clear(saver, 0);
    // At most 623, so the right edge stays within 1023. The range of y depends on the height in
    // the same way and keeps the bottom edge within 766.
    const int x = static_cast<int>(random_x % 624u);
    const int y = static_cast<int>(random_y % static_cast<unsigned>(767 - h));
    platform::DrawColours frame{white, 0};
    platform::draw_rectangle(saver, frame, x, y, x + 400, y + h);
    platform::fill_rectangle(saver, platform::DrawColours{grey, 0}, x + 1, y + 1, x + 399,
                             y + h - 1);
    platform::DrawColours text{white, grey};
    platform::draw_text(saver, text, x + 144, y + 15, "Stelor HotKeys");
    platform::draw_line(saver, text, x + 144, y + 30, x + 256, y + 30);
    int line_y = y + 45;
    auto line = [&](const char* t) {
        platform::draw_text(saver, text, x + 56, line_y, t);
        line_y += 15;
    };
    if (form.suspended) {
        for (const char* t : suspended_lines) line(t);
    } else {
        for (const char* t : normal_lines) line(t);
        if (form.equatorial) {
            for (const char* t : sky_lines) line(t);
        }
        if (form.save_sum_image) line("M      >>> Display Last Meteor Image");
        line("CTRL-U >>> Suspend Recognition");
    }
    line("ESC    >>> Leave Stelor");
    // After the ESC line line_y is already one line further on; taking 15 back puts the note 30
    // below that line.
    platform::draw_text(saver, text, x + 20, line_y - 15 + 30, saver_note);
}

void draw_countdown_box(const core::GreyView& saver, CountdownBox& box, const char* text,
                        unsigned random_x, unsigned random_y) {
    // The counter starts at 200, so the first call places the box. The next 199 calls draw only
    // the texts, and the 200th moves it again, about every 20 seconds at one call per 100 ms. A
    // counter that is zero or negative after the increment also places the box.
    if (++box.calls >= 200 || box.calls <= 0) {
        box.x = static_cast<int>(random_x % 424u);
        box.y = static_cast<int>(random_y % 692u);
        platform::clear(saver, 0);
        platform::draw_rectangle(saver, platform::DrawColours{white, 0}, box.x, box.y, box.x + 600,
                                 box.y + 75);
        platform::fill_rectangle(saver, platform::DrawColours{grey, 0}, box.x + 1, box.y + 1,
                                 box.x + 599, box.y + 74);
        box.calls = 0;
    }
    platform::DrawColours colours{white, grey};
    const int n = static_cast<int>(std::strlen(text));
    // Between moves the inside is not filled again, so each text goes straight over the one
    // before.
    platform::draw_text(saver, colours, centred_x(box.x + 300, n), box.y + 15, text);
    platform::draw_text(saver, colours, box.x + 120, box.y + 45, saver_note);
}

} // namespace stelor::screen
