// The operator's screen drawn into a buffer and read back through the font's glyphs: the texts
// and frames at their places, the titles as contents are chosen by key, the band refresh of the
// windows, the message area, the status line, the help and the countdown box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/platform/image_buffer.h"
#include "stelor/screen/operator_screen.h"
#include "stelor/screen/screen_reading.h"

namespace stelor::screen {
namespace {

using screen_test::Picture;
using screen_test::read_text;

Picture picture_of(const core::GreyView& v) {
    Picture p;
    p.width = v.width;
    p.height = v.height;
    for (int y = 0; y < v.height; ++y)
        p.pixels.insert(p.pixels.end(), v.row(y), v.row(y) + v.width);
    return p;
}

struct ScreenParts {
    void build(bool equatorial, int width = 384, int height = 288, int refresh = 1) {
        ASSERT_TRUE(buffer_.allocate(1024, 768));
        ScreenSettings settings;
        settings.width = width;
        settings.height = height;
        settings.equatorial = equatorial;
        settings.save_sum_image = true;
        settings.refresh_rate = refresh;
        const char letters[] = {'W', 'I', 'B', 'F'};
        std::memcpy(settings.letters, letters, 4);
        settings.build_text = "2026/12/18 W32";
        ASSERT_TRUE(build_screen(s_, settings, buffer_.view(), nullptr));
        frame_.assign(static_cast<std::size_t>(width) * height, 0);
        flat_.assign(frame_.size(), 0);
    }
    Picture main() const { return picture_of(buffer_.view()); }
    Picture saver() const { return picture_of(s_.saver_buffer.view()); }

    platform::ImageBuffer buffer_;
    OperatorScreen s_;
    std::vector<std::uint8_t> frame_, flat_;
};

class ScreenTest : public ::testing::Test, public ScreenParts {};

TEST_F(ScreenTest, TheBuiltScreenHasItsTextsAndFramesInPlace) {
    build(true);
    Picture p = main();
    // A raw-image window starts with the blinking catalog stars; B starts with plot 1.
    EXPECT_EQ(read_text(p, 589 - 192 - 108, 4, 27), "     Raw Image & Stars     ");
    EXPECT_EQ(read_text(p, 806 - 108, 4, 27), "   Mean Subtracted Image   ");
    EXPECT_EQ(read_text(p, 589 - 192 - 108, 317, 27), "  Backward Tracing Plot 1  ");
    EXPECT_EQ(read_text(p, 806 - 108, 317, 27), "         Flatfield         ");
    EXPECT_EQ(read_text(p, 78, 317, 6), "Status");
    EXPECT_EQ(read_text(p, 366, 630, 8), "Messages");
    EXPECT_EQ(read_text(p, 78, 630, 6), "Shower");
    EXPECT_EQ(read_text(p, 730, 630, 19), "     Threshold     ");
    // Panels, in the screen's coordinates (panel origin plus the text's place).
    EXPECT_EQ(read_text(p, 25 + 54, 25 + 5, 6, 255, 15), "Stelor"); // underlined
    EXPECT_EQ(p.at(25 + 54, 25 + 20), 255);
    EXPECT_EQ(read_text(p, 25 + 10, 25 + 30, 6), "Stelor");
    EXPECT_EQ(read_text(p, 25 + 34, 25 + 45, 7), "Version");
    EXPECT_EQ(read_text(p, 25 + 98, 25 + 45, 3), "5.1");
    EXPECT_EQ(read_text(p, 25 + 78 - 56, 25 + 60, 14), "2026/12/18 W32");
    EXPECT_EQ(read_text(p, 25 + 14, 181 + 10, 16), "Recognition Time");
    EXPECT_EQ(read_text(p, 25 + 46, 181 + 95, 8), "Run Time");
    EXPECT_EQ(read_text(p, 25 + 10, 338 + 80, 17), "Current ROI Count");
    EXPECT_EQ(read_text(p, 25 + 42, 338 + 250, 9), "# Meteors");
    EXPECT_EQ(read_text(p, 25 + 78 - 28, 338 + 265, 7), "0 (# 0)");
    // Window frames one pixel outside, white; the windows black; the screen grey around them.
    for (const Box& b : s_.layout.windows) {
        EXPECT_EQ(p.at(b.x - 1, b.y - 1), 255);
        EXPECT_EQ(p.at(b.x + b.width, b.y + b.height), 255);
        EXPECT_EQ(p.at(b.x + 5, b.y + 5), 0);
        EXPECT_EQ(p.at(b.x - 3, b.y + 5), 64);
    }
    EXPECT_EQ(p.at(24, 649), 255); // the shower box
    // Without sky coordinates: no shower box, W stays W, the message label moves.
    ScreenParts plain;
    plain.build(false, 320, 240);
    Picture q = plain.main();
    EXPECT_EQ(read_text(q, 589 - 160 - 108, 4, 27), "         Raw Image         ");
    EXPECT_EQ(read_text(q, 276, 630, 8), "Messages");
    EXPECT_EQ(q.at(24, 649), 255); // the message area starts where the shower box would be
    EXPECT_EQ(q.at(25 + 600, 650 + 10), 64);
}

TEST_F(ScreenTest, MessagesStatusAndCountersAppearWhereTheOperatorLooks) {
    build(true);
    for (int i = 1; i <= 7; ++i)
        show_message(s_, ("21:00:0" + std::to_string(i) + " line").c_str());
    Picture p = main();
    EXPECT_EQ(read_text(p, 205 + 8, 650 + 5, 15), "21:00:02 line  ");
    EXPECT_EQ(read_text(p, 205 + 8, 650 + 75, 13), "21:00:07 line");
    show_frame_count(s_, 1234);
    show_meteor_counts(s_, 2, 17);
    set_status(s_, "Recognition Suspended!", true);
    p = main();
    EXPECT_EQ(read_text(p, 25 + 78 - 16, 338 + 25, 4), "1234");
    EXPECT_EQ(read_text(p, 25 + 74 - 36, 338 + 265, 9), " 2 (# 17)");
    const int sx = 698 - 96 - 88;
    EXPECT_EQ(read_text(p, sx, 317, 22), "Recognition Suspended!");
    // Blinking: grey on white in the other half second, then back.
    draw_status(s_, 500);
    EXPECT_EQ(read_text(main(), sx, 317, 22, 64), "Recognition Suspended!");
    draw_status(s_, 1000);
    EXPECT_EQ(read_text(main(), sx, 317, 22, 255), "Recognition Suspended!");
    // Clearing writes blanks of the same length.
    set_status(s_, "", false);
    EXPECT_EQ(read_text(main(), sx, 317, 22), std::string(22, ' '));
    // The graph box switches its title and the counter label.
    toggle_graph(s_);
    show_star_counts(s_, 12, 30, 5.25f, true);
    p = main();
    EXPECT_EQ(read_text(p, 734, 630, 18), "Limiting Magnitude");
    EXPECT_EQ(read_text(p, 25 + 30, 338 + 215, 12), "# Stars / LM");
    EXPECT_EQ(read_text(p, 25 + 78 - 4 * 19, 338 + 230, 19), "   12 (30) / 5.2   ");
    toggle_graph(s_);
    EXPECT_EQ(read_text(main(), 730, 630, 19), "     Threshold     ");
    EXPECT_EQ(read_text(main(), 25 + 26, 338 + 215, 13), "  Threshold  ");
}

TEST_F(ScreenTest, KeysSelectWindowsAndChangeTheirContents) {
    build(true);
    WindowImages images;
    images.flat_field = flat_.data();
    std::fill(flat_.begin(), flat_.end(), 77);
    const int x0 = 589 - 192 - 108, x1 = 806 - 108;
    select_window(s_, 1, 10);
    EXPECT_EQ(read_text(main(), x1, 4, 27, 64), "   Mean Subtracted Image   ");
    select_window(s_, 0, 11); // another window takes the selection
    EXPECT_EQ(read_text(main(), x1, 4, 27, 255), "   Mean Subtracted Image   ");
    EXPECT_EQ(read_text(main(), x0, 4, 27, 64), "     Raw Image & Stars     ");
    EXPECT_FALSE(choose_window_content(s_, 'q', images, 12)); // not a content letter
    EXPECT_TRUE(choose_window_content(s_, 'f', images, 12));
    Picture p = main();
    EXPECT_EQ(read_text(p, x0, 4, 27, 255), "         Flatfield         ");
    EXPECT_EQ(p.at(205 + 100, 25 + 100), 77); // F shows its picture at once
    EXPECT_EQ(s_.selected, -1);
    // A selection lapses after 300 frames.
    select_window(s_, 3, 100);
    window_frame_step(s_, images, 399);
    EXPECT_EQ(s_.selected, 3);
    window_frame_step(s_, images, 400);
    EXPECT_EQ(s_.selected, -1);
    EXPECT_EQ(read_text(main(), x1, 317, 27, 255), "         Flatfield         ");
    // B steps to the plot of the next 300-frame slot; X returns to W at its frame.
    window_frame_step(s_, images, 600);
    EXPECT_EQ(read_text(main(), x0, 317, 27), "  Backward Tracing Plot 3  ");
    select_window(s_, 1, 600);
    ASSERT_TRUE(choose_window_content(s_, 'X', images, 600));
    window_frame_step(s_, images, 899);
    EXPECT_EQ(s_.content[1].letter, 'X');
    window_frame_step(s_, images, 900);
    EXPECT_EQ(read_text(main(), x1, 4, 27), "         Raw Image         ");
    // m sets the meteor-image flag, M clears it.
    select_window(s_, 2, 901);
    ASSERT_TRUE(choose_window_content(s_, 'm', images, 901));
    EXPECT_TRUE(s_.meteor_image);
    select_window(s_, 2, 902);
    ASSERT_TRUE(choose_window_content(s_, 'M', images, 902));
    EXPECT_FALSE(s_.meteor_image);
}

TEST_F(ScreenTest, WindowsRefreshOneBandPerFrame) {
    build(false, 384, 288, 5);
    WindowImages images;
    std::fill(frame_.begin(), frame_.end(), 200);
    images.work_frame = frame_.data();
    const Box& w = s_.layout.windows[0];
    refresh_windows(s_, images, 1); // rows 0..56
    Picture p = main();
    EXPECT_EQ(p.at(w.x, w.y + 56), 200);
    EXPECT_EQ(p.at(w.x, w.y + 57), 0);
    refresh_windows(s_, images, 5); // the last band, rows 230..287
    p = main();
    EXPECT_EQ(p.at(w.x + 383, w.y + 230), 200);
    EXPECT_EQ(p.at(w.x, w.y + 229), 0);
    // A window without a picture yet (F here: no flat field) stays black.
    EXPECT_EQ(p.at(s_.layout.windows[3].x + 3, s_.layout.windows[3].y + 240), 0);
}

// A raw image window's band whose frame stays in the ring until the band comes round again is
// copied when the screen is read, from the frame it was due from.
TEST_F(ScreenTest, BandsOfKeptFramesAreCopiedWhenTheScreenIsRead) {
    build(false, 384, 288, 5); // W, I, B, F
    std::vector<std::vector<std::uint8_t>> ring(6, std::vector<std::uint8_t>(frame_.size()));
    for (int k = 0; k < 6; ++k) std::fill(ring[k].begin(), ring[k].end(), 10 * (k + 1));
    WindowImages images;
    images.work_frame_kept = 5;
    for (int n = 1; n <= 5; ++n) {
        images.work_frame = ring[n - 1].data();
        refresh_windows(s_, images, n);
    }
    const Box& w = s_.layout.windows[0];
    EXPECT_EQ(main().at(w.x + 3, w.y + 100), 0); // nothing copied yet
    images.work_frame = ring[5].data();          // the pictures of a later frame
    settle_windows(s_, images);
    Picture p = main();
    for (int k = 0; k < 5; ++k) {
        const int first = k * 288 / 5, last = (k + 1) * 288 / 5 - 1;
        EXPECT_EQ(p.at(w.x, w.y + first), 10 * (k + 1)) << k;
        EXPECT_EQ(p.at(w.x + 383, w.y + last), 10 * (k + 1)) << k;
    }
    // A frame that will not stay: its band is copied at once, and the bands still owed from
    // frames that will not stay either are made first.
    images.work_frame = ring[0].data();
    refresh_windows(s_, images, 7); // band 1, owed from ring[0]
    images.work_frame = ring[5].data();
    images.work_frame_kept = 0;
    refresh_windows(s_, images, 8); // band 2 at once
    p = main();
    EXPECT_EQ(p.at(w.x, w.y + 288 / 5), 10);
    EXPECT_EQ(p.at(w.x, w.y + 2 * 288 / 5), 60);
    EXPECT_EQ(p.at(w.x, w.y + 3 * 288 / 5), 40);
    // A content chosen by key ends what the old content owed.
    images.work_frame = ring[2].data();
    images.work_frame_kept = 5;
    refresh_windows(s_, images, 9); // band 3, owed from ring[2]
    select_window(s_, 0, 9);
    ASSERT_TRUE(choose_window_content(s_, 'F', images, 9));
    std::fill(ring[2].begin(), ring[2].end(), 77);
    settle_windows(s_, images);
    EXPECT_EQ(main().at(w.x, w.y + 3 * 288 / 5), 0); // the flat field (all 0 here) whole
}

// A working row made from a grabbed frame: its first byte plus the row number.
void row_from_grab(const std::uint8_t* grabbed, int width, int, int y, std::uint8_t* out) {
    std::memset(out, grabbed[0] + y, static_cast<std::size_t>(width));
}

// A working frame that the next frame overwrites, made from a grabbed frame that stays: the band
// is made from the grabbed frame when the screen is read.
TEST_F(ScreenTest, BandsAreMadeFromKeptGrabbedFrames) {
    build(false, 384, 288, 5);
    std::vector<std::uint8_t> grabbed(4 * frame_.size(), 100);
    WindowImages images;
    images.work_frame = frame_.data(); // all 0
    images.work_frame_kept = 9;
    images.work_source = grabbed.data();
    images.make_work_row = row_from_grab;
    refresh_windows(s_, images, 2); // band 1, rows 57..114
    const Box& w = s_.layout.windows[0];
    EXPECT_EQ(main().at(w.x, w.y + 57), 0);
    grabbed[0] = 50; // the grabbed frame as it is when the screen is read
    settle_windows(s_, images);
    EXPECT_EQ(main().at(w.x, w.y + 57), 50 + 57);
    EXPECT_EQ(main().at(w.x + 383, w.y + 114), 50 + 114);
    EXPECT_EQ(main().at(w.x, w.y + 115), 0);
}

TEST_F(ScreenTest, StillPicturesShowWhatTheirWritersReport) {
    build(false, 384, 288, 5); // windows W, I, B, F
    WindowImages images;
    std::fill(flat_.begin(), flat_.end(), 40);
    images.work_frame = frame_.data();
    images.flat_field = flat_.data();
    const Box& f = s_.layout.windows[3];
    refresh_windows(s_, images, 1); // the first refresh shows the flat field whole
    EXPECT_EQ(main().at(f.x + 5, f.y + 287), 40);
    // A changed flat field is not taken with the bands, only the rows its writer reports.
    std::fill(flat_.begin(), flat_.end(), 90);
    for (int n = 2; n <= 6; ++n) refresh_windows(s_, images, n);
    Picture p = main();
    EXPECT_EQ(p.at(f.x + 5, f.y), 40);
    EXPECT_EQ(p.at(f.x + 5, f.y + 287), 40);
    show_rows(s_, images, 'F', 10, 12, 6);
    show_rows(s_, images, 'S', 20, 22, 6); // no window shows S
    p = main();
    EXPECT_EQ(p.at(f.x, f.y + 9), 40);
    EXPECT_EQ(p.at(f.x, f.y + 10), 90);
    EXPECT_EQ(p.at(f.x + 383, f.y + 11), 90);
    EXPECT_EQ(p.at(f.x, f.y + 12), 40);
    EXPECT_EQ(p.at(f.x, f.y + 20), 40);
}

TEST_F(ScreenTest, AtRefreshRateOneTheWindowsShowTheLastFrameWhenLookedAt) {
    build(false); // R = 1; windows W, I, B, F
    std::vector<std::uint8_t> difference(frame_.size(), 33);
    WindowImages images;
    images.work_frame = frame_.data();
    images.difference = difference.data();
    const Box& w = s_.layout.windows[0];
    const Box& i = s_.layout.windows[1];
    // Frames 1 and 2 refreshed; the screen looked at after frame 2 shows frame 2 whole.
    std::fill(frame_.begin(), frame_.end(), 200);
    refresh_windows(s_, images, 1);
    std::fill(frame_.begin(), frame_.end(), 90);
    refresh_windows(s_, images, 2);
    settle_windows(s_, images);
    Picture p = main();
    EXPECT_EQ(p.at(w.x, w.y), 90);
    EXPECT_EQ(p.at(w.x + 383, w.y + 287), 90);
    EXPECT_EQ(p.at(i.x + 100, i.y + 200), 33);
    EXPECT_EQ(p.at(w.x - 1, w.y), 255); // the frame stays
    // A new content chosen by key keeps the last frame's picture until the next refresh.
    std::fill(frame_.begin(), frame_.end(), 120);
    refresh_windows(s_, images, 3);
    select_window(s_, 0, 3);
    ASSERT_TRUE(choose_window_content(s_, 'I', images, 3));
    settle_windows(s_, images);
    EXPECT_EQ(main().at(w.x + 10, w.y + 10), 120);
    refresh_windows(s_, images, 4);
    settle_windows(s_, images);
    EXPECT_EQ(main().at(w.x + 10, w.y + 10), 33);

    // The rows drawn since the display last took them: a value text's sixteen rows, then the
    // windows' rows.
    forget_drawn_rows(s_);
    show_frame_count(s_, 1234);
    int count = 0;
    const bool* rows = drawn_rows(s_, count);
    ASSERT_EQ(count, 768);
    const int text_top = s_.layout.counter.y + 25;
    EXPECT_EQ(std::count(rows, rows + count, true), 16);
    EXPECT_TRUE(rows[text_top] && rows[text_top + 15]);
    forget_drawn_rows(s_);
    refresh_windows(s_, images, 5);
    settle_windows(s_, images);
    rows = drawn_rows(s_, count);
    EXPECT_TRUE(rows[w.y] && rows[w.y + 287]);
    EXPECT_FALSE(rows[w.y - 1]);
    EXPECT_FALSE(rows[s_.layout.windows[2].y + 287]); // B and F stand still
}

TEST_F(ScreenTest, HelpAndCountdownWanderOverTheScreenSaver) {
    build(true);
    draw_help(s_, false);
    Picture p = saver();
    int y_title = -1, x_title = -1;
    for (int y = 0; y < 768 && x_title < 0; ++y) {
        x_title = screen_test::find_text_on_row(p, y, "Stelor HotKeys", 255, 15);
        y_title = y;
    }
    ASSERT_GE(x_title, 144);
    const int x = x_title - 144, y = y_title - 15;
    EXPECT_EQ(p.at(x, y), 255);        // the frame
    EXPECT_EQ(p.at(x + 1, y + 1), 64); // grey inside
    EXPECT_EQ(read_text(p, x + 56, y + 45, 24), "F1-F4  >>> Select Window");
    // Sky coordinates and sum images: 6 + 9 + 1 + 1 lines, then ESC and the note.
    EXPECT_EQ(read_text(p, x + 56, y + 45 + 15 * 17, 23), "ESC    >>> Leave Stelor");
    EXPECT_EQ(read_text(p, x + 20, y + 45 + 15 * 17 + 30, 45), saver_note);
    EXPECT_EQ(hotkey_box_height(HelpForm{false, true, true}), 360);
    EXPECT_EQ(hotkey_box_height(HelpForm{false, false, false}), 210);
    EXPECT_EQ(hotkey_box_height(HelpForm{true, true, true}), 180);
    draw_help(s_, true);
    p = saver();
    bool found = false;
    for (int row = 0; row < 768 && !found; ++row)
        found = screen_test::find_text_on_row(p, row, "CTRL-R >>> Resume Recognition") >= 0;
    EXPECT_TRUE(found);

    // The countdown box moves at the first call and then every 200 calls.
    draw_countdown(s_, "Stelor starts in 01:00:00. Press ESC to quit!", 0);
    const int bx = s_.countdown.x, by = s_.countdown.y;
    EXPECT_EQ(read_text(saver(), bx + 300 - 4 * 45, by + 15, 45),
              "Stelor starts in 01:00:00. Press ESC to quit!");
    for (int i = 1; i < 200; ++i)
        draw_countdown(s_, "Stelor starts in 00:59:59. Press ESC to quit!", i * 100);
    EXPECT_EQ(s_.countdown.x, bx);
    EXPECT_EQ(s_.countdown.y, by);
    EXPECT_EQ(read_text(saver(), bx + 120, by + 45, 45), saver_note);
    draw_countdown(s_, "Stelor starts in 00:59:39. Press ESC to quit!", 20000);
    EXPECT_EQ(s_.countdown.calls, 0);
    // The countdown text is the status line of the main screen too.
    EXPECT_EQ(read_text(main(), 698 - 96 - 180, 317, 45),
              "Stelor starts in 00:59:39. Press ESC to quit!");
}

} // namespace
} // namespace stelor::screen
