/*
 * Turns SDL key presses and typed UTF-8 text into key codes. A press is looked up among the Ctrl
 * and Alt combinations, then among the named keys; a press without a code leaves its character to
 * the text that follows. WindowKeyFilter carries one flag from the press to that text, so
 * key_down() has to see a press before text() sees its characters.
 */
#include "common/platform/window_keys.h"

#include "common/platform/cp437.h"
#include "common/platform/key_codes.h"

namespace platform {

namespace {

// Named keys with their plain code and their code with Shift (0: the same as without).
struct NamedKey {
    SDL_Keycode symbol;
    int plain;
    int shifted;
};

constexpr NamedKey named_keys[] = {
    {SDLK_RETURN, key_enter, 0},
    {SDLK_KP_ENTER, key_enter, 0},
    {SDLK_ESCAPE, key_esc, 0},
    {SDLK_BACKSPACE, key_backspace, 0},
    {SDLK_DELETE, key_delete, 0},
    {SDLK_KP_PLUS, key_plus, key_shift_plus},
    {SDLK_KP_MINUS, key_minus, key_shift_minus},
    {SDLK_F1, key_f1, 0},
    {SDLK_F2, key_f2, 0},
    {SDLK_F3, key_f3, 0},
    {SDLK_F4, key_f4, 0},
    {SDLK_HOME, key_home, '7'},
    {SDLK_UP, key_up, '8'},
    {SDLK_PAGEUP, key_page_up, '9'},
    {SDLK_LEFT, key_left, '4'},
    {SDLK_RIGHT, key_right, '6'},
    {SDLK_END, key_end, '1'},
    {SDLK_DOWN, key_down, '2'},
    {SDLK_PAGEDOWN, key_page_down, '3'},
};

// The keypad's digit keys without Num Lock act as the cursor keys.
struct KeypadKey {
    SDL_Keycode keypad;
    SDL_Keycode acts_as;
};

constexpr KeypadKey keypad_cursor_keys[] = {
    {SDLK_KP_7, SDLK_HOME}, {SDLK_KP_8, SDLK_UP},       {SDLK_KP_9, SDLK_PAGEUP},
    {SDLK_KP_4, SDLK_LEFT}, {SDLK_KP_6, SDLK_RIGHT},    {SDLK_KP_1, SDLK_END},
    {SDLK_KP_2, SDLK_DOWN}, {SDLK_KP_3, SDLK_PAGEDOWN}, {SDLK_KP_PERIOD, SDLK_DELETE},
};

// Decodes one UTF-8 character at *p, advancing p; 0xFFFD for a malformed sequence.
std::uint32_t next_code_point(const unsigned char*& p) {
    unsigned char first = *p++;
    int extra = first < 0x80             ? 0
                : (first & 0xE0) == 0xC0 ? 1
                : (first & 0xF0) == 0xE0 ? 2
                : (first & 0xF8) == 0xF0 ? 3
                                         : -1;
    if (extra < 0) return 0xFFFD;
    // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3 further bytes. The
    // bytes C3 A9 give 3, then 3 * 64 + 0x29 = 0xE9.
    std::uint32_t code = extra == 0 ? first : first & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        // A byte that breaks the sequence is left unread. That also holds for the terminating
        // zero, so a text cut off inside a character cannot lead the caller past its end.
        if ((*p & 0xC0) != 0x80) return 0xFFFD;
        code = (code << 6) | (*p++ & 0x3F);
    }
    return code;
}

} // namespace

int window_key_code(SDL_Keycode symbol, std::uint16_t modifiers) {
    bool shift = (modifiers & KMOD_SHIFT) != 0;
    bool ctrl = (modifiers & KMOD_CTRL) != 0;
    bool alt = (modifiers & KMOD_ALT) != 0;
    if (ctrl && !alt) {
        switch (symbol) {
        case SDLK_o:
            return key_ctrl_o;
        case SDLK_r:
            return key_ctrl_r;
        case SDLK_u:
            return key_ctrl_u;
        case SDLK_x:
            return key_ctrl_x;
        default:
            break;
        }
    }
    if (alt && !ctrl && symbol == SDLK_s) return key_alt_s;
    // Runs before the table lookup so that Shift still applies: without Num Lock, keypad 7 becomes
    // Home and Shift makes it '7'. With Num Lock the digit has no entry and comes as text.
    if ((modifiers & KMOD_NUM) == 0) {
        for (const KeypadKey& k : keypad_cursor_keys) {
            if (k.keypad == symbol) {
                symbol = k.acts_as;
                break;
            }
        }
    }
    for (const NamedKey& k : named_keys) {
        if (k.symbol == symbol) return (shift && k.shifted != 0) ? k.shifted : k.plain;
    }
    return key_none;
}

int window_text_codes(const char* utf8, int* codes, int capacity) {
    int count = 0;
    if (utf8 == nullptr) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p != 0 && count < capacity) {
        std::uint32_t code_point = next_code_point(p);
        int code = code_point == '+'   ? key_plus
                   : code_point == '-' ? key_minus
                                       : cp437_from_unicode(code_point);
        if (code > 0) codes[count++] = code;
    }
    return count;
}

int WindowKeyFilter::key_down(SDL_Keycode symbol, std::uint16_t modifiers) {
    int code = window_key_code(symbol, modifiers);
    // Overwritten on each press, so a flag left by a press that produced no text, such as F1, does
    // not swallow the next plain character.
    drop_text_ = code != key_none;
    return code;
}

int WindowKeyFilter::text(const char* utf8, int* codes, int capacity) {
    if (drop_text_) {
        drop_text_ = false;
        return 0;
    }
    return window_text_codes(utf8, codes, capacity);
}

} // namespace platform
