// Dark-field subtraction of a grabbed frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stelor::detect {

// frame[i] = max(0, frame[i] - dark[i]) for count pixels (the full grab size).
void subtract_dark_field(std::uint8_t* frame, const std::uint8_t* dark, std::size_t count);

} // namespace stelor::detect
