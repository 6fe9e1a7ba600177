/*
 * Checks the short messages sent over a serial line: which letter maps to which bit of a selection
 * mask, how the texts are built in a caller's buffer, and which bytes reach the port. A pipe
 * stands in for the device, so the sent bytes can be read back.
 */
#include "stelor/output/serial_ping.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

namespace out = stelor::output;

TEST(SerialPing, LettersAndBits) {
    // Letters work in either case, and one without a bit gives 0, so it is not wanted even when
    // all five bits are set (31).
    const std::pair<char, int> letters[] = {{'A', 1},  {'b', 2}, {'E', 4}, {'f', 8},
                                            {'I', 16}, {'C', 0}, {'x', 0}, {'\0', 0}};
    for (auto [letter, bit] : letters) EXPECT_EQ(out::ping_bit(letter), bit) << letter;
    EXPECT_TRUE(out::ping_wanted(out::ping_fps | out::ping_flash, 'F'));
    EXPECT_FALSE(out::ping_wanted(out::ping_fps | out::ping_flash, 'E'));
    EXPECT_FALSE(out::ping_wanted(31, 'Z'));
}

TEST(SerialPing, Texts) {
    char text[256];
    EXPECT_EQ(out::format_ping_fps(text, sizeof text, 25), 9u);
    EXPECT_STREQ(text, "A fps=25\n");
    EXPECT_STREQ(out::ping_event_text('B'), "B\n");
    EXPECT_STREQ(out::ping_event_text('E'), "E\n");
    EXPECT_STREQ(out::ping_event_text('F'), "F\n");
    EXPECT_EQ(out::ping_event_text('A'), nullptr);
    out::MeteorSavedPing ping;
    ping.warning = 1;
    ping.time_text = "23:14:05";
    ping.first_seconds = 5.04;
    ping.last_seconds = 5.52;
    ping.frames = 13;
    ping.post_count = 3;
    ping.pre_count = 2;
    ping.event_number = 17;
    ASSERT_GT(out::format_ping_meteor_saved(text, sizeof text, ping), 0u);
    EXPECT_STREQ(text,
                 "MeteorSaved=1,warning=1,time=23:14:05,sec0=5.040000,secN=5.520000,frames=13,"
                 "postcnt=3,precnt=2,eventnum=17\n");
    // Twenty bytes are too few for this text, and the result is 0 instead of a cut length.
    EXPECT_EQ(out::format_ping_meteor_saved(text, 20, ping), 0u);
}

TEST(SerialPing, SentWithoutTrailingNul) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    platform::SerialPort port;
    EXPECT_FALSE(out::send_ping(port, "E\n")); // not open
    port.adopt(fds[1]);
    EXPECT_TRUE(out::send_ping(port, "E\n"));
    port.close();
    char buffer[8];
    // The buffer has room for more than two bytes, so a closing zero sent along would make this 3.
    EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), 2);
    ::close(fds[0]);
}

} // namespace
