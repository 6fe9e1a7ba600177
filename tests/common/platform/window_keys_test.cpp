/*
 * Checks how SDL key presses and typed UTF-8 text become int codes. Presses are looked up by
 * symbol and modifiers, while printable characters are expected from the text, as code page 437
 * bytes. The last test sends both through one WindowKeyFilter, where call order matters because a
 * press can suppress the text after it.
 */
#include "common/platform/window_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/platform/key_codes.h"

namespace platform {
namespace {

// One table row: modifiers is a mask of KMOD_ bits, and code is the expected result, key_none when
// the press alone must give nothing.
struct KeyCase {
    SDL_Keycode symbol;
    std::uint16_t modifiers;
    int code;
};

TEST(WindowKeys, KeyPressesGiveTheProgramsCodes) {
    const std::uint16_t shift = KMOD_LSHIFT, ctrl = KMOD_LCTRL, alt = KMOD_LALT, num = KMOD_NUM;
    // Shift turns the navigation keys into keypad digits, so Shift+End gives '1'. Keypad 7 acts as
    // Home (266) without Num Lock, but gives key_none with it because the digit then arrives as
    // text. Alt+S has a code, yet Ctrl+Alt+S must not.
    const KeyCase cases[] = {
        {SDLK_RETURN, 0, 256},
        {SDLK_KP_ENTER, 0, 256},
        {SDLK_ESCAPE, 0, 257},
        {SDLK_BACKSPACE, 0, 258},
        {SDLK_DELETE, 0, 259},
        {SDLK_KP_PLUS, 0, 260},
        {SDLK_KP_MINUS, 0, 261},
        {SDLK_KP_PLUS, shift, 274},
        {SDLK_KP_MINUS, KMOD_RSHIFT, 275},
        {SDLK_F1, 0, 262},
        {SDLK_F2, 0, 263},
        {SDLK_F3, 0, 264},
        {SDLK_F4, shift, 265},
        {SDLK_HOME, 0, 266},
        {SDLK_UP, 0, 267},
        {SDLK_PAGEUP, 0, 268},
        {SDLK_LEFT, 0, 289},
        {SDLK_RIGHT, 0, 270},
        {SDLK_END, 0, 271},
        {SDLK_DOWN, 0, 272},
        {SDLK_PAGEDOWN, 0, 273},
        {SDLK_o, ctrl, 276},
        {SDLK_r, KMOD_RCTRL, 277},
        {SDLK_u, ctrl, 278},
        {SDLK_x, ctrl | shift, 279},
        {SDLK_s, alt, 280},
        {SDLK_s, KMOD_RALT, 280},
        {SDLK_END, shift, '1'},
        {SDLK_DOWN, shift, '2'},
        {SDLK_PAGEDOWN, shift, '3'},
        {SDLK_LEFT, shift, '4'},
        {SDLK_RIGHT, shift, '6'},
        {SDLK_HOME, shift, '7'},
        {SDLK_UP, shift, '8'},
        {SDLK_PAGEUP, shift, '9'},
        {SDLK_KP_7, 0, 266},
        {SDLK_KP_2, shift, '2'},
        {SDLK_KP_PERIOD, 0, 259},
        // Characters come from the typed text, not from the key press.
        {SDLK_KP_7, num, key_none},
        {SDLK_a, 0, key_none},
        {SDLK_a, shift, key_none},
        {SDLK_s, 0, key_none},
        {SDLK_o, 0, key_none},
        {SDLK_a, ctrl, key_none},
        {SDLK_s, ctrl | alt, key_none},
        {SDLK_PLUS, 0, key_none},
        {SDLK_F5, 0, key_none},
        {SDLK_LSHIFT, shift, key_none},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so the message names the failing row.
    for (const KeyCase& c : cases)
        EXPECT_EQ(window_key_code(c.symbol, c.modifiers), c.code)
            << "symbol " << c.symbol << " with modifiers " << c.modifiers;
}

// capacity must not exceed 32, the size of the local array; the returned count sets the vector's
// length.
std::vector<int> text_codes(const char* utf8, int capacity = 32) {
    int codes[32];
    int n = window_text_codes(utf8, codes, capacity);
    return std::vector<int>(codes, codes + n);
}

TEST(WindowKeys, TypedTextGivesCodePage437Bytes) {
    EXPECT_EQ(text_codes("aZ9 !~"), (std::vector<int>{'a', 'Z', '9', ' ', '!', '~'}));
    EXPECT_EQ(text_codes("+-"), (std::vector<int>{key_plus, key_minus}));
    EXPECT_EQ(text_codes("\xC2\xB0"), (std::vector<int>{0xF8}));               // degree sign
    EXPECT_EQ(text_codes("\xC3\xA4\xC3\x9F"), (std::vector<int>{0x84, 0xE1})); // a umlaut, sharp s
    // The three euro bytes are dropped as one character, and the x after them must still come
    // through.
    EXPECT_EQ(text_codes("\xE2\x82\xAC"
                         "x"),
              (std::vector<int>{'x'})); // no euro sign in the code page
    // 0xFF never occurs in UTF-8, and 0xC3 starts a two-byte character that the end of the string
    // cuts off.
    EXPECT_EQ(text_codes("\x01\x7F\xFF\xC3"), (std::vector<int>{})); // control and broken bytes
    EXPECT_EQ(text_codes("abcdef", 3), (std::vector<int>{'a', 'b', 'c'}));
    EXPECT_EQ(text_codes(nullptr), (std::vector<int>{}));
}

TEST(WindowKeys, APressWithACodeSwallowsItsText) {
    // The same filter serves all steps, since what key_down returned decides the fate of the next
    // text.
    WindowKeyFilter filter;
    int codes[8];
    EXPECT_EQ(filter.key_down(SDLK_s, KMOD_LALT), key_alt_s);
    EXPECT_EQ(filter.text("s", codes, 8), 0);
    EXPECT_EQ(filter.key_down(SDLK_KP_PLUS, KMOD_LSHIFT), key_shift_plus);
    EXPECT_EQ(filter.text("+", codes, 8), 0);
    EXPECT_EQ(filter.key_down(SDLK_RETURN, 0), key_enter); // no text follows Enter
    // Enter left no text to swallow, so this press without a code must end the suppression, or the
    // "A" would be lost.
    EXPECT_EQ(filter.key_down(SDLK_a, KMOD_LSHIFT), key_none);
    // ASSERT_EQ stops the test on a wrong count, before codes[0] is read.
    ASSERT_EQ(filter.text("A", codes, 8), 1);
    EXPECT_EQ(codes[0], 'A');
    ASSERT_EQ(filter.text("b", codes, 8), 1); // text without a key press (input method)
}

} // namespace
} // namespace platform
