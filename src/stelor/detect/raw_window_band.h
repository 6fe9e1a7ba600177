// The band of rows that the raw-image windows refresh in one frame, so that a full refresh takes
// DisplayRefreshRate frames.
#pragma once

#include <cstdint>

namespace stelor::detect {

// Rows [first, end) of a frame.
struct RowRange {
    int first = 0;
    int end = 0;
};

// For frame counter n (from 1) and refresh rate r: rows from floor(((n-1) mod r) / r * height)
// up to floor((((n-1) mod r) + 1) / r * height). With r <= 1 every frame refreshes all rows.
RowRange raw_window_band(int frame_counter, int refresh_rate, int height);

// True when a window showing the blinking catalog stars ("X") shows the plain working frame in
// frame n (n mod 20 < 10), false when it shows the frame OR-ed with the catalog overlay.
bool blink_shows_plain_frame(int frame_counter);

// out = frame OR overlay, byte by byte, for count bytes (the blinking catalog stars).
void overlay_catalog_stars(const std::uint8_t* frame, const std::uint8_t* overlay, int count,
                           std::uint8_t* out);

// out = frame AND mask, byte by byte, for count bytes: the start-up frame as shown, with the
// masked pixels black.
void apply_input_mask(const std::uint8_t* frame, const std::uint8_t* mask, int count,
                      std::uint8_t* out);

} // namespace stelor::detect
