// Key codes returned by the key reader: printable characters as themselves, named keys from 256.
// Both programs and every key source (terminal, display window, piped input) use these codes.
#pragma once

namespace platform {

enum KeyCode : int {
    key_none = 0, // nothing: an unknown key, or a screenshot was taken
    key_enter = 256,
    key_esc = 257,
    key_backspace = 258,
    key_delete = 259,
    key_plus = 260,
    key_minus = 261,
    key_f1 = 262,
    key_f2 = 263,
    key_f3 = 264,
    key_f4 = 265,
    key_home = 266,
    key_up = 267,
    key_page_up = 268,
    key_right = 270,
    key_end = 271,
    key_down = 272,
    key_page_down = 273,
    key_shift_plus = 274,
    key_shift_minus = 275,
    key_ctrl_o = 276,
    key_ctrl_r = 277,
    key_ctrl_u = 278,
    key_ctrl_x = 279,
    key_alt_s = 280, // screenshot
    key_left = 289,
};

// The eight cursor keys with Shift arrive as the digits of the numeric keypad:
// Shift+End '1', Shift+Down '2', Shift+Page Down '3', Shift+Left '4', Shift+Right '6',
// Shift+Home '7', Shift+Up '8', Shift+Page Up '9'.

} // namespace platform
