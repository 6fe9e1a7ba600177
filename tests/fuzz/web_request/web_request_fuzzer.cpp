// Feeds arbitrary requests to the web page's request handling (method, path and token split at
// the first two NUL bytes) and arbitrary log text to the state text. An answer is one of the
// known statuses; a served path is plain (no "." or ".." segment, no "//", no backslash or byte
// outside printable ASCII); the state text is printable ASCII or UTF-8 with no raw control byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "stelor/web/page_state.h"
#include "stelor/web/request_route.h"
#include "stelor/web/state_json.h"

namespace {

bool known_status(int s) {
    for (int k : {200, 400, 401, 404, 405, 413, 414, 429})
        if (s == k) return true;
    return false;
}

bool plain(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    if (path.find("//") != std::string::npos || path.find("/./") != std::string::npos ||
        path.find("/../") != std::string::npos || path.find('\\') != std::string::npos)
        return false;
    const std::size_t n = path.size();
    if ((n >= 2 && path.compare(n - 2, 2, "/.") == 0) ||
        (n >= 3 && path.compare(n - 3, 3, "/..") == 0))
        return false;
    for (unsigned char c : path)
        if (c < 0x20 || c >= 0x7F) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t a = input.find('\0');
    const std::size_t b = a == std::string::npos ? a : input.find('\0', a + 1);
    const std::string method = a == std::string::npos ? "GET" : input.substr(0, a);
    const std::string path = a == std::string::npos ? input : input.substr(a + 1, b - a - 1);
    const std::string token = b == std::string::npos ? "" : input.substr(b + 1);

    stelor::web::WrongTokenLimiter limiter;
    for (const char* expected : {"", "0123456789abcdefgh"}) {
        stelor::web::Request r;
        r.method = method.c_str();
        r.path = path.c_str();
        r.token = b == std::string::npos ? nullptr : token.data();
        r.token_size = token.size();
        const stelor::web::AccessPolicy policy{expected};
        const stelor::web::Route route = stelor::web::route_request(r, policy, limiter);
        if (!known_status(route.status)) __builtin_trap();
        if (route.status == 200 &&
            (route.resource == stelor::web::Resource::none || !plain(std::string(path.c_str()))))
            __builtin_trap();
        if (route.status == 200 && expected[0] != '\0' &&
            route.resource != stelor::web::Resource::page &&
            route.resource != stelor::web::Resource::script && token != expected)
            __builtin_trap();
    }

    stelor::web::PageState state;
    if (!state.allocate(4, 4, 4, 2)) return 0;
    state.add_log_text(std::string(input.c_str()).c_str());
    state.add_log_text("\n");
    auto copy = std::make_unique<stelor::web::StateCopy>();
    state.copy_state(*copy);
    const std::string json = stelor::web::state_json(*copy);
    for (unsigned char c : json)
        if (c < 0x20) __builtin_trap();
    return 0;
}
