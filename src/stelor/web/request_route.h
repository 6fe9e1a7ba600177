// What the web page answers to one request, decided on plain data: the method, the path, the
// token and the client; no sockets. The page only shows: GET and HEAD of a fixed set of paths.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stelor/web/token_check.h"

namespace stelor::web {

// Longest path accepted, in bytes.
inline constexpr std::size_t max_path_size = 256;

enum class Resource {
    none,            // an error answer (status and text)
    page,            // "/" and "/index.html": the HTML page
    script,          // "/page.js": its script
    state,           // "/state.json": run state, log lines and meteors
    screen,          // "/screen.png": the operator's screen
    threshold_graph, // "/graph/threshold.png"
    magnitude_graph, // "/graph/magnitude.png"
    meteor_image,    // "/meteor/<n>.png": the sum image of meteor n
};

struct Request {
    const char* method = "GET";
    const char* path = "/";      // as the server decoded it, without the query
    const char* token = nullptr; // the bearer token of the Authorization header, null for none
    std::size_t token_size = 0;
    bool has_body = false; // a Content-Length above 0 or a Transfer-Encoding
    ClientKey client;
    std::int64_t now_ms = 0; // monotonic milliseconds, for the wrong-token limits
};

// Whom the data paths are for: nobody needs a token when `token` is empty.
struct AccessPolicy {
    const char* token = ""; // WebToken
};

struct Route {
    int status = 200;
    Resource resource = Resource::none;
    int meteor_number = 0;  // meteor_image
    const char* text = "";  // the text of an error answer
    bool head_only = false; // HEAD: the headers without the body
};

// The answer to `request`. The page and its script need no token (they hold no data); every
// other path needs the policy's token when there is one. Wrong tokens go through `limiter`.
// Errors: 400 for a path that is not plain (a "." or ".." segment, "//", a backslash, control
// bytes), 401 for a missing or wrong token, 404 for an unknown path, 405 for any method but GET
// and HEAD, 413 for a request with a body, 414 for a path over max_path_size, 429 while the
// client's (or everyone's) wrong tokens are used up.
Route route_request(const Request& request, const AccessPolicy& policy, WrongTokenLimiter& limiter);

// The bearer token in an Authorization header value ("Bearer <token>"); false when there is none.
bool bearer_token(const char* header, const char** token, std::size_t* size);

} // namespace stelor::web
