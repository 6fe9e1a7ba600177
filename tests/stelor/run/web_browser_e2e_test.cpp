// The web page of a simulated night in a real browser: headless Chromium loads the page while
// the night runs, and its screenshot shows the screen picture and the meteor list with the sum
// image (found by tests/stelor/run/web_pictures.py); its DOM holds the meteor's row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stelor/run/web_night.h"

namespace {

using web_night::Answer;
using web_night::get;
using web_night::read_file;
namespace fs = std::filesystem;

// The browser's path on PATH, "" when it is not installed.
std::string find_chromium() {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin";
    std::size_t start = 0;
    // The bound is <= because start ends one past the length after the last entry. With PATH
    // "/a:/b" (length 5) start is 0, then 3, then 6, which ends the loop after both folders are
    // tried.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/chromium";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// Runs the program with the arguments, its output into `out`; its exit status, -1 when it could
// not start or ran over the bound of a hang (then it is killed).
int run_program(const std::vector<std::string>& arguments, const fs::path& out) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    if (night_wait::wait_for_exit(pid, &status))
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Night's TearDown kills the stelor program when a failed assertion leaves the test before
// finish().
class WebBrowser : public web_night::Night {};

TEST_F(WebBrowser, HeadlessChromiumShowsTheScreenAndTheMeteorList) {
    const std::string chromium = find_chromium();
    if (chromium.empty())
        GTEST_SKIP() << "chromium is not installed: the page is not tried in a "
                        "browser (scripts/packages/build.txt lists it)";
    const int port = page_port();
    // The night runs on long after the meteor at 13 s, however long the browser takes; the test
    // ends it.
    simulate(90.0, "config.DelayTime = 10\nconfig.WebServer = yes\nconfig.WebPort = " +
                       std::to_string(port) + "\n");
    start();
    ASSERT_TRUE(wait_for_page(port)) << why();
    std::string state;
    ASSERT_TRUE(wait_running([&] {
        state = get(port, "/state.json").body;
        return state.find("\"number\":1,") != std::string::npos &&
               state.find("\"image\":true") != std::string::npos;
    })) << state
        << why();
    ASSERT_NE(state.find("\"image\":true"), std::string::npos) << state;

    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    const std::vector<std::string> browser = {chromium,
                                              "--headless",
                                              "--no-sandbox",
                                              "--disable-gpu",
                                              "--hide-scrollbars",
                                              "--no-first-run",
                                              "--user-data-dir=" + (dir_ / "chrome").string(),
                                              "--window-size=1100,1700",
                                              "--virtual-time-budget=4000"};
    std::vector<std::string> shot = browser;
    shot.push_back("--screenshot=" + (dir_ / "shot.png").string());
    shot.push_back(url);
    ASSERT_EQ(run_program(shot, dir_ / "chromium.txt"), 0) << read_file(dir_ / "chromium.txt");
    Answer screen = get(port, "/screen.png");
    ASSERT_EQ(screen.status, 200) << why();
    std::ofstream(dir_ / "screen.png", std::ios::binary) << screen.body;
    std::vector<std::string> dom = browser;
    dom.push_back("--dump-dom");
    dom.push_back(url);
    ASSERT_EQ(run_program(dom, dir_ / "dom.html"), 0) << why();
    EXPECT_EQ(finish(true), 0) << why();

    const std::string html = read_file(dir_ / "dom.html");
    EXPECT_NE(html.find("<tr id=\"meteor1\"><td>1</td><td>22:00:13</td>"), std::string::npos)
        << html;
    EXPECT_NE(html.find("id=\"sum1\""), std::string::npos) << html;
    EXPECT_NE(html.find("<span id=\"phase\" class=\"recognising\">recognising</span>"),
              std::string::npos)
        << html;

    const std::string check =
        "/usr/bin/python3 '" STELOR_SOURCE_DIR "/tests/stelor/run/web_pictures.py' screenshot '" +
        (dir_ / "shot.png").string() + "' '" + (dir_ / "screen.png").string() + "' '" +
        (dir_ / "sim.night/20200812/me001.bmp").string() + "' >'" + (dir_ / "found.txt").string() +
        "' 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << read_file(dir_ / "found.txt");
}

} // namespace
