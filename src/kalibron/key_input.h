// The tool's keys: from the terminal, from standard input when it is not a terminal (a key
// script), and from the display window, all through one queue. Keys of a script are never
// discarded as type-ahead, and the end of the script ends every wait (key_input_end).
#pragma once

#include <functional>

#include "common/platform/display.h"
#include "common/platform/key_queue.h"
#include "common/platform/terminal_key_reader.h"

namespace kalibron {

// What next() gives once the key input has ended (or a stop was requested).
inline constexpr int key_input_end = platform::KeyQueue::input_ended;

class KeyInput {
  public:
    // Starts reading standard input (once). Keys of the display window come once the display is
    // attached.
    void start();

    // The display whose window gives keys too (kept alive while waiting); may stay unset.
    void attach(platform::Display* display) { display_ = display; }

    // Called for Alt+S (the screenshot key); the key itself is not returned.
    void on_screenshot(std::function<void()> action) { screenshot_ = std::move(action); }

    // Waits for the next key. Returns key_input_end when the input has ended: standard input is
    // at its end without a window to type into, or the program was asked to stop.
    int next();

    // Drops the keys already waiting when they come from a person (terminal or window); keys of
    // a script are kept.
    void discard_waiting();

    // True once next() has reported the end of input.
    bool ended() const { return ended_; }

    void stop() { reader_.stop(); }

    platform::KeyQueue& queue() { return queue_; }

  private:
    platform::KeyQueue queue_;
    platform::TerminalKeyReader reader_;
    platform::Display* display_ = nullptr;
    std::function<void()> screenshot_;
    bool terminal_ = false;
    bool started_ = false;
    bool ended_ = false;
};

} // namespace kalibron
