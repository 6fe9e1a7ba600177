/*
 * Stateless helpers for display windows: one picks the rows to redraw from the frame counter,
 * another the blink phase, and two merge byte buffers.
 */
#include "stelor/detect/raw_window_band.h"

namespace stelor::detect {

RowRange raw_window_band(int frame_counter, int refresh_rate, int height) {
    if (refresh_rate <= 1) return {0, height};
    int k = (frame_counter - 1) % refresh_rate;
    // The remainder of a negative number is negative, so counter 0 at rate 3 gives -1, which
    // becomes 2.
    if (k < 0) k += refresh_rate;
    const long h = height;
    // Neighbouring bands share a rounded edge, so none overlap: height 100 at rate 3 gives 0-33,
    // 33-66, 66-100.
    return {static_cast<int>(k * h / refresh_rate), static_cast<int>((k + 1) * h / refresh_rate)};
}

bool blink_shows_plain_frame(int frame_counter) {
    return frame_counter % 20 < 10;
}

void overlay_catalog_stars(const std::uint8_t* frame, const std::uint8_t* overlay, int count,
                           std::uint8_t* out) {
    for (int i = 0; i < count; ++i) out[i] = frame[i] | overlay[i];
}

void apply_input_mask(const std::uint8_t* frame, const std::uint8_t* mask, int count,
                      std::uint8_t* out) {
    for (int i = 0; i < count; ++i) out[i] = frame[i] & mask[i];
}

} // namespace stelor::detect
