// The frame change test: tells a live picture from a still (frozen or missing) one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stelor::detect {

// True when at least 50 of the count pixels differ between frame and previous by more than 2 grey
// levels; the scan stops at the 50th such pixel.
bool frame_changed(const std::uint8_t* frame, const std::uint8_t* previous, std::size_t count);

} // namespace stelor::detect
