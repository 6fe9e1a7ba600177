// The pictures of the screen-saver screen: the hotkey box (the help), in its normal or suspended
// form, and the countdown box of the waits for the start and the restart time. Both wander: each
// drawing places them anew from the random numbers the caller passes.
#pragma once

#include <cstdint>

#include "common/core/grey_view.h"

namespace stelor::screen {

// What the hotkey box lists.
struct HelpForm {
    bool suspended = false;
    bool equatorial = false;
    bool save_sum_image = false;
};

// Height of the box: 180 suspended; else 345 with sky coordinates or 210 without, plus 15 with
// sum images.
int hotkey_box_height(const HelpForm& form);

// Clears the screen-saver screen to black and draws the hotkey box at x = random_x mod 624,
// y = random_y mod (767 - height): a white frame, grey 64 inside, the title, a line and the key
// lines in white on grey.
void draw_hotkey_box(const core::GreyView& saver, const HelpForm& form, unsigned random_x,
                     unsigned random_y);

// The countdown box's place and call counter.
struct CountdownBox {
    int x = 0;
    int y = 0;
    int calls = 200;
};

// One countdown drawing (every 100 ms): at the 200th call (and the first) the box moves to
// x = random_x mod 424, y = random_y mod 692 on a black screen; then the text is drawn centred on
// x + 300 at y + 15 and the screen-saver note at (x + 120, y + 45), white on grey.
void draw_countdown_box(const core::GreyView& saver, CountdownBox& box, const char* text,
                        unsigned random_x, unsigned random_y);

// The note under both boxes.
inline constexpr const char* saver_note = "Any other key (de)activates the screen saver!";

} // namespace stelor::screen
