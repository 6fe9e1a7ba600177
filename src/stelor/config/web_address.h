// The address the built-in web page listens on: a numeric IPv4 or IPv6 address (no host names,
// so that no name look-up happens at start-up), loopback or not.
#pragma once

#include <cstddef>

namespace stelor::config {

enum class WebAddressKind {
    invalid,  // not a numeric address
    loopback, // 127.0.0.0/8 or ::1: only this machine reaches the page
    other,    // any other address, the wildcards 0.0.0.0 and :: included
};

// The kind of a WebAddress text.
WebAddressKind classify_web_address(const char* text);

// Shortest WebToken accepted, in characters.
inline constexpr std::size_t min_web_token_length = 16;

} // namespace stelor::config
