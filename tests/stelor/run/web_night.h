// Test support of the web page's end-to-end tests: a simulated night in a temporary folder, the
// stelor program started beside the test, and a plain HTTP client on the loopback address.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "support/night_wait.h"

extern char** environ;

namespace web_night {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A TCP port on 127.0.0.1 kept from everyone else while `fd` stays open: the socket is bound to
// it with SO_REUSEADDR and never listens, so only a server that also sets SO_REUSEADDR (as the
// program's does) can bind it, and neither a client's connection nor another port search takes it
// meanwhile. -1 when none could be had.
inline int reserve_port(int* fd) {
    *fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(*fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (bind(*fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(*fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return -1;
    return ntohs(a.sin_port);
}

// A connection to 127.0.0.1:port, -1 when none.
inline int connect_to(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    timeval t{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    return fd;
}

struct Answer {
    int status = 0; // 0: no answer
    std::string head;
    std::string body;
};

// Sends `request` as it is and reads the answer until the server closes.
inline Answer http_exchange(int port, const std::string& request) {
    Answer a;
    const int fd = connect_to(port);
    if (fd < 0) return a;
    std::size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string all;
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        all.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    const std::size_t end = all.find("\r\n\r\n");
    if (all.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) return a;
    a.status = std::atoi(all.c_str() + 9);
    a.head = all.substr(0, end);
    a.body = all.substr(end + 4);
    return a;
}

// GET of `path`, with the bearer token when one is given.
inline Answer get(int port, const std::string& path, const std::string& token = "") {
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
    return http_exchange(port, request + "\r\n");
}

// A simulated PAL night in a temporary folder (removed after a passing test) and the stelor
// program running on it.
class Night : public ::testing::Test {
  protected:
    void SetUp() override {
        // A parameterised test's name holds a '/': the folder is one level all the same.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '-';
        dir_ = fs::temp_directory_path() / ("stelor-web-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (port_fd_ >= 0) close(port_fd_);
        std::error_code ignored;
        if (!HasFailure()) fs::remove_all(dir_, ignored);
    }

    // A port for the night's page, kept for it until the test ends.
    int page_port() {
        const int port = reserve_port(&port_fd_);
        EXPECT_GT(port, 0) << "no port on 127.0.0.1";
        return port;
    }

    // Writes the scene (seconds long, one meteor at 13 s, the extra lines added) and simulates it.
    void simulate(double seconds, const std::string& extra) {
        std::ofstream(dir_ / "night.scn")
            << "standard = PAL\ngrab_scale = 1\nduration = " << seconds
            << "\nstart = 2020-08-12 22:00:00\nsite = 48.1 11.6 520\nsite_code = 1\n"
               "centre_altaz = 60 90\nfov = 30\nrotation = 0\ndistortion = 0.01\n"
               "tracking = fixed\nbackground = 30\nread_noise = 2.5\nshot_gain = 0.4\n"
               "limiting_magnitude = 6.5\npsf_sigma = 0.8\nseed = 5\n"
               "config.WaitForDusk = no\nconfig.SaveSumImage = yes\nconfig.FileNameRule = 1\n"
               "meteor start=13.0 duration=0.8 mag=0.5 from=pixel:80,60 to=pixel:200,140\n"
            << extra;
        const std::string command =
            "cd '" + dir_.string() + "' && '" SKYSIM_PROGRAM "' night.scn -o sim --catalog '" +
            STELOR_DATA_DIR "/kalibron.tyc' >skysim.txt 2>&1 && cp '" STELOR_DATA_DIR
                            "/planets.ndx' '" STELOR_DATA_DIR "/planets.dat' '" STELOR_DATA_DIR
                            "/stelor.shw' '" STELOR_DATA_DIR "/kalibron.tyc' .";
        ASSERT_EQ(std::system(command.c_str()), 0) << read_file(dir_ / "skysim.txt");
    }

    // Starts stelor on the night (console into console.txt), its keys from `input` (none from
    // /dev/null; a pseudo-terminal's other end for typed keys).
    void start(const char* input = "/dev/null") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string console = (dir_ / "console.txt").string();
        posix_spawn_file_actions_addopen(&actions, 0, input, O_RDWR, 0);
        posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        const char* argv[] = {STELOR_PROGRAM, "sim.cfg", "sim.log", nullptr};
        ASSERT_EQ(
            posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ),
            0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // Waits until the page answers (true) or the program has ended.
    bool wait_for_page(int port) {
        return wait_running([&] {
            const int fd = connect_to(port);
            if (fd >= 0) close(fd);
            return fd >= 0;
        });
    }

    // Waits until `done` holds (true), or the program has ended or a minute has passed (false).
    bool wait_running(const std::function<bool()>& done) {
        if (pid_ <= 0) return done();
        bool ended = false;
        const bool reached = night_wait::wait_while_running(pid_, done, &ended, &status_);
        if (ended) pid_ = 0;
        return reached;
    }

    // Waits until the log holds `text` while the program runs.
    bool wait_for_log(const std::string& text) {
        return wait_running([&] { return log().find(text) != std::string::npos; });
    }

    // The screen picture once the frame loop has made its first copy (until then the answer is
    // 503 "No picture yet.").
    Answer screen_picture(int port, const std::string& token) {
        Answer screen;
        wait_running([&] {
            screen = get(port, "/screen.png", token);
            if (screen.status == 503) {
                EXPECT_EQ(screen.body, "No picture yet.\n");
            }
            return screen.status != 503;
        });
        return screen;
    }

    // Why a test failed: the program's state, the ends of its console output and its log.
    std::string why() const {
        return night_wait::status_text(pid_ == 0, status_) + "\n" +
               night_wait::tail(dir_ / "console.txt") + night_wait::tail(dir_ / "sim.log");
    }

    // Waits for the program's end; its exit code (-1000 after a signal).
    int finish(bool stop = false) {
        if (pid_ > 0) {
            if (stop) kill(pid_, SIGTERM);
            waitpid(pid_, &status_, 0);
            pid_ = 0;
        }
        return WIFEXITED(status_) ? static_cast<signed char>(WEXITSTATUS(status_)) : -1000;
    }

    std::string log() const { return read_file(dir_ / "sim.log"); }

    fs::path dir_;
    pid_t pid_ = 0;
    int status_ = 0;
    int port_fd_ = -1;
};

} // namespace web_night
