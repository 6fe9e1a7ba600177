/*
 * Subtracts in place and stops at 0, because an unsigned byte would wrap: 5 - 7 would give 254.
 */
#include "stelor/detect/dark_subtraction.h"

namespace stelor::detect {

void subtract_dark_field(std::uint8_t* frame, const std::uint8_t* dark, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        frame[i] = frame[i] > dark[i] ? static_cast<std::uint8_t>(frame[i] - dark[i]) : 0;
}

} // namespace stelor::detect
