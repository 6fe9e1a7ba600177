#include "kalibron/key_input.h"

#include <chrono>
#include <thread>
#include <unistd.h>

#include "common/platform/key_codes.h"
#include "common/platform/stop_request.h"

namespace kalibron {

void KeyInput::start() {
    if (started_) return;
    started_ = true;
    terminal_ = isatty(STDIN_FILENO) != 0;
    // Without a window the end of standard input is the end of all keys; with one, the window
    // stays a key source (attach() comes later, so the window decides at each wait).
    reader_.start(STDIN_FILENO, queue_, true);
}

int KeyInput::next() {
    if (ended_) return key_input_end;
    for (;;) {
        if (platform::stop_requested()) {
            ended_ = true;
            return key_input_end;
        }
        const bool window = display_ != nullptr && display_->has_window();
        if (window) display_->refresh(); // takes the window's keys into the queue
        const int wait_ms = window ? platform::display_refresh_interval_ms : 100;
        const int code = queue_.pop_or_end(wait_ms);
        if (code == platform::KeyQueue::input_ended) {
            if (!window) {
                ended_ = true;
                return key_input_end;
            }
            // Standard input has ended, but a person may still type into the window.
            std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
            continue;
        }
        if (code == platform::key_none) continue;
        if (code == platform::key_alt_s) {
            if (screenshot_) screenshot_();
            continue;
        }
        return code;
    }
}

void KeyInput::discard_waiting() {
    // Keys of a script share the queue with the window's: then every key is kept.
    if (!terminal_) return;
    if (display_ != nullptr && display_->has_window()) display_->refresh();
    while (queue_.has_key()) {
        const int code = queue_.pop_or_end(0);
        if (code == platform::KeyQueue::input_ended) break;
    }
}

} // namespace kalibron
