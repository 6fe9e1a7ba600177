/*
 * Checks the display window from its refresh timing and the search for changed rows up to the
 * pixels that reach a screen. The first tests need no X server: they work on plain buffers or
 * expect the display to run headless. The window tests each start a private Xvfb, draw into an
 * image buffer, refresh until a screenshot of the whole X screen shows the expected grey values,
 * and then count and measure those pixels. Keys go through a KeyQueue, which the test fills
 * directly or through pushed SDL events. The tests change environment variables of the process, so
 * their settings outlive them.
 */
#include "common/platform/display.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/display_test_support.h"
#include "common/platform/drawing.h"
#include "common/platform/image_buffer.h"
#include "common/platform/key_codes.h"

namespace platform {
namespace {

// A refused call must not restart the interval: 1039 is refused, yet 1040 is granted, 40 after the
// grant at 1000. After the pause the interval counts from the late grant, so 1500 leads to 1540.
TEST(RefreshPacer, AllowsOneRefreshPerInterval) {
    RefreshPacer pacer(40);
    EXPECT_TRUE(pacer.due(1000));
    EXPECT_FALSE(pacer.due(1000));
    EXPECT_FALSE(pacer.due(1039));
    EXPECT_TRUE(pacer.due(1040));
    EXPECT_FALSE(pacer.due(1079));
    EXPECT_TRUE(pacer.due(1500)); // after a pause the next one is due at once
    EXPECT_FALSE(pacer.due(1510));
    EXPECT_TRUE(pacer.due(1540));
}

TEST(Display, ChangedRowRunsJoinCloseBandsAndStayWithinCapacity) {
    ImageBuffer image;
    ASSERT_TRUE(image.allocate(3, 40));
    core::GreyView view = image.view();
    // One byte for each of the 3 * 40 pixels, rows packed without padding. The first call finds no
    // runs only because the new image holds zeros as well.
    std::vector<std::uint8_t> copy(120, 0);
    RowRun runs[3];
    EXPECT_EQ(changed_row_runs(view, copy.data(), runs, 3, 4), 0);
    for (int y : {2, 3, 6, 20, 30, 31, 38}) view.row(y)[1] = 9;
    // 2..6 joined (gap of 2 < 4), 20 alone, then the capacity: 30..38 in the last run.
    ASSERT_EQ(changed_row_runs(view, copy.data(), runs, 3, 4), 3);
    EXPECT_EQ(runs[0].first, 2);
    EXPECT_EQ(runs[0].last, 6);
    EXPECT_EQ(runs[1].first, 20);
    EXPECT_EQ(runs[1].last, 20);
    // Rows 32 to 37 are six unchanged rows, more than the gap allows, so row 38 would open a
    // fourth run. With room for three, the last run grows over the gap, so that no changed row is
    // lost.
    EXPECT_EQ(runs[2].first, 30);
    EXPECT_EQ(runs[2].last, 38);
}

TEST(Display, ChangedRowsBoundTheDifferences) {
    ImageBuffer image;
    ASSERT_TRUE(image.allocate(4, 6));
    core::GreyView view = image.view();
    std::vector<std::uint8_t> copy(24, 0);
    int first = -1, last = -1;
    EXPECT_FALSE(changed_rows(view, copy.data(), first, last));
    view.row(2)[3] = 1;
    ASSERT_TRUE(changed_rows(view, copy.data(), first, last));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 2);
    view.row(0)[0] = 1;
    view.row(5)[1] = 1;
    ASSERT_TRUE(changed_rows(view, copy.data(), first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 5);
    core::GreyView child; // a child's rows are compared with its own stride
    // The child covers columns 1 to 2 and rows 3 to 5 of the parent. Of the three changed pixels
    // only the one in row 5, column 1 lies inside it, as row 2 of the child; its copy is packed to
    // 2 * 3 bytes.
    ASSERT_TRUE(make_child(view, 1, 3, 2, 3, child));
    std::vector<std::uint8_t> child_copy(6, 0);
    ASSERT_TRUE(changed_rows(child, child_copy.data(), first, last));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 2);
}

// Nothing restores these variables afterwards, so a test that opens a display has to set up the
// environment it needs itself.
void forget_graphical_display() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

TEST(Display, WithoutAGraphicalDisplayTheBuffersStillWork) {
    forget_graphical_display();
    KeyQueue keys;
    Display display;
    display.open("Stelor", true, keys);
    EXPECT_FALSE(display.has_window());
    EXPECT_NE(std::string(display.headless_reason()).find("DISPLAY"), std::string::npos);
    ImageBuffer screen;
    ASSERT_TRUE(screen.allocate(display_width, display_height));
    display.select(screen.view());
    EXPECT_EQ(display.selected().pixels, screen.view().pixels);
    DrawColours colours;
    fill_rectangle(screen.view(), colours, 0, 0, 9, 9);
    display.refresh();
    display.refresh_now();
    display.raise();
    display.set_title("Kalibron");
    // The corners of a filled rectangle are inclusive, so 0..9 reaches pixel 9, and the default
    // foreground is 255.
    EXPECT_EQ(screen.view().row(9)[9], 255);
    display.deselect();
    EXPECT_EQ(display.selected().pixels, nullptr);
    // The key is queued before the wait without a time limit, which could otherwise block the
    // test.
    keys.push('q');
    EXPECT_EQ(display.wait_key(-1), 'q');
    EXPECT_EQ(display.wait_key(0), key_none);
    // Once the input is closed, a wait without a limit returns Enter, so a run that has nobody to
    // answer it still goes on.
    keys.close_input();
    EXPECT_EQ(display.wait_key(-1), key_enter);
}

TEST(Display, TheWindowCanBeSwitchedOff) {
    setenv("DISPLAY", ":32000", 1); // would fail if it were tried
    KeyQueue keys;
    Display display;
    display.open("Stelor", false, keys);
    EXPECT_FALSE(display.has_window());
    // The exact text tells a window that was switched off from one that failed to open, which the
    // bad DISPLAY would have caused.
    EXPECT_STREQ(display.headless_reason(), "display window switched off");
}

TEST(Display, AnUnreachableDisplayLeavesTheRunHeadless) {
    setenv("DISPLAY", ":32000", 1);
    unsetenv("WAYLAND_DISPLAY");
    // Naming the driver keeps SDL from falling back to another one that might open without this X
    // server.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    KeyQueue keys;
    Display display;
    display.open("Stelor", true, keys);
    EXPECT_FALSE(display.has_window());
    EXPECT_NE(std::string(display.headless_reason()), "");
    display.refresh();
}

// A virtual X server of its own for one test; the test is skipped without Xvfb.
class XvfbDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!display_test::have_program("Xvfb")) GTEST_SKIP() << "Xvfb missing";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        server_ = fork();
        ASSERT_GE(server_, 0);
        if (server_ == 0) {
            // The child keeps only the write end, which stays open across exec so that the server
            // can report through it.
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit ends the child at once, without running the test
            // program's exit handlers or the remaining tests a second time.
            _exit(127);
        }
        // With the parent's write end closed, a server that dies early gives end of file;
        // otherwise the loop below would sit out its full timeout.
        close(fds[1]);
        std::string number;
        // With -displayfd the server picks a free display number and writes it with a newline once
        // it is ready, so "99\n" becomes ":99". The 60 seconds apply to each character, not to the
        // whole number.
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 60000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_name_ = ":" + number;
        setenv("DISPLAY", display_name_.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }

    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, when server_ is still -1. kill(-1,
        // ...) would signal every process the user may signal, so the check has to stay.
        if (server_ > 0) {
            kill(server_, SIGTERM);
            // Waiting collects the ended child, so no zombie stays behind and the server is gone
            // before the next test starts its own.
            waitpid(server_, nullptr, 0);
        }
    }

    // The whole X screen as grey bytes, rows from the top.
    bool screenshot(std::vector<unsigned char>& grey) {
        // The output is raw, one byte a pixel, so a complete picture has exactly 1280 * 1024 =
        // 1310720 bytes. Any other size counts as a failed screenshot.
        return display_test::run_command("xwd -root -silent -display " + display_name_ +
                                             " | convert xwd:- -depth 8 gray:-",
                                         grey) &&
               grey.size() == static_cast<std::size_t>(screen_width * screen_height);
    }

    // Refreshes the window for a while so that the server has mapped and drawn it.
    static void keep_refreshing(Display& display, int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            display.refresh_now();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Refreshes and takes screenshots until `shown` holds for one (bounded against a hang: 50
    // attempts, refreshing for about 30 s in all); the last screenshot stays in `grey`.
    template <typename Shown>
    bool wait_for_screen(Display& display, std::vector<unsigned char>& grey, Shown shown) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            // The refresh time grows from 100 ms to 1080 ms, 29.5 s over the 50 attempts; a fast
            // machine passes early and a loaded one gets more time. A failed screenshot uses up an
            // attempt too.
            keep_refreshing(display, 100 + 20 * attempt);
            if (screenshot(grey) && shown(grey)) return true;
        }
        return false;
    }

    // Must agree with the -screen argument given to Xvfb, or the size check rejects every
    // screenshot.
    static constexpr int screen_width = 1280;
    static constexpr int screen_height = 1024;
    pid_t server_ = -1;
    std::string display_name_;
};

// The bounding box of the screen pixels of one grey value.
struct Box {
    // The start values lie beyond any pixel, so the first match sets all four sides. Without a
    // match they remain, and the box has no meaning while count is 0.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    long count = 0;
};

Box find_grey(const std::vector<unsigned char>& grey, int width, int value) {
    Box box;
    for (std::size_t i = 0; i < grey.size(); ++i) {
        if (grey[i] != value) continue;
        // With a width of 1280, index 2570 is column 10 of row 2.
        int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
        ++box.count;
    }
    return box;
}

TEST_F(XvfbDisplay, TheWindowShowsTheSelectedBuffer) {
    if (!display_test::have_program("xwd") || !display_test::have_program("convert") ||
        !display_test::have_program("xwininfo"))
        GTEST_SKIP() << "xwd, xwininfo or ImageMagick missing";
    KeyQueue keys;
    Display display;
    display.open("Stelor", true, keys);
    ASSERT_TRUE(display.has_window()) << display.headless_reason();
    ImageBuffer screen;
    ASSERT_TRUE(screen.allocate(display_width, display_height));
    clear(screen.view(), 31);
    DrawColours colours;
    colours.foreground = 201;
    fill_rectangle(screen.view(), colours, 100, 50, 299, 149);
    core::GreyView child;
    ASSERT_TRUE(make_child(screen.view(), 600, 400, 50, 40, child));
    // The child shares the pixels of the screen buffer, so this changes the picture that is
    // selected below.
    clear(child, 93);
    display.select(screen.view());
    std::vector<unsigned char> grey;
    // Captures the vector by reference, so each call counts in the latest screenshot.
    auto count = [&](int value) { return find_grey(grey, screen_width, value).count; };
    EXPECT_TRUE(wait_for_screen(display, grey, [&](auto&) { return count(201) == 200 * 100; }));
    Box rect = find_grey(grey, screen_width, 201);
    EXPECT_EQ(rect.right - rect.left + 1, 200);
    EXPECT_EQ(rect.bottom - rect.top + 1, 100);
    Box block = find_grey(grey, screen_width, 93);
    EXPECT_EQ(block.count, 50 * 40);
    // Distances between the two blocks (600 - 100 and 400 - 50) hold wherever the window lies on
    // the X screen.
    EXPECT_EQ(block.left - rect.left, 500);
    EXPECT_EQ(block.top - rect.top, 350);
    // The rest of the 1024 x 768 picture, 764432 pixels, shows the background, so the buffer
    // appears whole and unscaled.
    EXPECT_EQ(count(31), 1024L * 768 - 200 * 100 - 50 * 40);

    // Later writes into the selected buffer show after the next refresh.
    clear(child, 160);
    EXPECT_TRUE(wait_for_screen(display, grey, [&](auto&) { return count(160) == 50 * 40; }));
    EXPECT_EQ(count(93), 0);

    // Deselected, the window is black.
    display.deselect();
    EXPECT_TRUE(wait_for_screen(display, grey, [&](auto&) { return count(201) == 0; }));
    // At least, not exactly, because the bare screen around the window can be black as well.
    EXPECT_GE(count(0), 1024L * 768);

    // The window carries the program's name.
    std::vector<unsigned char> tree;
    ASSERT_TRUE(display_test::run_command("xwininfo -root -tree -display " + display_name_, tree));
    EXPECT_NE(std::string(tree.begin(), tree.end()).find("\"Stelor\":"), std::string::npos);
}

TEST_F(XvfbDisplay, RowsNamedByTheWriterShowAndTheOthersFollow) {
    if (!display_test::have_program("xwd") || !display_test::have_program("convert"))
        GTEST_SKIP() << "xwd or ImageMagick missing";
    KeyQueue keys;
    Display display;
    display.open("Stelor", true, keys);
    ASSERT_TRUE(display.has_window()) << display.headless_reason();
    ImageBuffer screen;
    ASSERT_TRUE(screen.allocate(display_width, display_height));
    clear(screen.view(), 31);
    display.select(screen.view());
    std::vector<unsigned char> grey;
    auto count = [&](int value) { return find_grey(grey, screen_width, value).count; };
    // The plain background must be on the screen first, so that both bands can only arrive as
    // later changes and not with the first full picture.
    ASSERT_TRUE(wait_for_screen(display, grey, [&](auto&) { return count(31) == 1024L * 768; }));
    // The writer names rows 100..109; rows 600..609 change unnamed (a writer that missed them):
    // both show, the second at the latest with the look at every row.
    DrawColours colours;
    colours.foreground = 201;
    fill_rectangle(screen.view(), colours, 0, 100, 1023, 109);
    fill_rectangle(screen.view(), colours, 0, 600, 1023, 609);
    bool rows[display_height] = {};
    for (int y = 100; y < 110; ++y) rows[y] = true;
    display.hint_rows(rows, display_height);
    EXPECT_TRUE(wait_for_screen(display, grey, [&](auto&) { return count(201) == 2 * 10240; }));
    Box band = find_grey(grey, screen_width, 201);
    EXPECT_EQ(band.bottom - band.top, 509);
}

TEST_F(XvfbDisplay, WindowEventsBecomeKeys) {
    KeyQueue keys;
    Display display;
    display.open("Stelor", true, keys);
    ASSERT_TRUE(display.has_window()) << display.headless_reason();
    keep_refreshing(display, 100);
    while (keys.has_key()) keys.pop(0);
    auto push_key = [](SDL_Keycode sym, std::uint16_t mod) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        // SDL copies the event into its queue, so the local variable may go out of scope.
        SDL_PushEvent(&e);
    };
    auto push_text = [](const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        SDL_PushEvent(&e);
    };
    push_key(SDLK_F2, 0);
    push_key(SDLK_a, KMOD_LSHIFT);
    push_text("A");
    push_key(SDLK_s, KMOD_LALT);
    push_text("s");
    push_key(SDLK_UP, KMOD_LSHIFT);
    display.refresh();
    std::vector<int> got;
    while (keys.has_key()) got.push_back(keys.pop(0));
    // Six events give four keys. Shift+A yields its key through the text event alone, the text
    // after Alt+S is dropped because the key press already gave key_alt_s, and Shift+Up becomes
    // '8'.
    EXPECT_EQ(got, (std::vector<int>{key_f2, 'A', key_alt_s, '8'}));

    // A wait for a key keeps taking the window's events.
    push_key(SDLK_RETURN, 0);
    // The event waits in SDL's queue, not in keys, so the wait has to fetch it itself. The limit
    // only keeps a failure from hanging.
    EXPECT_EQ(display.wait_key(60000), key_enter);
    EXPECT_EQ(display.wait_key(50), key_none);

    // Closing the window leaves the display headless: no key, nothing ends.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    display.refresh();
    EXPECT_FALSE(display.has_window());
    EXPECT_STREQ(display.headless_reason(), "window closed");
    EXPECT_FALSE(keys.has_key());
    // A closed window is not a closed input: the wait runs out with key_none instead of returning
    // Enter.
    EXPECT_EQ(display.wait_key(20), key_none);
}

} // namespace
} // namespace platform
