// Waiting for a program under test to reach a state, never for a time: a condition polled with a
// generous bound (the bound only ends a hang, it asserts no speed), the end of a child process
// with its exit status in words, and the tail of a file for the message of a failing test.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace night_wait {

// The bound of every wait: far longer than a loaded two-core machine needs.
constexpr std::chrono::milliseconds hang_bound{60000};

// Polls `done` every 10 ms until it holds (true) or `bound` has passed (false).
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds bound = hang_bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The whole file, "" when it cannot be read.
inline std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether the file holds `text` now.
inline bool file_has(const std::filesystem::path& path, const std::string& text) {
    return file_text(path).find(text) != std::string::npos;
}

// Waits until the file holds `text` (true), or `bound` has passed (false).
inline bool wait_for_text(const std::filesystem::path& path, const std::string& text,
                          std::chrono::milliseconds bound = hang_bound) {
    return wait_until([&] { return file_has(path, text); }, bound);
}

// Whether the file is a whole BMP file: as long as its header says (the program writes its
// screenshots in place, so a file that exists may still be growing).
inline bool whole_bmp(const std::filesystem::path& path) {
    const std::string b = file_text(path);
    if (b.size() < 6 || b[0] != 'B' || b[1] != 'M') return false;
    std::size_t size = 0;
    for (int i = 5; i >= 2; --i) size = size << 8 | static_cast<unsigned char>(b[i]);
    return b.size() == size;
}

// The last `lines` lines of the file under a heading with its name, for a failing test's message.
inline std::string tail(const std::filesystem::path& path, int lines = 25) {
    const std::string text = file_text(path);
    std::size_t from = text.size();
    // The last line may lack its newline; each newline before it starts one more line.
    for (int n = 0; from > 0; --from)
        if (text[from - 1] == '\n' && from < text.size() && ++n == lines) break;
    return "--- the end of " + path.filename().string() + " ---\n" + text.substr(from) + "\n";
}

// A wait status in words: "exit code N", "signal N", "still running".
inline std::string status_text(bool ended, int status) {
    if (!ended) return "still running";
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Waits until the child `pid` has ended (true, its wait status in `status`), or `bound` has
// passed (false: the child still runs and is the caller's to end).
inline bool wait_for_exit(pid_t pid, int* status, std::chrono::milliseconds bound = hang_bound) {
    return wait_until([&] { return waitpid(pid, status, WNOHANG) == pid; }, bound);
}

// Waits until `done` holds (true), or the child `pid` has ended or `bound` has passed (false);
// `ended` tells which, with the child's wait status in `status`.
inline bool wait_while_running(pid_t pid, const std::function<bool()>& done, bool* ended,
                               int* status, std::chrono::milliseconds bound = hang_bound) {
    *ended = false;
    return wait_until(
               [&] {
                   if (done()) return true;
                   *ended = waitpid(pid, status, WNOHANG) == pid;
                   return *ended;
               },
               bound) &&
           !*ended;
}

} // namespace night_wait
