#include "common/platform/stop_request.h"

#include <cerrno>
#include <csignal>

#include "common/platform/terminal_mode.h"

namespace platform {

namespace {

// Process-wide by necessity (see the header).
volatile std::sig_atomic_t stop_flag = 0;

void on_stop_signal(int sig) {
    const int saved_errno = errno;
    terminal_restore();
    if (stop_flag) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
    stop_flag = 1;
    errno = saved_errno;
}

} // namespace

bool install_stop_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    // A closed pipe or a file over its size limit fails the write instead of ending the process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return sigaction(SIGINT, &sa, nullptr) == 0 && sigaction(SIGTERM, &sa, nullptr) == 0 &&
           sigaction(SIGHUP, &sa, nullptr) == 0 && sigaction(SIGPIPE, &ignore, nullptr) == 0 &&
           sigaction(SIGXFSZ, &ignore, nullptr) == 0;
}

bool stop_requested() {
    return stop_flag != 0;
}

} // namespace platform
