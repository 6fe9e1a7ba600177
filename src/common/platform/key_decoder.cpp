#include "common/platform/key_decoder.h"

#include "common/platform/key_codes.h"

namespace platform {

namespace {

// A cursor or editing key with its Shift form (the keypad digit).
struct ShiftPair {
    int plain;
    int shifted;
};

constexpr ShiftPair up{key_up, '8'};
constexpr ShiftPair down{key_down, '2'};
constexpr ShiftPair right{key_right, '6'};
constexpr ShiftPair left{key_left, '4'};
constexpr ShiftPair home{key_home, '7'};
constexpr ShiftPair end{key_end, '1'};
constexpr ShiftPair page_up{key_page_up, '9'};
constexpr ShiftPair page_down{key_page_down, '3'};

// Parses "a;b" of a sequence: the key number (default 1) and the modifier (default 1 = none,
// 2 = Shift). Returns false for anything else (more fields, other characters).
bool parse_params(const char* p, int n, int* number, int* modifier) {
    int values[2] = {0, 0};
    bool given[2] = {false, false};
    int field = 0;
    for (int i = 0; i < n; ++i) {
        char c = p[i];
        if (c == ';') {
            if (++field > 1) return false;
        } else if (c >= '0' && c <= '9') {
            if (values[field] > 1000) return false;
            values[field] = values[field] * 10 + (c - '0');
            given[field] = true;
        } else {
            return false;
        }
    }
    *number = given[0] ? values[0] : 1;
    *modifier = given[1] ? values[1] : 1;
    return true;
}

int pick(ShiftPair key, int modifier) {
    if (modifier == 1) return key.plain;
    if (modifier == 2) return key.shifted;
    return key_none; // Ctrl, Alt and other combinations of these keys are not used
}

// Keys named by their final letter: cursor keys, Home/End, F1..F4 (CSI or SS3 form).
int letter_key(unsigned char final_byte, int modifier) {
    switch (final_byte) {
    case 'A':
        return pick(up, modifier);
    case 'B':
        return pick(down, modifier);
    case 'C':
        return pick(right, modifier);
    case 'D':
        return pick(left, modifier);
    case 'H':
        return pick(home, modifier);
    case 'F':
        return pick(end, modifier);
    case 'P':
        return modifier == 1 ? key_f1 : key_none;
    case 'Q':
        return modifier == 1 ? key_f2 : key_none;
    case 'R':
        return modifier == 1 ? key_f3 : key_none;
    case 'S':
        return modifier == 1 ? key_f4 : key_none;
    default:
        return key_none;
    }
}

// Keys of the form CSI number ~ (VT220 editing keys, xterm F1..F4 of the old form).
int tilde_key(int number, int modifier) {
    switch (number) {
    case 1:
    case 7:
        return pick(home, modifier);
    case 4:
    case 8:
        return pick(end, modifier);
    case 5:
        return pick(page_up, modifier);
    case 6:
        return pick(page_down, modifier);
    case 3:
        return (modifier == 1 || modifier == 2) ? key_delete : key_none;
    case 11:
        return modifier == 1 ? key_f1 : key_none;
    case 12:
        return modifier == 1 ? key_f2 : key_none;
    case 13:
        return modifier == 1 ? key_f3 : key_none;
    case 14:
        return modifier == 1 ? key_f4 : key_none;
    default:
        return key_none; // Insert, F5 and up
    }
}

// Keypad keys in application mode (SS3 form).
int keypad_key(unsigned char final_byte) {
    if (final_byte >= 'p' && final_byte <= 'y') return '0' + (final_byte - 'p');
    switch (final_byte) {
    case 'M':
        return key_enter;
    case 'k':
        return key_plus;
    case 'm':
        return key_minus;
    case 'j':
        return '*';
    case 'o':
        return '/';
    case 'n':
        return '.';
    case 'X':
        return '=';
    default:
        return key_none;
    }
}

} // namespace

int KeyDecoder::ground(unsigned char byte, int* out) {
    const bool was_cr = after_cr_;
    after_cr_ = false;
    int code;
    switch (byte) {
    case 27:
        state_ = State::escape;
        return 0;
    case 8:
    case 127:
        code = key_backspace;
        break;
    case 13:
        after_cr_ = !terminal_;
        code = key_enter;
        break;
    case 10:
        if (was_cr) return 0; // CR LF of piped text is one Enter
        code = key_enter;
        break;
    case 15:
        code = key_ctrl_o;
        break;
    case 18:
        code = key_ctrl_r;
        break;
    case 21:
        code = key_ctrl_u;
        break;
    case 24:
        code = key_ctrl_x;
        break;
    case '+':
        code = key_plus;
        break;
    case '-':
        code = key_minus;
        break;
    case 0:
        return 0; // NUL carries no key
    default:
        code = byte;
        break;
    }
    out[0] = code;
    return 1;
}

int KeyDecoder::finish_sequence(unsigned char final_byte) {
    const State kind = state_;
    state_ = State::ground;
    if (overflow_) return key_none;
    if (kind == State::linux_function) {
        // Linux console: ESC [ [ A..D are F1..F4.
        if (final_byte >= 'A' && final_byte <= 'D') return key_f1 + (final_byte - 'A');
        return key_none;
    }
    int number = 1;
    int modifier = 1;
    if (!parse_params(params_, param_count_, &number, &modifier)) return key_none;
    if (kind == State::ss3) {
        if (param_count_ == 0) {
            int k = keypad_key(final_byte);
            if (k != key_none) return k;
        }
        // xterm's keypad + and - with Shift: ESC O 2 k and ESC O 2 m (also ESC O 1;2 k, m).
        const bool shifted = (number == 2 && modifier == 1) || (number == 1 && modifier == 2);
        if (param_count_ > 0 && shifted && final_byte == 'k') return key_shift_plus;
        if (param_count_ > 0 && shifted && final_byte == 'm') return key_shift_minus;
        return number == 1 ? letter_key(final_byte, modifier) : key_none;
    }
    if (final_byte == '~') return tilde_key(number, modifier);
    if (final_byte >= 'a' && final_byte <= 'd' && param_count_ == 0) {
        // rxvt: Shift with the cursor keys
        const ShiftPair keys[4] = {up, down, right, left};
        return keys[final_byte - 'a'].shifted;
    }
    if (number != 1) return key_none;
    return letter_key(final_byte, modifier);
}

int KeyDecoder::feed(unsigned char byte, int* out) {
    switch (state_) {
    case State::ground:
        return ground(byte, out);
    case State::escape:
        if (byte == '[' || byte == 'O') {
            state_ = byte == '[' ? State::csi : State::ss3;
            param_count_ = 0;
            overflow_ = false;
            return 0;
        }
        if (byte == 's' || byte == 'S') {
            state_ = State::ground;
            out[0] = key_alt_s;
            return 1;
        }
        if (byte == 27) { // ESC ESC: the first was Esc alone, the second starts anew
            out[0] = key_esc;
            return 1;
        }
        state_ = State::ground;
        if (terminal_) return 0; // Alt with another key: not used
        out[0] = key_esc;
        return 1 + ground(byte, out + 1);
    case State::csi:
    case State::ss3:
    case State::linux_function:
        if (state_ == State::csi && param_count_ == 0 && !overflow_ && byte == '[') {
            state_ = State::linux_function;
            return 0;
        }
        if (state_ != State::linux_function && byte >= 0x20 && byte <= 0x3F) {
            if (param_count_ < max_sequence) {
                params_[param_count_++] = static_cast<char>(byte);
            } else {
                overflow_ = true;
            }
            return 0;
        }
        if (byte >= 0x40 && byte <= 0x7E) {
            int code = finish_sequence(byte);
            if (code == key_none) return 0; // unknown sequences are swallowed
            out[0] = code;
            return 1;
        }
        // A byte that cannot be part of a sequence: drop the sequence, read the byte anew.
        state_ = State::ground;
        return ground(byte, out);
    }
    return 0;
}

int KeyDecoder::flush(int* out) {
    const State was = state_;
    state_ = State::ground;
    if (was == State::escape) {
        out[0] = key_esc;
        return 1;
    }
    return 0;
}

} // namespace platform
