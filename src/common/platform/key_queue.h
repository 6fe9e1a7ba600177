// One queue of key codes fed by every key source of the process (terminal reader, display
// window) and read by the main thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace platform {

class KeyQueue {
  public:
    static constexpr std::size_t capacity = 256;

    // Appends a key code; drops it when the queue is full. Safe from any thread.
    void push(int code);

    // Marks the end of all key input (standard input closed and no window): later waits return
    // at once with Enter, tests report no key.
    void close_input();

    // True when a key is waiting (non-blocking test).
    bool has_key() const;

    // Takes the oldest key, waiting up to timeout_ms (negative: forever). Returns key_none on
    // time-out; returns Enter at once when the queue is empty and input has ended.
    int pop(int timeout_ms = -1);

    bool input_closed() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    int codes_[capacity] = {};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool closed_ = false;
};

} // namespace platform
