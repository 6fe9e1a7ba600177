// Key codes of the display window: turns the window's key presses (key symbol and modifier state)
// and typed text into the program's key codes (key_codes.h). Printable characters come from the
// typed text, so the keyboard layout and Shift decide them; named keys and Ctrl or Alt
// combinations come from the key presses.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>

namespace platform {

// The key code of a key press, or key_none when the press is a plain character (its text follows)
// or has no code. Shift turns the cursor keys into the digits of the numeric keypad (Shift+End
// '1', Shift+Down '2', Shift+Page Down '3', Shift+Left '4', Shift+Right '6', Shift+Home '7',
// Shift+Up '8', Shift+Page Up '9') and the keypad's '+' and '-' into their Shift codes.
int window_key_code(SDL_Keycode symbol, std::uint16_t modifiers);

// The key codes of typed text (UTF-8): each character of code page 437 as its byte, '+' and '-' as
// their named codes; other characters are dropped. Writes at most `capacity` codes, returns the
// count.
int window_text_codes(const char* utf8, int* codes, int capacity);

// Joins the two event kinds: a key press that gives a code swallows the text the same press
// produces (Alt+S types "s", the keypad's Shift+'+' types "+").
class WindowKeyFilter {
  public:
    // Code of a key press (as window_key_code), remembering whether its text is to be dropped.
    int key_down(SDL_Keycode symbol, std::uint16_t modifiers);

    // Codes of typed text (as window_text_codes), none when the last key press gave a code.
    int text(const char* utf8, int* codes, int capacity);

  private:
    bool drop_text_ = false;
};

} // namespace platform
