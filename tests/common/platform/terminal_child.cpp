// Helper program of the terminal tests: puts the terminal given on the command line into raw
// mode through the key reader, says "ready" on standard output and then ends the way the first
// argument names, so that the test can check the terminal afterwards.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "common/platform/key_queue.h"
#include "common/platform/stop_request.h"
#include "common/platform/terminal_key_reader.h"
#include "common/platform/terminal_mode.h"
#include "support/night_wait.h"
#include "support/thread_state.h"

namespace {

// Sets the foreground job of the terminal, also from the background (SIGTTOU blocked).
void set_foreground(int fd, pid_t group) {
    sigset_t block;
    sigset_t old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    tcsetpgrp(fd, group);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// "background": the terminal becomes the controlling terminal of a new session whose foreground
// job is another process group; the reader must neither stop the process nor take keys until
// this process is made the foreground job.
int run_in_background(const char* path) {
    if (setsid() < 0) return 10;
    const int fd = open(path, O_RDWR);
    if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) return 11;
    const pid_t other = fork();
    if (other == 0) {
        setpgid(0, 0);
        for (;;) pause();
    }
    setpgid(other, other);
    set_foreground(fd, other);
    platform::KeyQueue queue;
    platform::TerminalKeyReader reader;
    if (!reader.start(fd, queue)) return 12;
    std::printf("background raw=%d\n", reader.raw() ? 1 : 0);
    std::fflush(stdout);
    // The test types a line on reading the first one; once it has reached the terminal and the
    // reader has gone back to waiting, the reader must have left it there.
    const bool line_typed = night_wait::wait_until([fd] {
        int n = 0;
        return ioctl(fd, FIONREAD, &n) == 0 && n >= 2;
    });
    if (!line_typed) return 13;
    if (!night_wait::wait_until(test_support::other_threads_asleep)) return 14;
    std::printf("%s\n", queue.has_key() ? "key" : "nokey");
    std::fflush(stdout);
    set_foreground(fd, getpgrp());
    const int key = queue.pop(60000);
    night_wait::wait_until([&reader] { return reader.raw(); });
    std::printf("foreground raw=%d key=%d\n", reader.raw() ? 1 : 0, key);
    std::fflush(stdout);
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    reader.stop();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const char* mode = argv[1];
    if (std::strcmp(mode, "background") == 0) return run_in_background(argv[2]);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    const bool stop_mode = std::strcmp(mode, "stop") == 0;
    if (stop_mode && !platform::install_stop_handlers()) return 3;
    const int fd = open(argv[2], O_RDWR | O_NOCTTY);
    if (fd < 0) return 4;
    platform::KeyQueue queue;
    platform::TerminalKeyReader reader;
    if (!reader.start(fd, queue) || !reader.raw()) return 5;
    std::printf("ready\n");
    std::fflush(stdout);
    if (std::strcmp(mode, "segv") == 0) std::raise(SIGSEGV);
    if (std::strcmp(mode, "abort") == 0) std::abort();
    if (std::strcmp(mode, "exit") == 0) std::exit(0);
    if (stop_mode) {
        while (!platform::stop_requested()) usleep(1000);
        // The handler has already given the terminal back; the orderly stop follows.
        const bool restored_by_handler = !platform::terminal_is_raw();
        reader.stop();
        return restored_by_handler ? 7 : 8;
    }
    for (;;) pause(); // "wait": until a signal ends the process
}
