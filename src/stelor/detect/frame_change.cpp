/*
 * Counts the pixels that differ clearly between two grey images, ending early once enough are
 * found.
 */
#include "stelor/detect/frame_change.h"

namespace stelor::detect {

bool frame_changed(const std::uint8_t* frame, const std::uint8_t* previous, std::size_t count) {
    int changed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Widened to int so that d can be negative.
        int d = static_cast<int>(frame[i]) - static_cast<int>(previous[i]);
        if (d > 2 || d < -2) {
            if (++changed == 50) return true;
        }
    }
    return false;
}

} // namespace stelor::detect
