/*
 * Reads keys through KeyQueue::pop with an endless wait, so the end of input arrives as Enter and
 * also ends the screenshot loop.
 */
#include "common/platform/key_reader.h"

#include "common/platform/key_codes.h"

namespace platform {

bool key_waiting(const KeyQueue& queue) {
    return queue.has_key();
}

int read_key(KeyQueue& queue) {
    return queue.pop(-1);
}

int read_key_with_screenshot(KeyQueue& queue, const ScreenshotAction& screenshot) {
    const int code = queue.pop(-1);
    if (code != key_alt_s) return code;
    if (screenshot) screenshot();
    // The key is used up here, so a caller sees key_none even though nothing timed out.
    return key_none;
}

int wait_for_key_with_screenshot(KeyQueue& queue, const ScreenshotAction& screenshot) {
    for (;;) {
        const int code = queue.pop(-1);
        if (code != key_alt_s) return code;
        if (screenshot) screenshot();
    }
}

} // namespace platform
