/*
 * Keeps key codes in a fixed ring buffer under one mutex, with one condition variable for readers
 * and another for writers waiting for room. Both push forms append behind the newest key and
 * signal ready_; pop_or_end takes from head_ and signals room_, and pop adds only the change from
 * end of input to Enter. Closing just sets a flag, so keys still queued are handed out before the
 * end is reported.
 */
#include "common/platform/key_queue.h"

#include <chrono>

#include "common/platform/key_codes.h"

namespace platform {

void KeyQueue::push(int code) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_ == capacity) return;
        // The free slot lies count_ places after the oldest key: head_ 254 and count_ 3 give 257 %
        // 256 = 1.
        codes_[(head_ + count_) % capacity] = code;
        ++count_;
    }
    ready_.notify_one();
}

bool KeyQueue::push_waiting(int code, const std::atomic<bool>& give_up) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Timed waits, so that a give-up set between the test and the wait is seen soon.
        while (count_ == capacity) {
            if (give_up.load()) return false;
            room_.wait_for(lock, std::chrono::milliseconds(50));
        }
        // Tested again because room may appear after the give-up was set; a stopping reader then
        // adds nothing more.
        if (give_up.load()) return false;
        codes_[(head_ + count_) % capacity] = code;
        ++count_;
    }
    ready_.notify_one();
    return true;
}

void KeyQueue::wake_writers() {
    room_.notify_all();
}

void KeyQueue::close_input() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

bool KeyQueue::has_key() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_ > 0;
}

bool KeyQueue::input_closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

int KeyQueue::pop(int timeout_ms) {
    const int code = pop_or_end(timeout_ms);
    return code == input_ended ? key_enter : code; // input has ended: nobody is there to answer
}

int KeyQueue::pop_or_end(int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return count_ > 0 || closed_; };
    if (timeout_ms < 0) {
        ready_.wait(lock, ready);
    } else if (!ready_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
        return key_none;
    }
    if (count_ == 0) return input_ended;
    int code = codes_[head_];
    head_ = (head_ + 1) % capacity;
    --count_;
    // Unlocked before the signal so that the woken writer need not block on the mutex at once.
    lock.unlock();
    room_.notify_one();
    return code;
}

} // namespace platform
