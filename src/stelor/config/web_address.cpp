/*
 * Classifies an address by letting inet_pton parse it, first as IPv4, then as IPv6; host names
 * fail both.
 */
#include "stelor/config/web_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace stelor::config {

WebAddressKind classify_web_address(const char* text) {
    in_addr v4{};
    if (inet_pton(AF_INET, text, &v4) == 1) {
        // s_addr is in network byte order, so the first byte is the leading number on any machine.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&v4.s_addr);
        return bytes[0] == 127 ? WebAddressKind::loopback : WebAddressKind::other;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text, &v6) == 1) {
        return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0 ? WebAddressKind::loopback
                                                                   : WebAddressKind::other;
    }
    return WebAddressKind::invalid;
}

} // namespace stelor::config
