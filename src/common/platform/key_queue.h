// One queue of key codes fed by every key source of the process (terminal reader, display
// window) and read by the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace platform {

class KeyQueue {
  public:
    static constexpr std::size_t capacity = 256;

    // Appends a key code; drops it when the queue is full. Safe from any thread.
    void push(int code);

    // Appends a key code, waiting while the queue is full, so that no key of a source whose every
    // key counts (piped input) is lost. Gives up, returning false, once `give_up` is true (a
    // stopping reader sets it and calls wake_writers()).
    bool push_waiting(int code, const std::atomic<bool>& give_up);

    // Wakes the writers waiting in push_waiting, so that they look at their give_up flag.
    void wake_writers();

    // Marks the end of all key input (standard input closed and no window): later waits return
    // at once with Enter, tests report no key.
    void close_input();

    // True when a key is waiting (non-blocking test).
    bool has_key() const;

    // Takes the oldest key, waiting up to timeout_ms (negative: forever). Returns key_none on
    // time-out; returns Enter at once when the queue is empty and input has ended.
    int pop(int timeout_ms = -1);

    bool input_closed() const;

    // What pop_or_end gives once input has ended and every key was taken.
    static constexpr int input_ended = -1;

    // As pop, but answers input_ended (never a made-up Enter) when the queue is empty and input
    // has ended, so that a caller can tell the last real Enter from the end of input.
    int pop_or_end(int timeout_ms);

  private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    int codes_[capacity] = {};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool closed_ = false;
};

} // namespace platform
