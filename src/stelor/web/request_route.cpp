/*
 * Decides the answer to a request in a fixed order: method, body, path length, path form, known
 * path and last the token, with the first failed test giving the status. route_request looks the
 * path up in a table, then tries the numbered meteor form; only a resource and a number come out
 * of it. The limiter is the one state kept between requests. bearer_token runs earlier, while the
 * Request is being filled.
 */
#include "stelor/web/request_route.h"

#include <cstring>

namespace stelor::web {

namespace {

Route error(int status, const char* text) {
    Route r;
    r.status = status;
    r.text = text;
    return r;
}

// No empty, "." or ".." segment, no backslash, no control or non-ASCII byte.
bool plain_path(const char* path) {
    if (path[0] != '/') return false;
    const char* segment = path + 1;
    for (const char* p = path + 1;; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '/' || c == '\0') {
            const std::size_t n = static_cast<std::size_t>(p - segment);
            const bool dots =
                (n == 1 && segment[0] == '.') || (n == 2 && segment[0] == '.' && segment[1] == '.');
            // An empty last segment passes, so "/" is plain, while "/a//b" is refused at its
            // second slash.
            if (dots || (n == 0 && c == '/')) return false;
            if (c == '\0') return true;
            segment = p + 1;
        } else if (c < 0x20 || c >= 0x7F || c == '\\') {
            return false;
        }
    }
}

// "/meteor/<n>.png" with n of 1 to 6 digits, no leading zero.
bool meteor_path(const char* path, int& number) {
    static const char prefix[] = "/meteor/";
    if (std::strncmp(path, prefix, sizeof prefix - 1) != 0) return false;
    const char* p = path + sizeof prefix - 1;
    int n = 0, digits = 0;
    // Refusing a leading 0 also rules out meteor 0 and leaves one spelling for each number.
    if (*p == '0') return false;
    // Six digits keep n at or below 999999, far from int overflow. A seventh digit stays unread
    // and then fails the comparison with ".png".
    while (*p >= '0' && *p <= '9' && digits < 6) {
        n = n * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    if (digits == 0 || std::strcmp(p, ".png") != 0) return false;
    number = n;
    return true;
}

struct Fixed {
    const char* path;
    Resource resource;
    bool needs_token;
};

const Fixed fixed_paths[] = {
    {"/", Resource::page, false},
    {"/index.html", Resource::page, false},
    {"/page.js", Resource::script, false},
    {"/state.json", Resource::state, true},
    {"/screen.png", Resource::screen, true},
    {"/graph/threshold.png", Resource::threshold_graph, true},
    {"/graph/magnitude.png", Resource::magnitude_graph, true},
};
constexpr int fixed_path_count = sizeof fixed_paths / sizeof fixed_paths[0];

} // namespace

// *token points into the header, with no copy and no NUL at its end, so it needs *size and lasts
// only as long as the header: "Bearer  abc " gives 3 bytes at "abc". On false both outputs are
// left untouched.
bool bearer_token(const char* header, const char** token, std::size_t* size) {
    if (header == nullptr || std::strncmp(header, "Bearer ", 7) != 0) return false;
    const char* t = header + 7;
    while (*t == ' ') ++t;
    std::size_t n = std::strlen(t);
    while (n > 0 && t[n - 1] == ' ') --n;
    if (n == 0) return false;
    *token = t;
    *size = n;
    return true;
}

Route route_request(const Request& request, const AccessPolicy& policy,
                    WrongTokenLimiter& limiter) {
    const bool head = std::strcmp(request.method, "HEAD") == 0;
    if (!head && std::strcmp(request.method, "GET") != 0)
        return error(405, "Only GET and HEAD are served.\n");
    if (request.has_body) return error(413, "A request of this page has no body.\n");
    if (std::strlen(request.path) > max_path_size) return error(414, "Path too long.\n");
    if (!plain_path(request.path)) return error(400, "Bad path.\n");

    Route route;
    route.head_only = head;
    // Stays true for the meteor paths, which are not in the table.
    bool needs_token = true;
    bool found = false;
    for (int i = 0; i < fixed_path_count && !found; ++i) {
        if (std::strcmp(request.path, fixed_paths[i].path) == 0) {
            route.resource = fixed_paths[i].resource;
            needs_token = fixed_paths[i].needs_token;
            found = true;
        }
    }
    if (!found && meteor_path(request.path, route.meteor_number)) {
        route.resource = Resource::meteor_image;
        found = true;
    }
    if (!found) return error(404, "Not found.\n");

    if (needs_token && policy.token[0] != '\0') {
        // A missing token costs the client no try.
        if (request.token == nullptr) return error(401, "The page's token is needed.\n");
        // Asked before the comparison: while the tries are used up even the right token gets 429,
        // so the answer tells nothing about it.
        if (!limiter.may_try(request.client, request.now_ms))
            return error(429, "Too many wrong tokens; try again later.\n");
        if (!tokens_match(request.token, request.token_size, policy.token)) {
            limiter.wrong(request.client, request.now_ms);
            return error(401, "Wrong token.\n");
        }
    }
    return route;
}

} // namespace stelor::web
