#include "common/platform/terminal_key_reader.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "common/platform/key_decoder.h"
#include "common/platform/terminal_mode.h"

namespace platform {

namespace {

// Reading the terminal from a background job must not stop the whole program: with SIGTTIN
// ignored the read fails with EIO instead (unless the program handles SIGTTIN itself).
void ignore_background_reads() {
    struct sigaction old {};
    if (sigaction(SIGTTIN, nullptr, &old) != 0) return;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) return;
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTTIN, &sa, nullptr);
}

} // namespace

bool TerminalKeyReader::start(int fd, KeyQueue& queue, bool close_at_end) {
    if (thread_.joinable()) return false;
    if (pipe2(wake_, O_CLOEXEC) != 0) return false;
    fd_ = fd;
    queue_ = &queue;
    close_at_end_ = close_at_end;
    stopping_ = false;
    terminal_ = isatty(fd) != 0;
    if (terminal_) ignore_background_reads();
    raw_ = terminal_ && terminal_enter_raw(fd);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        if (raw_) terminal_restore();
        raw_ = false;
        close(wake_[0]);
        close(wake_[1]);
        wake_[0] = wake_[1] = -1;
        return false;
    }
    return true;
}

void TerminalKeyReader::stop() {
    if (thread_.joinable()) {
        stopping_ = true;
        queue_->wake_writers();
        const char byte = 0;
        ssize_t ignored = write(wake_[1], &byte, 1);
        (void)ignored;
        thread_.join();
    }
    if (wake_[0] >= 0) {
        close(wake_[0]);
        close(wake_[1]);
        wake_[0] = wake_[1] = -1;
    }
    if (raw_) {
        terminal_restore();
        raw_ = false;
    }
}

void TerminalKeyReader::run() {
    KeyDecoder decoder(terminal_);
    int codes[KeyDecoder::max_codes];
    unsigned char buffer[256];
    for (;;) {
        // A job brought to the foreground gets its terminal raw before it reads from it.
        if (terminal_ && !raw_ && terminal_in_foreground(fd_)) raw_ = terminal_enter_raw(fd_);
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int timeout = -1;
        if (decoder.pending()) {
            timeout = escape_timeout_ms;
        } else if (terminal_ && !raw_) {
            timeout = background_check_ms;
        }
        const int ready = poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) return; // stop(): the queue stays open
        if (ready == 0) {
            const int n = decoder.flush(codes);
            for (int i = 0; i < n; ++i)
                if (!deliver(codes[i])) return;
            continue;
        }
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0 && errno == EIO && terminal_ && (fds[0].revents & POLLHUP) == 0 &&
            !terminal_in_foreground(fd_)) {
            // A background job: wait until it is brought to the foreground (or stopped).
            pollfd wake{wake_[0], POLLIN, 0};
            if (poll(&wake, 1, background_check_ms) > 0) return;
            continue;
        }
        if (got <= 0) break; // end of input, hang-up or a read error
        for (ssize_t k = 0; k < got; ++k) {
            const int n = decoder.feed(buffer[k], codes);
            for (int i = 0; i < n; ++i)
                if (!deliver(codes[i])) return;
        }
    }
    const int n = decoder.flush(codes);
    for (int i = 0; i < n; ++i)
        if (!deliver(codes[i])) return;
    if (close_at_end_) queue_->close_input();
}

bool TerminalKeyReader::deliver(int code) {
    // A person's type-ahead beyond the queue may be dropped; a script's keys never are.
    if (terminal_) {
        queue_->push(code);
        return true;
    }
    return queue_->push_waiting(code, stopping_);
}

} // namespace platform
