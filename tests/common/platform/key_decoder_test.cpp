/*
 * Checks how KeyDecoder turns raw input bytes into key codes, for a terminal and for a pipe. Most
 * cases are table rows run through decode(), which feeds one byte at a time, gathers the codes and
 * flushes at the end. Rows that hold for both sources sit in common_cases; those that differ have
 * their own tables. The last test drives feed(), pending() and flush() directly to watch a
 * sequence being held.
 */
#include "common/platform/key_decoder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/platform/key_codes.h"

namespace {

using namespace platform;

// Decodes a whole byte string, flushing at its end (as the reader does after the escape
// time-out or at the end of input).
std::vector<int> decode(const std::string& bytes, bool terminal) {
    KeyDecoder d(terminal);
    std::vector<int> codes;
    int out[KeyDecoder::max_codes];
    // Unsigned, so that 0xc3 arrives as 195 and not as a negative number. One byte can release
    // several codes: on a pipe, the y after a held escape gives key_esc and 'y'.
    for (unsigned char b : bytes) {
        int n = d.feed(b, out);
        codes.insert(codes.end(), out, out + n);
    }
    // A lone escape becomes key_esc here at the latest, while a sequence cut short, such as ESC [
    // 1 ; 2, is dropped.
    int n = d.flush(out);
    codes.insert(codes.end(), out, out + n);
    return codes;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> codes;
};

// Shifted cursor and paging keys come out as the digits of the numeric keypad, so ESC [ 1 ; 2 A
// gives '8'. The NUL row passes a length because a plain literal would end at the NUL. In the
// shifted keypad row the fifth sequence, with modifier 5, yields nothing. A control byte that
// breaks a sequence keeps its own meaning: CR still gives Enter.
const Case common_cases[] = {
    {"letters keep their case", "aZ4 ", {'a', 'Z', '4', ' '}},
    {"backspace and delete byte", "\x08\x7f", {key_backspace, key_backspace}},
    {"ctrl keys", "\x0f\x12\x15\x18", {key_ctrl_o, key_ctrl_r, key_ctrl_u, key_ctrl_x}},
    {"other control bytes unchanged", "\x01\t", {1, '\t'}},
    {"plus and minus", "+-", {key_plus, key_minus}},
    {"NUL carries nothing", std::string("\0a", 2), {'a'}},
    {"bytes above 127 unchanged", "\xc3\xa4", {0xc3, 0xa4}},
    {"lone esc", "\x1b", {key_esc}},
    {"esc esc", "\x1b\x1b", {key_esc, key_esc}},
    {"alt+s", "\x1bs\x1bS", {key_alt_s, key_alt_s}},
    {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {key_f1, key_f2, key_f3, key_f4}},
    {"F1-F4 tilde", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {key_f1, key_f2, key_f3, key_f4}},
    {"F1-F4 linux console", "\x1b[[A\x1b[[D", {key_f1, key_f4}},
    {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", {key_up, key_down, key_right, key_left}},
    {"cursor keys application mode", "\x1bOA\x1bOD", {key_up, key_left}},
    {"shift cursor keys", "\x1b[1;2A\x1b[1;2B\x1b[1;2C\x1b[1;2D", {'8', '2', '6', '4'}},
    {"shift cursor keys rxvt", "\x1b[a\x1b[d", {'8', '4'}},
    {"home end",
     "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1bOF\x1b[7~\x1b[8~",
     {key_home, key_end, key_home, key_end, key_home, key_end, key_home, key_end}},
    {"shift home end", "\x1b[1;2H\x1b[1;2F\x1b[1;2~\x1b[4;2~", {'7', '1', '7', '1'}},
    {"page up down", "\x1b[5~\x1b[6~\x1b[5;2~\x1b[6;2~", {key_page_up, key_page_down, '9', '3'}},
    {"delete", "\x1b[3~\x1b[3;2~", {key_delete, key_delete}},
    {"keypad application mode",
     "\x1bOM\x1bOk\x1bOm\x1bOp\x1bOy",
     {key_enter, key_plus, key_minus, '0', '9'}},
    {"keypad plus and minus with shift",
     "\x1bO2k\x1bO2m\x1bO1;2k\x1bO1;2m\x1bO5k",
     {key_shift_plus, key_shift_minus, key_shift_plus, key_shift_minus}},
    {"unknown sequences swallowed",
     "\x1b[2~\x1b[15~\x1b[1;5A\x1b[?1;2c\x1b[Z\x1b[1;2P\x1b[<0;1;2M",
     {}},
    {"overlong sequence swallowed", "\x1b[11111111111111111111111~x", {'x'}},
    {"sequence broken by a control byte", "\x1b[1\rq", {key_enter, 'q'}},
    {"sequence broken by esc", "\x1b[\x1b[A", {key_up}},
    {"unfinished sequence dropped at the end", "a\x1b[1;2", {'a'}},
};

TEST(KeyDecoder, DecodesTheTableForTerminalsAndPipes) {
    for (bool terminal : {true, false}) {
        for (const Case& c : common_cases) {
            EXPECT_EQ(decode(c.bytes, terminal), c.codes)
                << c.name << (terminal ? " (terminal)" : " (pipe)");
        }
    }
}

TEST(KeyDecoder, EnterAndAltDependOnTheSource) {
    const Case terminal_cases[] = {
        {"CR and LF each Enter", "\r\n\n", {key_enter, key_enter, key_enter}},
        {"alt with other keys swallowed", "\x1by\x1b\x7f", {}},
    };
    for (const Case& c : terminal_cases) EXPECT_EQ(decode(c.bytes, true), c.codes) << c.name;
    // On a pipe an LF directly after a CR is absorbed, but LF, CR, CR stay three Enters. Escape
    // and the byte after it are two keys here, whereas a terminal reads them as an alt
    // combination.
    const Case pipe_cases[] = {
        {"CR LF one Enter", "y\r\nn\n\r\r", {'y', key_enter, 'n', key_enter, key_enter, key_enter}},
        {"esc then a character", "\x1by", {key_esc, 'y'}},
        {"esc then a control byte", "\x1b\r", {key_esc, key_enter}},
    };
    for (const Case& c : pipe_cases) EXPECT_EQ(decode(c.bytes, false), c.codes) << c.name;
}

TEST(KeyDecoder, HoldsAPartialSequenceAcrossCalls) {
    KeyDecoder d(true);
    int out[KeyDecoder::max_codes];
    EXPECT_EQ(d.feed(0x1b, out), 0);
    EXPECT_TRUE(d.pending());
    EXPECT_EQ(d.feed('[', out), 0);
    EXPECT_EQ(d.feed('6', out), 0);
    EXPECT_EQ(d.feed(';', out), 0);
    EXPECT_EQ(d.feed('2', out), 0);
    EXPECT_TRUE(d.pending());
    // ESC [ 6 ; 2 gives no code until the final ~ completes shift + page down. After that nothing
    // is pending, so flush() has nothing to add.
    ASSERT_EQ(d.feed('~', out), 1);
    EXPECT_EQ(out[0], '3');
    EXPECT_FALSE(d.pending());
    EXPECT_EQ(d.flush(out), 0);
}

} // namespace
