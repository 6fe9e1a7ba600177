// The key reader operations of both programs over the key queue: read a key, read one with
// screenshots allowed, and wait for a key with screenshots allowed. Taking the screenshot is the
// display's work; the caller passes it in.
#pragma once

#include <functional>

#include "common/platform/key_queue.h"

namespace platform {

// Saves a screenshot of the caller's screen (Alt+S).
using ScreenshotAction = std::function<void()>;

// True when a key is waiting (the non-blocking test; false once input has ended and the queue is
// empty).
bool key_waiting(const KeyQueue& queue);

// Reads one key code, waiting for it; Enter at once when input has ended.
int read_key(KeyQueue& queue);

// Reads one key as read_key; Alt+S (280) saves a screenshot and gives 0.
int read_key_with_screenshot(KeyQueue& queue, const ScreenshotAction& screenshot);

// Reads keys until one is not Alt+S, saving a screenshot for every Alt+S, and returns that key.
int wait_for_key_with_screenshot(KeyQueue& queue, const ScreenshotAction& screenshot);

} // namespace platform
