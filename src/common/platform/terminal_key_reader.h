// Reads keys from standard input (or any descriptor) on a thread of its own and puts their codes
// into the key queue. A terminal is put into raw mode for the reader's life; from a pipe or file
// the bytes are read as keys the same way, and at their end the queue's input is closed (a wait
// for a key then answers Enter at once). Keys from a pipe or file are never dropped: the reader
// waits while the queue is full.
#pragma once

#include <atomic>
#include <thread>

#include "common/platform/key_queue.h"

namespace platform {

class TerminalKeyReader {
  public:
    // Time after a lone ESC byte within which further bytes make it an escape sequence.
    static constexpr int escape_timeout_ms = 30;
    // How often a reader in a background job looks whether it has come to the foreground.
    static constexpr int background_check_ms = 200;

    TerminalKeyReader() = default;
    TerminalKeyReader(const TerminalKeyReader&) = delete;
    TerminalKeyReader& operator=(const TerminalKeyReader&) = delete;
    ~TerminalKeyReader() { stop(); }

    // Starts reading fd (not taken over) into queue (which must outlive the reader). A terminal
    // is set to raw mode first (terminal_mode.h). With close_at_end the queue's input is closed
    // when fd ends (pass false when another key source, such as a display window, stays). A
    // process started in a background job of its terminal is neither stopped nor given keys
    // from it (SIGTTIN is ignored unless the program handles it) until it is brought to the
    // foreground; the terminal then becomes raw. Returns false when the reader already runs or
    // its thread cannot be started.
    bool start(int fd, KeyQueue& queue, bool close_at_end = true);

    // Ends the thread and restores the terminal. Safe to call more than once.
    void stop();

    // True when fd is a terminal now in raw mode.
    bool raw() const { return raw_.load(); }

  private:
    void run();
    // Puts one code into the queue; false when the reader is stopping.
    bool deliver(int code);

    int fd_ = -1;
    KeyQueue* queue_ = nullptr;
    int wake_[2] = {-1, -1};
    bool terminal_ = false;
    bool close_at_end_ = true;
    std::atomic<bool> raw_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace platform
