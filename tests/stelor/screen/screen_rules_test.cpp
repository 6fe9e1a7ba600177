// The pure rules of the screen: the layout, the window contents chosen by key, the message ring
// and the clock texts.
#include <gtest/gtest.h>

#include <string>

#include "stelor/screen/message_area.h"
#include "stelor/screen/observing_time.h"
#include "stelor/screen/screen_layout.h"
#include "stelor/screen/window_content.h"

namespace stelor::screen {
namespace {

// Both sizes share the anchors of the two columns: the left windows end at x = 589 (205 + 384 and
// 269 + 320) and the right ones are centred on x = 806 (614 + 192 and 646 + 160). A change of the
// working size therefore moves the left edges only.
TEST(ScreenLayout, WindowsAndBoxesFollowTheWorkingSize) {
    ScreenLayout pal = screen_layout(384, 288, true);
    ScreenLayout ntsc = screen_layout(320, 240, false);
    EXPECT_EQ(pal.windows[0].x, 205);
    EXPECT_EQ(pal.windows[1].x, 614);
    EXPECT_EQ(ntsc.windows[0].x, 269);
    EXPECT_EQ(ntsc.windows[1].x, 646);
    EXPECT_EQ(pal.windows[3].y, 338);
    EXPECT_EQ(pal.graph.x, 614);
    EXPECT_EQ(pal.graph.height, 92);
    // The shower box exists only with sky coordinates; the message area widens without it.
    EXPECT_EQ(pal.shower.width, 155);
    EXPECT_EQ(pal.messages.x, 205);
    EXPECT_EQ(pal.messages.width, 384);
    EXPECT_EQ(ntsc.shower.width, 0);
    EXPECT_EQ(ntsc.messages.x, 25);
    EXPECT_EQ(ntsc.messages.width, 564);
    // Titles and status texts are centred at 8 pixels a character: 27 characters take 216 pixels,
    // so the text starts 108 left of the window's centre, which for window 0 is 589 - 192 = 397.
    EXPECT_EQ(title_x(pal, 0, 27), 589 - 192 - 108);
    EXPECT_EQ(title_x(pal, 3, 27), 806 - 108);
    EXPECT_EQ(title_y(1), 4);
    EXPECT_EQ(title_y(2), 317);
    EXPECT_EQ(status_x(pal, 22), 698 - 96 - 88);
}

// The expected titles of the B key fit nine plots of 300 frames each: frame 299 gives 13, frame
// 2699 gives 13 + 2699 / 300 = 21, and frame 2700 starts again at 13.
TEST(WindowContent, KeysChooseContentsByTheRunsAbilities) {
    ContentRules plain{false, false};
    ContentRules sky{true, true};
    struct Case {
        int key;
        ContentRules rules;
        int frame;
        bool accepted;
        char letter;
        int title;
        int meteor_image;
        bool now;
    } cases[] = {
        {'w', plain, 1, true, 'W', 1, -1, false},  {'I', plain, 1, true, 'I', 8, -1, false},
        {'c', plain, 1, true, 'C', 10, -1, true},  {'P', plain, 1, false, 0, 0, -1, false},
        {'x', plain, 1, false, 0, 0, -1, false},   {'x', sky, 1, true, 'X', 0, -1, true},
        {'5', sky, 1, true, '5', 17, -1, false},   {'B', sky, 299, true, 'B', 13, -1, true},
        {'b', sky, 2699, true, 'B', 21, -1, true}, {'B', sky, 2700, true, 'B', 13, -1, true},
        {'m', sky, 1, true, 'M', 7, 1, true},      {'M', sky, 1, true, 'M', 7, 0, true},
        {'M', plain, 1, false, 0, 0, -1, false},   {'Q', sky, 1, false, 0, 0, -1, false},
        {262, sky, 1, false, 0, 0, -1, false},     {0xE4, sky, 1, false, 0, 0, -1, false},
    };
    for (const Case& c : cases) {
        ContentChoice got = choose_content(c.key, c.rules, c.frame);
        SCOPED_TRACE(c.key);
        EXPECT_EQ(got.accepted, c.accepted);
        // A refused key has no contents to compare; the 0 and -1 in those rows only fill the
        // table.
        if (!c.accepted) continue;
        EXPECT_EQ(got.letter, c.letter);
        EXPECT_EQ(got.title_index, c.title);
        EXPECT_EQ(got.meteor_image, c.meteor_image);
        EXPECT_EQ(got.redraw_now, c.now);
    }
    EXPECT_STREQ(window_title(tracing_title_index(150)), "  Backward Tracing Plot 1  ");
    // All 22 titles have the 27 characters that the layout test passes to title_x, so one position
    // centres any of them.
    for (int i = 0; i < 22; ++i) EXPECT_EQ(std::string(window_title(i)).size(), 27u) << i;
}

TEST(MessageArea, SixLinesOfSixtyEightCharactersOldestFirst) {
    MessageRing ring;
    for (int k = 0; k < message_lines; ++k) EXPECT_STREQ(message_line(ring, k), " ");
    // 80 characters go in and 68 come back: a long message is cut at the line width, and the
    // newest message stands at index 5.
    add_message(ring, std::string(80, 'a').c_str());
    EXPECT_EQ(std::string(message_line(ring, 5)), std::string(68, 'a'));
    EXPECT_STREQ(message_line(ring, 4), " ");
    for (int i = 2; i <= 7; ++i) add_message(ring, ("line " + std::to_string(i)).c_str());
    // The seventh message took the first one's place; the order stays oldest to newest.
    for (int k = 0; k < message_lines; ++k) {
        std::string expected = "line " + std::to_string(k + 2);
        expected.resize(68, ' ');
        EXPECT_EQ(std::string(message_line(ring, k)), expected);
    }
    // A leading line end (kept for the console) does not blank the line.
    add_message(ring, "\nWARNING: x\n");
    // The eleventh character is a space, so the closing line end must not show up in the line
    // either.
    EXPECT_EQ(std::string(message_line(ring, 5)).substr(0, 11), "WARNING: x ");
}

TEST(ClockTexts, RunTimeBorrowsAcrossMidnight) {
    char text[16];
    format_observing_counter(ObservingCounter{1, 1, 1}, text, sizeof text);
    EXPECT_STREQ(text, "01:01:01");
    format_run_time(0, 0, 10.0, 23, 59, 30.0, text, sizeof text);
    EXPECT_STREQ(text, "00:00:40");
    // 02:05:03.9 less 21:10:02.5 of the day before is 04:55:01.4; the fraction is dropped, not
    // rounded up.
    format_run_time(2, 5, 3.9, 21, 10, 2.5, text, sizeof text);
    EXPECT_STREQ(text, "04:55:01");
}

} // namespace
} // namespace stelor::screen
