// The built-in web page of a simulated night, through a plain HTTP client on the loopback
// address: the page, the state, the screen and sum image pictures (read back by Pillow), bad
// requests, the token with its limit, slow and vanishing clients, and a port already in use.
#include <gtest/gtest.h>

#include <string>

#include "common/platform/pty_pair.h"
#include "stelor/run/web_night.h"

namespace {

using web_night::Answer;
using web_night::get;
using web_night::http_exchange;
using web_night::read_file;
namespace fs = std::filesystem;

const std::string token = "night-watch-0123456789";
const std::string pictures =
    "/usr/bin/python3 '" STELOR_SOURCE_DIR "/tests/stelor/run/web_pictures.py' ";

std::string pictures_say(const std::string& arguments, int* code) {
    const std::string out = "/tmp/stelor-web-pictures-" + std::to_string(getpid()) + ".txt";
    *code = std::system((pictures + arguments + " >" + out + " 2>&1").c_str());
    std::string text = read_file(out);
    fs::remove(out);
    return text;
}

class WebPage : public web_night::Night {};

// The checks that need no meteor come first and the pictures are read after the night's end: a
// test that cannot keep up with the night (a loaded machine) still finds the page running.
TEST_F(WebPage, ANightShownToAClientOnTheLoopbackAddress) {
    const int port = page_port();
    simulate(30.0, "config.DelayTime = 8\nconfig.WebServer = yes\nconfig.WebPort = " +
                       std::to_string(port) + "\nconfig.WebToken = " + token + "\n");
    start();
    ASSERT_TRUE(wait_for_page(port)) << why();

    // The page and its script need no token; the data does.
    Answer page = get(port, "/");
    ASSERT_EQ(page.status, 200) << why();
    EXPECT_NE(page.head.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
    EXPECT_NE(page.head.find("Content-Security-Policy: default-src 'none'"), std::string::npos);
    EXPECT_NE(page.body.find("<img id=\"screen\""), std::string::npos);
    EXPECT_EQ(get(port, "/page.js").status, 200);
    Answer refused = get(port, "/state.json");
    EXPECT_EQ(refused.status, 401);
    EXPECT_NE(refused.head.find("WWW-Authenticate: Bearer"), std::string::npos);
    EXPECT_EQ(get(port, "/screen.png").status, 401);

    // The screen (a grey PNG of 1024 x 768 for an independent reader, below), 503 until the
    // frame loop's first copy.
    Answer screen = screen_picture(port, token);
    ASSERT_EQ(screen.status, 200) << screen.body << why();
    EXPECT_NE(screen.head.find("Content-Type: image/png"), std::string::npos);
    std::ofstream(dir_ / "screen.png", std::ios::binary) << screen.body;

    // HEAD: the headers alone.
    Answer head = http_exchange(port, "HEAD /state.json HTTP/1.1\r\nHost: x\r\nConnection: "
                                      "close\r\nAuthorization: Bearer " +
                                          token + "\r\n\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_NE(head.head.find("Content-Type: application/json"), std::string::npos);
    EXPECT_EQ(head.body, "");

    // Bad requests of every kind get their answer; the night runs on.
    struct Bad {
        std::string request;
        int status;
    };
    const std::string tail = " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    const Bad bad[] = {
        {"GET /../sim.cfg" + tail + "\r\n", 400},
        {"GET /%2e%2e/sim.cfg" + tail + "\r\n", 400},
        {"GET /meteor/..%2f..%2fsim.cfg" + tail + "\r\n", 400},
        {"GET /sim.cfg" + tail + "\r\n", 404},
        {"GET /sim.night/20200812/me001.bmp" + tail + "\r\n", 404},
        {"POST /state.json" + tail + "Content-Length: 5\r\n\r\nhello", 405},
        {"GET /state.json" + tail + "Authorization: Bearer " + token +
             "\r\nContent-Length: 5\r\n\r\nhello",
         413},
        {"GET /" + tail + "X-Padding: " + std::string(40000, 'p') + "\r\n\r\n", 431},
        {"GET /" + std::string(2000, 'a') + tail + "\r\n", 414},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(http_exchange(port, b.request).status, b.status) << b.request.substr(0, 60);

    // Slow clients that never finish their request, and a client that leaves mid-answer.
    int idle[3];
    for (int& fd : idle) {
        fd = web_night::connect_to(port);
        ASSERT_GE(fd, 0);
        send(fd, "GET /scr", 8, MSG_NOSIGNAL);
    }
    {
        const int fd = web_night::connect_to(port);
        const std::string request = "GET /screen.png HTTP/1.1\r\nHost: x\r\nAuthorization: "
                                    "Bearer " +
                                    token + "\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char some[100];
        recv(fd, some, sizeof some, 0);
        close(fd);
    }

    // The threshold graph: a picture of the graph box's size once the first update is in.
    Answer graph = get(port, "/graph/threshold.png", token);
    if (graph.status == 200) {
        std::ofstream(dir_ / "graph.png", std::ios::binary) << graph.body;
    } else {
        EXPECT_EQ(graph.status, 404);
        EXPECT_EQ(graph.body, "No graph yet.\n");
    }

    // Wrong tokens: refused, then limited; the right one from this client waits too.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(get(port, "/state.json", "wrong-wrong-wrong-wrong").status, 401) << i;
    EXPECT_EQ(get(port, "/state.json", "wrong-wrong-wrong-wrong").status, 429);
    EXPECT_EQ(get(port, "/state.json", token).status, 429);
    EXPECT_EQ(get(port, "/").status, 200);

    // The meteor with its sum image, once it is saved (the right token passes again once the
    // limit has let one more try in).
    Answer answer;
    const bool seen = wait_running([&] {
        answer = get(port, "/state.json", token);
        const std::string& state = answer.body;
        return answer.status != 429 &&
               (answer.status != 200 || (state.find("\"number\":1,") != std::string::npos &&
                                         state.find("\"image\":true") != std::string::npos));
    });
    for (int fd : idle) close(fd);
    const std::string state = answer.body;
    ASSERT_TRUE(seen) << state << why();
    ASSERT_EQ(answer.status, 200) << state << why();
    EXPECT_NE(state.find("\"number\":1,\"time\":\"22:00:13\""), std::string::npos) << state;
    EXPECT_NE(state.find("Saving sum image of meteor #1"), std::string::npos) << state;
    EXPECT_EQ(state.find(dir_.string()), std::string::npos); // no paths of the station
    Answer sum = get(port, "/meteor/1.png", token);
    ASSERT_EQ(sum.status, 200) << why();
    std::ofstream(dir_ / "sum.png", std::ios::binary) << sum.body;
    EXPECT_EQ(get(port, "/meteor/2.png", token).status, 404);

    EXPECT_EQ(finish(), 0) << why();
    const std::string text = log();
    EXPECT_NE(text.find("Web page on http://127.0.0.1:" + std::to_string(port) + "/\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("WebToken.................: set\n"), std::string::npos);
    EXPECT_EQ(text.find(token), std::string::npos); // the token never goes into the log
    EXPECT_NE(text.find(" End of video input!\n"), std::string::npos) << text;

    // The pictures, read by Pillow: the screen, the sum image with the same pixels as the file
    // on disk, the graph.
    int code = 0;
    EXPECT_EQ(pictures_say("size '" + (dir_ / "screen.png").string() + "'", &code), "1024 768 L\n");
    const std::string same =
        pictures_say("same '" + (dir_ / "sum.png").string() + "' '" +
                         (dir_ / "sim.night/20200812/me001.bmp").string() + "'",
                     &code);
    EXPECT_EQ(code, 0) << same;
    if (graph.status == 200) {
        EXPECT_EQ(pictures_say("size '" + (dir_ / "graph.png").string() + "'", &code),
                  "384 92 L\n");
    }
}

// With DisplayRefreshRate 1 and no display window the windows' copies wait until the screen is
// read, and the mean subtracted image is made only for a frame whose screen is read: the page's
// screen shows the sky of the frame in the raw image window and its mean subtracted image, new
// ones each time (the sky's noise differs), not the pictures of the start.
TEST_F(WebPage, TheScreenAtRefreshRateOneShowsTheWindowsOfTheFrame) {
    const int port = page_port();
    simulate(30.0, "config.DelayTime = 8\nconfig.DisplayRefreshRate = 1\n"
                   "config.URWindowContent = I\nconfig.WebServer = yes\nconfig.WebPort = " +
                       std::to_string(port) + "\nconfig.WebToken = " + token + "\n");
    start();
    ASSERT_TRUE(wait_for_page(port)) << why();
    // The page serves one copy of the screen for a second: the second picture is the next copy.
    Answer first = screen_picture(port, token);
    ASSERT_EQ(first.status, 200) << first.body << why();
    Answer next;
    ASSERT_TRUE(wait_running([&] {
        next = get(port, "/screen.png", token);
        return next.status != 200 || next.body != first.body;
    })) << why();
    ASSERT_EQ(next.status, 200) << next.body << why();
    const std::string shots[2] = {(dir_ / "screen0.png").string(), (dir_ / "screen1.png").string()};
    std::ofstream(shots[0], std::ios::binary) << first.body;
    std::ofstream(shots[1], std::ios::binary) << next.body;
    int code = 0;
    const std::string mean = pictures_say("mean '" + shots[1] + "' 205 25 384 288", &code);
    ASSERT_EQ(code, 0) << mean;
    EXPECT_GT(std::stod(mean), 10.0) << mean;
    const std::string changed =
        pictures_say("changed '" + shots[0] + "' '" + shots[1] + "' 205 25 384 288", &code);
    ASSERT_EQ(code, 0) << changed;
    EXPECT_GT(std::stol(changed), 10000) << changed; // the raw image of another frame
    // The mean subtracted image, made for the frames whose screen the page takes.
    const std::string changed_difference =
        pictures_say("changed '" + shots[0] + "' '" + shots[1] + "' 614 25 384 288", &code);
    ASSERT_EQ(code, 0) << changed_difference;
    EXPECT_GT(std::stol(changed_difference), 10000) << changed_difference;
    EXPECT_EQ(finish(), 0) << why();
}

// A night grabbed at twice the working size with DisplayRefreshRate 5: the raw image window's
// bands are made from the frames in the ring when the screen is read. Each band of the window must
// be exactly the working frame of one of the video's frames, reduced independently, the five
// bands of five successive frames.
TEST_F(WebPage, TheRawImageOfANightAtTwiceTheWorkingSize) {
    const int port = page_port();
    simulate(30.0, "grab_scale = 2\nread_noise = 1.5\nshot_gain = 0\nconfig.DelayTime = 8\n"
                   "config.DisplayRefreshRate = 5\nconfig.ULWindowContent = W\n"
                   "config.WebServer = yes\nconfig.WebPort = " +
                       std::to_string(port) + "\nconfig.WebToken = " + token + "\n");
    start();
    ASSERT_TRUE(wait_for_page(port)) << why();
    // After the first H frames the window shows the raw image without the catalog stars: the
    // screen is taken once the run's state shows two whole refreshes of recognition.
    int recognising_from = -1;
    ASSERT_TRUE(wait_running([&] {
        const std::string state = get(port, "/state.json", token).body;
        const std::size_t at = state.find("\"frames\":");
        if (state.find("\"phase\":\"recognising\"") == std::string::npos || at == std::string::npos)
            return false;
        const int frames = std::atoi(state.c_str() + at + 9);
        if (recognising_from < 0) recognising_from = frames;
        return frames >= recognising_from + 10;
    })) << why();
    ASSERT_NE(log().find("Start recognition"), std::string::npos) << why();
    Answer screen = screen_picture(port, token);
    ASSERT_EQ(screen.status, 200) << screen.body << why();
    std::ofstream(dir_ / "screen.png", std::ios::binary) << screen.body;
    int code = 0;
    const std::string difference =
        pictures_say("reduced '" + (dir_ / "screen.png").string() + "' '" +
                         (dir_ / "sim.y4m").string() + "' 205 25 5",
                     &code);
    ASSERT_EQ(code, 0) << difference;
    double worst = 0.0;
    int span = 0;
    ASSERT_EQ(std::sscanf(difference.c_str(), "%lf %d", &worst, &span), 2) << difference;
    EXPECT_EQ(worst, 0.0) << difference; // every band exactly a frame's working frame
    EXPECT_EQ(span, 4) << difference;    // of five successive frames
    EXPECT_EQ(finish(), 0) << why();
}

TEST_F(WebPage, APortInUseLeavesTheNightRunningWithoutThePage) {
    // Something else listens on the port already.
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t size = sizeof a;
    getsockname(taken, reinterpret_cast<sockaddr*>(&a), &size);
    const int port = ntohs(a.sin_port);
    simulate(2.0, "config.WebServer = yes\nconfig.WebPort = " + std::to_string(port) + "\n");
    start();
    const int code = finish();
    close(taken);
    ASSERT_EQ(code, 0) << why();
    const std::string text = log();
    EXPECT_NE(text.find("WARNING: Could not start the web page on 127.0.0.1 port " +
                        std::to_string(port) +
                        ": Address already in use, the night goes on without it!\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" End of video input!\n"), std::string::npos) << text;
}

// Screenshots typed on a terminal (Alt+S as ESC s) with no display window: the mean subtracted
// image is made only while the screen is to be read, and a screenshot waits until it has been
// made for a whole refresh (DisplayRefreshRate frames). Each screenshot shows the image of its
// frames in every band of the window, not the black window of a picture never made.
class TerminalNight : public web_night::Night, public ::testing::WithParamInterface<int> {};

TEST_P(TerminalNight, ScreenshotsShowTheFramesPictures) {
    const int rate = GetParam();
    simulate(30.0, "config.DelayTime = 8\nconfig.DisplayRefreshRate = " + std::to_string(rate) +
                       "\nconfig.URWindowContent = I\n");
    platform_test::PtyPair terminal;
    ASSERT_TRUE(terminal.ok());
    start(terminal.slave_path().c_str());
    const auto type = [&](const char* keys) { ASSERT_TRUE(terminal.type(keys)); };
    type(" "); // the tape starts
    ASSERT_TRUE(wait_for_log("Initialize flatfield")) << why();
    // Each screenshot is typed once the one before is whole.
    std::string shots[2];
    for (int k = 0; k < 2; ++k) {
        shots[k] = (dir_ / ("screen0" + std::to_string(k) + ".bmp")).string();
        type("\033s");
        ASSERT_TRUE(wait_running([&] { return night_wait::whole_bmp(shots[k]); })) << why();
    }
    int code = 0;
    for (const std::string& shot : shots) {
        for (int band = 0; band < 5; ++band) {
            const std::string rows =
                std::to_string(25 + band * 288 / 5) + " 384 " + std::to_string(288 / 5);
            const std::string mean = pictures_say("mean '" + shot + "' 614 " + rows, &code);
            ASSERT_EQ(code, 0) << mean;
            EXPECT_GT(std::stod(mean), 0.3) << shot << " band " << band; // the sky's noise
        }
    }
    const std::string changed =
        pictures_say("changed '" + shots[0] + "' '" + shots[1] + "' 614 25 384 288", &code);
    ASSERT_EQ(code, 0) << changed;
    EXPECT_GT(std::stol(changed), 10000) << changed;
    terminal.close_master();
    EXPECT_EQ(finish(), 0) << why();
}

INSTANTIATE_TEST_SUITE_P(RefreshRates, TerminalNight, ::testing::Values(1, 5));

} // namespace
