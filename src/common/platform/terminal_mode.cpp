#include "common/platform/terminal_mode.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// Process-wide by necessity (see the header): read by signal handlers and the atexit function.
struct SavedTerminal {
    volatile std::sig_atomic_t active = 0;
    int fd = -1;
    termios original{};
    termios raw{};
};

SavedTerminal saved_terminal;
bool exit_hook_installed = false;

constexpr int fatal_signals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                 SIGABRT, SIGBUS,  SIGFPE, SIGILL,  SIGPIPE};

// Sets terminal attributes also from a background process group: with SIGTTOU blocked the call
// goes through instead of stopping the process. Async-signal-safe.
void set_attributes(int fd, const termios* t) {
    sigset_t block;
    sigset_t old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    tcsetattr(fd, TCSANOW, t);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void restore_at_exit() {
    terminal_restore();
}

// Restores the terminal, then lets the signal's default action end the process: the signal is
// raised again and delivered with the default disposition once this handler returns (a fault
// such as SIGSEGV recurs at the faulting instruction).
void on_fatal_signal(int sig) {
    const int saved_errno = errno;
    terminal_restore();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    errno = saved_errno;
}

// Ctrl+Z: hand the terminal back in its normal state while the process is stopped.
void on_stop(int sig) {
    const int saved_errno = errno;
    if (saved_terminal.active) set_attributes(saved_terminal.fd, &saved_terminal.original);
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(sig); // stops here until SIGCONT (at once back when the stop was discarded)
    if (saved_terminal.active && terminal_in_foreground(saved_terminal.fd)) {
        tcsetattr(saved_terminal.fd, TCSANOW, &saved_terminal.raw);
    }
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
    errno = saved_errno;
}

// Continued: raw again, but only in the foreground (a job continued with "bg" leaves the
// terminal to the shell).
void on_continue(int) {
    const int saved_errno = errno;
    if (saved_terminal.active && terminal_in_foreground(saved_terminal.fd)) {
        tcsetattr(saved_terminal.fd, TCSANOW, &saved_terminal.raw);
    }
    errno = saved_errno;
}

// Installs handler for sig only where the disposition is still the default one.
void install_if_default(int sig, void (*handler)(int)) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) return;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

} // namespace

bool terminal_in_foreground(int fd) {
    const pid_t group = tcgetpgrp(fd);
    // A terminal that is not the controlling terminal of this process (tcgetpgrp fails) has no
    // job control: the process counts as in the foreground.
    return group < 0 || group == getpgrp();
}

bool terminal_enter_raw(int fd) {
    if (saved_terminal.active || !isatty(fd) || !terminal_in_foreground(fd)) return false;
    termios original{};
    if (tcgetattr(fd, &original) != 0) return false;
    termios raw = original;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    saved_terminal.fd = fd;
    saved_terminal.original = original;
    saved_terminal.raw = raw;
    if (!exit_hook_installed) exit_hook_installed = std::atexit(restore_at_exit) == 0;
    for (int sig : fatal_signals) install_if_default(sig, on_fatal_signal);
    install_if_default(SIGTSTP, on_stop);
    install_if_default(SIGCONT, on_continue);
    saved_terminal.active = 1;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        saved_terminal.active = 0;
        return false;
    }
    return true;
}

void terminal_restore() {
    if (!saved_terminal.active) return;
    saved_terminal.active = 0;
    set_attributes(saved_terminal.fd, &saved_terminal.original);
}

bool terminal_is_raw() {
    return saved_terminal.active != 0;
}

} // namespace platform
