// The real stelor program with its display window on a virtual X server of the test's own: a
// simulated night with sky coordinates, keys through standard input and through the window,
// screenshots (Alt+S in the window) and captures of the window compared with the places the
// screen's layout gives. Skipped without Xvfb or xdotool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "stelor/screen/screen_reading.h"
#include "stelor/screen/window_close_request.h"
#include "support/night_wait.h"

namespace {

namespace fs = std::filesystem;
using screen_test::Picture;
using screen_test::read_text;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool have_program(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// An 8-bit BMP as written by the program (grey table, rows bottom-up), read by the test itself.
bool read_grey_bmp(const fs::path& path, Picture& p) {
    std::string b = read_file(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
    };
    std::uint32_t offset = u32(10);
    p.width = static_cast<int>(u32(18));
    p.height = static_cast<int>(u32(22));
    std::size_t stride = (static_cast<std::size_t>(p.width) + 3) / 4 * 4;
    if (b.size() < offset + stride * p.height) return false;
    p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y) {
        const char* row = b.data() + offset + stride * (p.height - 1 - y);
        // The grey table maps index i to grey i.
        std::memcpy(p.pixels.data() + static_cast<std::size_t>(y) * p.width, row, p.width);
    }
    return true;
}

class ScreenEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have_program("Xvfb") || !have_program("xdotool") || !have_program("xwd"))
            GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
        signal(SIGPIPE, SIG_IGN); // a run that ended early fails the test, not the test program
        dir_ = fs::temp_directory_path() / ("stelor-screen-e2e-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        start_x_server();
    }
    void TearDown() override {
        if (stelor_ > 0) {
            kill(stelor_, SIGKILL);
            waitpid(stelor_, nullptr, 0);
        }
        if (keys_ >= 0) close(keys_);
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        std::error_code ignored;
        if (!HasFailure()) fs::remove_all(dir_, ignored);
    }

    void start_x_server() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        server_ = fork();
        ASSERT_GE(server_, 0);
        if (server_ == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 60000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;
    }

    // Renders a PAL night with sky coordinates and writes the configuration the run uses.
    // `letters`: the contents of the upper left, upper right, lower left and lower right windows.
    // `events`: scenario lines of meteors and the like; `delay_ms`: the frame loop's pause.
    void render_night(int seconds, int refresh_rate = 5, const std::string& letters = "WIRP",
                      const std::string& events = "", int delay_ms = 5) {
        std::ofstream(dir_ / "night.scn")
            << "standard = PAL\ngrab_scale = 1\nduration = " << seconds
            << "\nstart = 2020-08-12 22:00:00\n"
               "site = 48.1 11.6 520\nsite_code = 1\ncentre_altaz = 60 90\nfov = 30\n"
               "rotation = 0\ndistortion = 0.01\ntracking = fixed\nbackground = 30\n"
               "read_noise = 2.5\nshot_gain = 0.4\nlimiting_magnitude = 6.5\npsf_sigma = 0.8\n"
               "seed = 5\nconfig.WaitForDusk = no\nconfig.DisplayWindow = yes\n"
               "config.DelayTime = "
            << delay_ms << "\nconfig.DisplayRefreshRate = " << refresh_rate
            << "\n"
               "config.ULWindowContent = "
            << letters[0] << "\nconfig.URWindowContent = " << letters[1]
            << "\nconfig.LLWindowContent = " << letters[2]
            << "\nconfig.LRWindowContent = " << letters[3] << "\n"
            << events;
        std::string cmd = "cd '" + dir_.string() +
                          "' && '" SKYSIM_PROGRAM "' night.scn -o sim --catalog '" STELOR_DATA_DIR
                          "/kalibron.tyc' >skysim.txt 2>&1 && cp '" STELOR_DATA_DIR
                          "/planets.ndx' '" STELOR_DATA_DIR "/planets.dat' '" STELOR_DATA_DIR
                          "/stelor.shw' '" STELOR_DATA_DIR "/kalibron.tyc' .";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(dir_ / "skysim.txt");
    }

    // Starts stelor with its standard input from a pipe the test writes keys into.
    void start_stelor() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        stelor_ = fork();
        ASSERT_GE(stelor_, 0);
        if (stelor_ == 0) {
            close(fds[1]);
            dup2(fds[0], 0);
            if (chdir(dir_.c_str()) != 0) _exit(126);
            int out = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            setenv("DISPLAY", display_.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            setenv("SDL_VIDEODRIVER", "x11", 1);
            execl(STELOR_PROGRAM, STELOR_PROGRAM, "sim.cfg", "sim.log",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[0]);
        keys_ = fds[1];
    }

    // Keys into standard input: the run takes them in order, one a frame.
    void type(const std::string& bytes) {
        ASSERT_EQ(write(keys_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()))
            << std::strerror(errno);
    }

    // Waits (at most a minute) until `done` holds.
    bool wait_for(const std::function<bool()>& done) { return night_wait::wait_until(done); }

    // The screenshot `name` once it is whole (the program writes it in place).
    bool wait_for_screenshot(const std::string& name, Picture& shot) {
        return wait_for([&] { return read_grey_bmp(dir_ / name, shot); });
    }

    // Why a test failed: the ends of the console output and the log.
    std::string why() const {
        return night_wait::tail(dir_ / "console.txt") + night_wait::tail(dir_ / "sim.log");
    }

    bool log_has(const std::string& text) {
        return read_file(dir_ / "sim.log").find(text) != std::string::npos;
    }

    std::string xdotool(const std::string& args) {
        std::string cmd = "DISPLAY=" + display_ + " xdotool " + args + " 2>/dev/null";
        std::string out;
        if (FILE* f = popen(cmd.c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f) != nullptr) out += line;
            pclose(f);
        }
        return out;
    }

    // Alt+S typed into the display window; the window's keys join the queue of standard input's
    // when they arrive, so a test presses it once the keys before have shown their effect.
    void screenshot_key() { xdotool("key --window " + window_ + " alt+s"); }

    // What the display window shows now, as grey bytes (the window's size given).
    bool capture_window(Picture& p, int width = 1024, int height = 768) {
        fs::path raw = dir_ / "window.gray";
        std::string where = xdotool("getwindowgeometry " + window_);
        int x = 0, y = 0;
        std::size_t at = where.find("Position: ");
        if (at == std::string::npos ||
            std::sscanf(where.c_str() + at, "Position: %d,%d", &x, &y) != 2)
            return false;
        std::string cmd = "xwd -root -silent -display " + display_ + " | convert xwd:- -crop " +
                          std::to_string(width) + "x" + std::to_string(height) + "+" +
                          std::to_string(x) + "+" + std::to_string(y) + " +repage -depth 8 gray:'" +
                          raw.string() + "'";
        if (std::system(cmd.c_str()) != 0) return false;
        std::string bytes = read_file(raw);
        if (bytes.size() != static_cast<std::size_t>(width) * height) return false;
        p.width = width;
        p.height = height;
        p.pixels.assign(bytes.begin(), bytes.end());
        return true;
    }

    fs::path dir_;
    std::string display_;
    std::string window_;
    pid_t server_ = -1;
    pid_t stelor_ = -1;
    int keys_ = -1;
};

// Is `text` on row y anywhere, in white or (blinking, selected) grey ink?
bool on_row(const Picture& p, int y, const std::string& text) {
    return screen_test::find_text_on_row(p, y, text, 255) >= 0 ||
           screen_test::find_text_on_row(p, y, text, 64) >= 0;
}

TEST_F(ScreenEndToEnd, KeysWindowsScreenshotsAndTheScreenSaver) {
    // Far longer than the keys take, at 10 ms a frame at least: the run ends by ESC and y.
    render_night(100, 5, "WIRP", "", 10);
    // An earlier run's screenshot: this run's first one is the next number.
    std::ofstream(dir_ / "screen07.bmp") << "old";
    start_stelor();
    type(" "); // the tape starts (TimeBase 3)
    ASSERT_TRUE(wait_for([&] { return log_has("Initialize flatfield"); })) << why();
    window_ = xdotool("search --sync --name '^Stelor$'");
    while (!window_.empty() && (window_.back() == '\n' || window_.back() == ' '))
        window_.pop_back();
    ASSERT_FALSE(window_.empty());
    // The first threshold update: the window shows the graph with its newest value at the right.
    Picture window;
    ASSERT_TRUE(
        wait_for([&] { return capture_window(window) && window.at(614 + 383, 741) == 255; }));

    // Window contents by key (F1..F4 as a terminal sends them), and keys a terminal sends in
    // unusual ways: an unknown sequence, one split across writes, bytes that are not UTF-8 and a
    // key held down. The three bytes and the eleven z toggle the screen saver an even number of
    // times.
    type("\033OPc");
    type("\033OQf");
    type("\033OR3");
    type("\033OSs");
    type("\033[99~");
    type("\033[1;");
    type("5A");
    type("\xff\xfe\x80");
    type(std::string(11, 'z'));
    // The window shows the new contents (the screen saver off between the toggles) before the
    // screenshot is pressed in it.
    const auto titles_shown = [](const Picture& p) {
        return read_text(p, 589 - 192 - 108, 4, 27) == "Coordinate Grid & L1O Error" &&
               read_text(p, 806 - 108, 4, 27) == "         Flatfield         " &&
               read_text(p, 589 - 192 - 108, 317, 27) == "  Backward Tracing Plot 3  " &&
               read_text(p, 806 - 108, 317, 27) == "     Sensitivity Image     ";
    };
    ASSERT_TRUE(wait_for([&] { return capture_window(window) && titles_shown(window); })) << why();
    screenshot_key();
    Picture shot;
    ASSERT_TRUE(wait_for_screenshot("screen08.bmp", shot)) << why();
    EXPECT_EQ(read_file(dir_ / "screen07.bmp"), "old");
    ASSERT_EQ(shot.width, 1024);
    EXPECT_EQ(read_text(shot, 589 - 192 - 108, 4, 27), "Coordinate Grid & L1O Error");
    EXPECT_EQ(read_text(shot, 806 - 108, 4, 27), "         Flatfield         ");
    EXPECT_EQ(read_text(shot, 589 - 192 - 108, 317, 27), "  Backward Tracing Plot 3  ");
    EXPECT_EQ(read_text(shot, 806 - 108, 317, 27), "     Sensitivity Image     ");
    EXPECT_EQ(read_text(shot, 78, 317, 6), "Status");
    EXPECT_EQ(read_text(shot, 366, 630, 8), "Messages");
    EXPECT_EQ(read_text(shot, 78, 630, 6), "Shower");
    EXPECT_EQ(read_text(shot, 730, 630, 19), "     Threshold     ");
    EXPECT_EQ(read_text(shot, 25 + 34, 338 + 10, 11), "Frame Count");
    EXPECT_EQ(read_text(shot, 25 + 14, 181 + 10, 16), "Recognition Time");
    EXPECT_EQ(read_text(shot, 25 + 38, 181 + 25, 10), "2020/08/12");
    // Window frames.
    for (int x : {205 - 1, 614 - 1}) {
        EXPECT_EQ(shot.at(x, 25 - 1), 255);
        EXPECT_EQ(shot.at(x + 385, 25 + 288), 255);
    }
    // The message area: the night's status lines, newest last.
    bool found = false;
    for (int k = 0; k < 6; ++k)
        found = found ||
                read_text(shot, 205 + 8, 650 + 5 + 14 * k, 29) == "22:00:00 Initialize flatfield";
    EXPECT_TRUE(found);
    // The threshold graph: white columns under the values, a dotted scale line where a whole
    // threshold value lies (black and white by turns).
    int dotted = 0;
    for (int y = 650; y < 742; ++y) {
        bool alternating = true;
        for (int x = 614 + 1; x < 614 + 40 && alternating; ++x)
            alternating = shot.at(x, y) != shot.at(x + 1, y);
        dotted += alternating ? 1 : 0;
    }
    EXPECT_GE(dotted, 1);
    EXPECT_EQ(shot.at(614 + 383, 650 + 91), 255);

    // Ctrl+U suspends: the status line, the help in its suspended form on the screen saver.
    type("\025");
    ASSERT_TRUE(wait_for([&] { return log_has(" Suspend recognition\n"); }));
    type("h"); // the graph box shows the limiting magnitude
    type("z"); // the screen saver
    bool help_seen = wait_for([&] {
        if (!capture_window(window)) return false;
        for (int y = 0; y < 768; ++y)
            if (screen_test::find_text_on_row(window, y, "CTRL-R >>> Resume Recognition") >= 0)
                return true;
        return false;
    });
    EXPECT_TRUE(help_seen);
    type("z");
    // ESC opens the quit question; the window shows it, and then so does the screenshot in the
    // message area.
    type("\033");
    ASSERT_TRUE(wait_for([&] {
        return capture_window(window) && on_row(window, 650 + 75, "Do you really want to leave");
    })) << why();
    screenshot_key();
    ASSERT_TRUE(wait_for_screenshot("screen09.bmp", shot)) << why();
    EXPECT_EQ(read_text(shot, 205 + 8, 650 + 75, 41), "Do you really want to leave Stelor (y/n)?");
    EXPECT_TRUE(on_row(shot, 317, "Recognition Suspended!"));
    EXPECT_EQ(read_text(shot, 734, 630, 18), "Limiting Magnitude");
    EXPECT_EQ(read_text(shot, 25 + 30, 338 + 215, 12), "# Stars / LM");
    type("n");    // not leaving
    type("\022"); // Ctrl+R
    ASSERT_TRUE(wait_for([&] { return log_has(" Restart recognition\n"); })) << why();
    type("\033");
    type("y");
    int status = 0;
    bool ended = wait_for([&] { return waitpid(stelor_, &status, WNOHANG) == stelor_; });
    ASSERT_TRUE(ended) << why();
    stelor_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(dir_ / "console.txt");
    EXPECT_TRUE(log_has(" End of recognition request!\n"));
}

// The night sky in the upper left window of `p` (a screen scaled down by `scale`): grey levels
// of a sky background, not a black window.
bool sky_shown(const Picture& p, double scale) {
    long sum = 0, count = 0;
    for (int y = 40; y < 300; y += 7)
        for (int x = 220; x < 580; x += 7) {
            sum += p.at(static_cast<int>(x / scale), static_cast<int>(y / scale));
            ++count;
        }
    const double mean = static_cast<double>(sum) / count;
    return mean > 15.0 && mean < 150.0;
}

// Whether the windows at (left, 25) of two pictures of the screen differ.
bool window_differs(const Picture& a, const Picture& b, int left) {
    for (int y = 25; y < 25 + 288; ++y)
        for (int x = left; x < left + 384; ++x)
            if (a.at(x, y) != b.at(x, y)) return true;
    return false;
}

bool upper_left_differs(const Picture& a, const Picture& b) {
    return window_differs(a, b, 205);
}

// The share of the upper right window's pixels that are not black.
double lit_share(const Picture& p) {
    long lit = 0;
    for (int y = 25; y < 25 + 288; ++y)
        for (int x = 614; x < 614 + 384; ++x) lit += p.at(x, y) != 0 ? 1 : 0;
    return static_cast<double>(lit) / (384 * 288);
}

TEST_F(ScreenEndToEnd, TheNightGoesOnWhenTheWindowIsResizedAndTheDisplayGoesAway) {
    // The windows refreshed whole every frame; a night far longer than the test takes, which
    // ends it by ESC and y.
    render_night(100, 1, "WIRP", "", 10);
    start_stelor();
    type(" ");
    ASSERT_TRUE(wait_for([&] { return log_has("Initialize flatfield"); })) << why();
    window_ = xdotool("search --sync --name '^Stelor$'");
    while (!window_.empty() && (window_.back() == '\n' || window_.back() == ' '))
        window_.pop_back();
    // The raw image reaches the window and the screenshots frame by frame (the sky's noise
    // differs from one look to the next).
    Picture window, before;
    EXPECT_TRUE(wait_for([&] { return capture_window(before) && sky_shown(before, 1.0); }));
    EXPECT_TRUE(wait_for([&] {
        return capture_window(window) && sky_shown(window, 1.0) &&
               upper_left_differs(before, window);
    })) << why();
    // The second screenshot is pressed once the first is saved: a later frame's.
    Picture shot, next_shot;
    screenshot_key();
    ASSERT_TRUE(wait_for_screenshot("screen00.bmp", shot)) << why();
    screenshot_key();
    ASSERT_TRUE(wait_for_screenshot("screen01.bmp", next_shot)) << why();
    EXPECT_TRUE(sky_shown(shot, 1.0));
    EXPECT_TRUE(upper_left_differs(shot, next_shot));
    // The mean subtracted image of the screenshot's frame (made for it, as the display's
    // refreshes are only every few frames): the sky's noise above its mean in about half the
    // pixels, another frame's in the next screenshot.
    EXPECT_GT(lit_share(shot), 0.2);
    EXPECT_GT(lit_share(next_shot), 0.2);
    EXPECT_TRUE(window_differs(shot, next_shot, 614));
    // A resize: the picture is scaled to the new size (nearest pixel: window column 128 shows
    // the upper left window's frame at x = 204) and the night goes on.
    xdotool("windowsize " + window_ + " 640 480");
    EXPECT_TRUE(wait_for([&] {
        return xdotool("getwindowgeometry " + window_).find("640x480") != std::string::npos;
    }));
    EXPECT_TRUE(wait_for([&] {
        if (!capture_window(window, 640, 480) || !sky_shown(window, 1.6)) return false;
        for (int y = 20; y < 190; ++y)
            if (window.at(128, y) != 255) return false;
        return true;
    }));
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    server_ = -1;
    ASSERT_TRUE(wait_for([&] { return log_has("WARNING: Display window lost"); })) << why();
    type("\033");
    type("y");
    int status = 0;
    ASSERT_TRUE(wait_for([&] { return waitpid(stelor_, &status, WNOHANG) == stelor_; })) << why();
    stelor_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << why();
    std::string log = read_file(dir_ / "sim.log");
    EXPECT_EQ(log.find("WARNING: Display window lost"),
              log.rfind("WARNING: Display window lost")); // once
    EXPECT_NE(log.find(" End of recognition request!\n"), std::string::npos) << why();
}

// Which rows of a window of the screenshot `shot` at (x, y) equal the rows of `picture` at
// (px, py), each W pixels long.
std::vector<bool> equal_rows(const Picture& shot, int x, int y, const Picture& picture, int px,
                             int py) {
    std::vector<bool> equal(288);
    for (int row = 0; row < 288; ++row) {
        bool same = true;
        for (int col = 0; col < 384 && same; ++col)
            same = shot.at(x + col, y + row) == picture.at(px + col, py + row);
        equal[row] = same;
    }
    return equal;
}

// The rows from the first to the last that differ, counted round the picture (the learning
// refreshes its rows in order and starts again at the top): the picture's height less the
// longest run of equal rows.
int differing_span(const std::vector<bool>& equal) {
    const int n = static_cast<int>(equal.size());
    int longest = 0, run = 0;
    for (int k = 0; k < 2 * n && longest < n; ++k) {
        run = equal[k % n] ? run + 1 : 0;
        longest = std::max(longest, std::min(run, n));
    }
    return n - longest;
}

TEST_F(ScreenEndToEnd, StillPicturesReachTheirWindowsWhenTheyChange) {
    // The last meteor's sum image, whole-sky chart 2 with the meteors' arrows and arcs, the flat
    // field and the sensitivity image, refreshed band by band every five frames for the moving
    // pictures only: each of these windows shows what its writer last changed. At 20 ms a frame
    // at least, the frames between the screenshot and the end leave the learning's rows apart.
    render_night(60, 5, "M2FS",
                 "meteor start=20.0 duration=0.8 mag=0.5 from=pixel:80,60 to=pixel:200,140\n"
                 "meteor start=30.0 duration=0.8 mag=0.5 from=pixel:300,200 to=pixel:200,240\n",
                 20);
    start_stelor();
    type(" ");
    ASSERT_TRUE(wait_for([&] { return log_has("Saving sum image of meteor #2"); })) << why();
    window_ = xdotool("search --sync --name '^Stelor$'");
    while (!window_.empty() && (window_.back() == '\n' || window_.back() == ' '))
        window_.pop_back();
    // The screenshot is pressed once the window shows the second meteor's sum image.
    Picture shot, sum, tracing, sensitivity, window;
    const fs::path night = dir_ / "sim.night" / "20200812";
    // The log says it saves the sum image before it is written; the file appears whole.
    ASSERT_TRUE(wait_for([&] { return read_grey_bmp(night / "me002.bmp", sum); })) << why();
    const auto all = [](const std::vector<bool>& equal) {
        return std::count(equal.begin(), equal.end(), true);
    };
    ASSERT_TRUE(wait_for([&] {
        return capture_window(window) && all(equal_rows(window, 205, 25, sum, 0, 0)) == 288;
    })) << why();
    screenshot_key();
    ASSERT_TRUE(wait_for_screenshot("screen00.bmp", shot)) << why();
    type("\033y"); // ESC and y at once: the night ends soon after the screenshot
    int status = 0;
    ASSERT_TRUE(wait_for([&] { return waitpid(stelor_, &status, WNOHANG) == stelor_; })) << why();
    stelor_ = -1;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << why();

    ASSERT_TRUE(read_grey_bmp(night / "tracing.bmp", tracing));
    ASSERT_TRUE(read_grey_bmp(dir_ / "sensitivity.bmp", sensitivity));
    Picture flat;
    flat.width = 384;
    flat.height = 288;
    const std::string raw = read_file(dir_ / "flatfield.raw");
    ASSERT_EQ(raw.size(), 384u * 288u);
    flat.pixels.assign(raw.begin(), raw.end());
    EXPECT_EQ(read_text(shot, 589 - 192 - 108, 4, 27), "     Last Meteor Image     ");
    // The sum image and the chart no longer change after the last meteor: every row.
    EXPECT_EQ(all(equal_rows(shot, 205, 25, sum, 0, 0)), 288);
    EXPECT_EQ(all(equal_rows(shot, 614, 25, tracing, 384 + 2, 1)), 288);
    // The flat field and the sensitivity image go on learning two rows a frame until the end,
    // some frames after the screenshot: only rows learnt since then differ, all of them within
    // the stretch learnt in that time (two rows a frame; without the rows the windows would
    // differ everywhere).
    for (const auto& [x, picture] : {std::pair<int, const Picture*>{205, &flat},
                                     std::pair<int, const Picture*>{614, &sensitivity}}) {
        const std::vector<bool> equal = equal_rows(shot, x, 338, *picture, 0, 0);
        EXPECT_LE(differing_span(equal), 200) << x;
    }
}

TEST_F(ScreenEndToEnd, AWindowClosedByTheWindowManagerLeavesTheNightHeadless) {
    // No window shows the mean subtracted image at the start; a night far longer than the test
    // takes, which ends it by ESC and y.
    render_night(100, 5, "WWWP", "", 10);
    start_stelor();
    type(" ");
    ASSERT_TRUE(wait_for([&] { return log_has("Initialize flatfield"); })) << why();
    window_ = xdotool("search --sync --name '^Stelor$'");
    while (!window_.empty() && (window_.back() == '\n' || window_.back() == ' '))
        window_.pop_back();
    ASSERT_FALSE(window_.empty());
    ASSERT_TRUE(screen_test::request_window_close(display_, window_));
    ASSERT_TRUE(wait_for([&] {
        return log_has(
            "WARNING: Display window lost (window closed), the night goes on without it!");
    })) << why();
    // Headless, the keys of standard input still count, in the order typed: F2 and I show the
    // mean subtracted image in the upper right window (made from now on, as the window shows
    // it), Alt+S as a terminal sends it saves the screen, ESC and y end the night.
    type("\033OQi\033s");
    Picture shot;
    ASSERT_TRUE(wait_for_screenshot("screen00.bmp", shot)) << why();
    EXPECT_EQ(read_text(shot, 806 - 108, 4, 27), "   Mean Subtracted Image   ");
    EXPECT_GT(lit_share(shot) * 384 * 288, 100)
        << "the mean subtracted image is made once a window shows it";
    type("\033");
    type("y");
    int status = 0;
    ASSERT_TRUE(wait_for([&] { return waitpid(stelor_, &status, WNOHANG) == stelor_; })) << why();
    stelor_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << why();
    std::string log = read_file(dir_ / "sim.log");
    EXPECT_EQ(log.find("WARNING: Display window lost"),
              log.rfind("WARNING: Display window lost")); // once
}

} // namespace
