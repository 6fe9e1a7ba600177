// Turns the bytes that a terminal (or piped standard input) sends into key codes (key_codes.h):
// control bytes, the xterm/VT escape sequences of the function, cursor and editing keys and their
// Shift forms, and Alt+S. Pure: bytes in, codes out, with the state of a partial sequence kept
// between calls.
#pragma once

namespace platform {

class KeyDecoder {
  public:
    // Most codes one byte can give (an aborted sequence plus the byte itself).
    static constexpr int max_codes = 2;
    static constexpr int max_sequence = 16;

    // terminal: the bytes come from a terminal, where ESC followed by a character is that
    // character with Alt (swallowed, except Alt+S), and Enter arrives as CR or LF alone. Otherwise
    // (piped input) ESC followed by an ordinary character is Esc and then that character, and
    // CR LF is one Enter.
    explicit KeyDecoder(bool terminal) : terminal_(terminal) {}

    // Takes one byte; writes the codes it completes to out (room for max_codes) and returns
    // their number.
    int feed(unsigned char byte, int* out);

    // No further byte came within the escape time-out, or the input ended: a pending lone ESC
    // gives Esc, an unfinished sequence is dropped. Returns the number of codes written to out.
    int flush(int* out);

    // True while bytes of an unfinished escape sequence are held (the reader then waits only the
    // escape time-out for the next byte).
    bool pending() const { return state_ != State::ground; }

  private:
    enum class State { ground, escape, csi, ss3, linux_function };

    int ground(unsigned char byte, int* out);
    int finish_sequence(unsigned char final_byte);

    bool terminal_;
    State state_ = State::ground;
    bool after_cr_ = false;
    bool overflow_ = false;
    char params_[max_sequence] = {};
    int param_count_ = 0;
};

} // namespace platform
