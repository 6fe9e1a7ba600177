// The web page's answers on plain requests: methods, paths, path traversal, bodies, tokens and
// the wrong-token limits.
#include "stelor/web/request_route.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using stelor::web::AccessPolicy;
using stelor::web::ClientKey;
using stelor::web::Request;
using stelor::web::Resource;
using stelor::web::Route;
using stelor::web::WrongTokenLimiter;

const char* const good_token = "0123456789abcdefXYZ";

// Without a token the pointer is null and the size 0, while an empty token has size 0 but a
// pointer that is not null. The client and the time keep their defaults unless a test sets them.
Request request(const char* method, const char* path, const char* token = nullptr) {
    Request r;
    r.method = method;
    r.path = path;
    r.token = token;
    r.token_size = token != nullptr ? std::strlen(token) : 0;
    return r;
}

// The key is laid out like an IPv4 address mapped into IPv6: two 0xFF bytes, then the four address
// bytes from byte 12. Clients differ in the last byte alone, so last_byte must stay within 0 to
// 255, or the cast folds two clients into one.
ClientKey client(int last_byte) {
    ClientKey k;
    k.bytes[10] = k.bytes[11] = 0xFF;
    k.bytes[12] = 192;
    k.bytes[15] = static_cast<std::uint8_t>(last_byte);
    return k;
}

TEST(WebRoute, PathsMethodsAndBodies) {
    struct Case {
        const char* method;
        const char* path;
        int status;
        Resource resource;
        int meteor;
    };
    // A meteor number has one to six digits and no leading zero: 123456 is found, 1234567 and 01
    // are not. A path with dot segments is refused with 400 and not resolved, even where it would
    // lead to a known picture, as /meteor/../screen.png does. Methods are compared with their
    // case, so "get" gets 405.
    const Case cases[] = {
        {"GET", "/", 200, Resource::page, 0},
        {"GET", "/index.html", 200, Resource::page, 0},
        {"HEAD", "/", 200, Resource::page, 0},
        {"GET", "/page.js", 200, Resource::script, 0},
        {"GET", "/state.json", 200, Resource::state, 0},
        {"GET", "/screen.png", 200, Resource::screen, 0},
        {"GET", "/graph/threshold.png", 200, Resource::threshold_graph, 0},
        {"GET", "/graph/magnitude.png", 200, Resource::magnitude_graph, 0},
        {"GET", "/meteor/1.png", 200, Resource::meteor_image, 1},
        {"GET", "/meteor/123456.png", 200, Resource::meteor_image, 123456},
        // Unknown paths and near misses.
        {"GET", "/meteor/0.png", 404, Resource::none, 0},
        {"GET", "/meteor/01.png", 404, Resource::none, 0},
        {"GET", "/meteor/1234567.png", 404, Resource::none, 0},
        {"GET", "/meteor/-1.png", 404, Resource::none, 0},
        {"GET", "/meteor/1.png.bmp", 404, Resource::none, 0},
        {"GET", "/meteor/.png", 404, Resource::none, 0},
        {"GET", "/screen.png/", 404, Resource::none, 0},
        {"GET", "/stelor.cfg", 404, Resource::none, 0},
        {"GET", "/sim.night/20200812/me001.bmp", 404, Resource::none, 0},
        // Traversal and paths that are not plain.
        {"GET", "/../etc/passwd", 400, Resource::none, 0},
        {"GET", "/meteor/../screen.png", 400, Resource::none, 0},
        {"GET", "/./screen.png", 400, Resource::none, 0},
        {"GET", "/..", 400, Resource::none, 0},
        {"GET", "//screen.png", 400, Resource::none, 0},
        {"GET", "/graph\\threshold.png", 400, Resource::none, 0},
        {"GET", "/screen\x01.png", 400, Resource::none, 0},
        {"GET", "/\xC3\xA9.png", 400, Resource::none, 0},
        {"GET", "screen.png", 400, Resource::none, 0},
        {"GET", "", 400, Resource::none, 0},
        // Nothing is ever written.
        {"POST", "/", 405, Resource::none, 0},
        {"PUT", "/state.json", 405, Resource::none, 0},
        {"DELETE", "/meteor/1.png", 405, Resource::none, 0},
        {"OPTIONS", "/", 405, Resource::none, 0},
        {"get", "/", 405, Resource::none, 0},
    };
    for (const Case& c : cases) {
        // A new limiter for each case keeps the result free of the cases before it. The policy has
        // no token, so the data paths answer 200 without one and the path and method alone decide.
        WrongTokenLimiter limiter;
        const Route r = route_request(request(c.method, c.path), AccessPolicy{}, limiter);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(r.resource, c.resource) << c.method << " " << c.path;
        EXPECT_EQ(r.meteor_number, c.meteor) << c.path;
    }
    // HEAD gets the same status and resource as GET in the table above. This flag is what tells
    // the two apart.
    WrongTokenLimiter limiter;
    EXPECT_TRUE(route_request(request("HEAD", "/"), AccessPolicy{}, limiter).head_only);

    // The path and method are good here, so the body alone brings the 413.
    Request with_body = request("GET", "/state.json");
    with_body.has_body = true;
    EXPECT_EQ(route_request(with_body, AccessPolicy{}, limiter).status, 413);
    // With the slash the path is one character over max_path_size. It holds plain letters, so its
    // length is what gets it 414 instead of the 404 of an unknown path.
    const std::string long_path = "/" + std::string(stelor::web::max_path_size, 'a');
    EXPECT_EQ(route_request(request("GET", long_path.c_str()), AccessPolicy{}, limiter).status,
              414);
}

TEST(WebRoute, TheDataNeedsTheTokenThePageDoesNot) {
    const AccessPolicy policy{good_token};
    struct Case {
        const char* path;
        const char* token;
        int status;
    };
    // The page and its script open without a token, so that a browser can load them before it has
    // one to send. The wrong tokens differ from the right one in length, in the last character or
    // in the first, and each gets the same 401. An unknown path with the right token is still a
    // 404.
    const Case cases[] = {
        {"/", nullptr, 200},
        {"/page.js", nullptr, 200},
        {"/state.json", nullptr, 401},
        {"/screen.png", nullptr, 401},
        {"/meteor/3.png", nullptr, 401},
        {"/graph/magnitude.png", nullptr, 401},
        {"/state.json", good_token, 200},
        {"/screen.png", good_token, 200},
        {"/state.json", "0123456789abcdefXY", 401},   // one short
        {"/state.json", "0123456789abcdefXYZ0", 401}, // one long
        {"/state.json", "0123456789abcdefXYz", 401},  // last differs
        {"/state.json", "1123456789abcdefXYZ", 401},  // first differs
        {"/state.json", "", 401},
        {"/nothing", good_token, 404},
    };
    for (const Case& c : cases) {
        // These requests share the default client key. With one limiter for all, the wrong tokens
        // would add up and could turn a later 401 into a 429.
        WrongTokenLimiter limiter;
        EXPECT_EQ(route_request(request("GET", c.path, c.token), policy, limiter).status, c.status)
            << c.path << " " << (c.token != nullptr ? c.token : "(none)");
    }
}

TEST(WebRoute, WrongTokensAreRateLimited) {
    const AccessPolicy policy{good_token};
    WrongTokenLimiter limiter;
    // This guess is 19 characters long like the right token, so it fails on its content and not on
    // its length.
    Request wrong = request("GET", "/state.json", "guess-guess-guess-1");
    wrong.client = client(7);
    wrong.now_ms = 1000;
    // All tries fall at the same moment, 1000 ms, so none is refilled during the loop and the
    // burst is used up exactly.
    for (int i = 0; i < stelor::web::client_wrong_token_burst; ++i)
        EXPECT_EQ(route_request(wrong, policy, limiter).status, 401) << i;
    // The client's tries are used up: even the right token waits.
    EXPECT_EQ(route_request(wrong, policy, limiter).status, 429);
    Request right = request("GET", "/state.json", good_token);
    right.client = client(7);
    right.now_ms = 1000;
    // The limit has to be checked before the token. If the right token passed here, a client could
    // go on guessing at full speed and still see the hit.
    EXPECT_EQ(route_request(right, policy, limiter).status, 429);
    // The page itself and other clients are not held up.
    EXPECT_EQ(route_request(request("GET", "/"), policy, limiter).status, 200);
    right.client = client(8);
    EXPECT_EQ(route_request(right, policy, limiter).status, 200);
    // One try comes back after the refill time.
    right.client = client(7);
    // At exactly the refill time one try is back. The right token needs it to get in but does not
    // use it up: the wrong token after it, at the same time, still gets 401, and only the next one
    // 429.
    right.now_ms = 1000 + stelor::web::client_wrong_token_refill_ms;
    EXPECT_EQ(route_request(right, policy, limiter).status, 200);
    wrong.now_ms = right.now_ms;
    EXPECT_EQ(route_request(wrong, policy, limiter).status, 401);
    EXPECT_EQ(route_request(wrong, policy, limiter).status, 429);
}

TEST(WebRoute, TheRightTokenGetsInWhateverOtherClientsTry) {
    // Wrong tokens from many addresses, each within its own limit, hold up none of the others.
    const AccessPolicy policy{good_token};
    WrongTokenLimiter limiter;
    // Clients 2 to 199 take turns, so 198 of them use up their burst at the same moment. A limit
    // on the total of wrong tokens would show here as a 429.
    for (int round = 0; round < stelor::web::client_wrong_token_burst; ++round) {
        for (int i = 2; i < 200; ++i) {
            Request wrong = request("GET", "/state.json", "guess-guess-guess-2");
            wrong.client = client(i);
            wrong.now_ms = 5000;
            EXPECT_EQ(route_request(wrong, policy, limiter).status, 401) << i;
        }
    }
    Request right = request("GET", "/state.json", good_token);
    // Client 1 is left out of the loop above, so it has all its tries.
    right.client = client(1);
    right.now_ms = 5000;
    EXPECT_EQ(route_request(right, policy, limiter).status, 200);
    // Each guessing address is at its own limit.
    Request again = request("GET", "/state.json", good_token);
    // Client 2 was the first to guess, and 197 others came after it. Its count must not have been
    // lost to theirs.
    again.client = client(2);
    again.now_ms = 5000;
    EXPECT_EQ(route_request(again, policy, limiter).status, 429);
}

TEST(WebRoute, BearerTokenOfTheAuthorizationHeader) {
    struct Case {
        const char* header;
        bool found;
        const char* token;
    };
    // Blanks around the token are dropped, and a header with nothing but blanks after the scheme
    // has no token. The scheme is compared with its case, and a missing header may be passed as
    // null.
    const Case cases[] = {
        {"Bearer abc", true, "abc"},       {"Bearer   abc  ", true, "abc"}, {"Bearer ", false, ""},
        {"Basic YWJjOmRlZg==", false, ""}, {"bearer abc", false, ""},       {nullptr, false, ""},
    };
    for (const Case& c : cases) {
        const char* token = nullptr;
        std::size_t size = 0;
        EXPECT_EQ(stelor::web::bearer_token(c.header, &token, &size), c.found)
            << (c.header != nullptr ? c.header : "(none)");
        // The token is given as a pointer and a size. It must be read with that size, since blanks
        // may follow it in the header, as in the second case.
        if (c.found) {
            EXPECT_EQ(std::string(token, size), c.token);
        }
    }
}

TEST(WebToken, ComparedWholeWhateverTheLengths) {
    using stelor::web::tokens_match;
    EXPECT_TRUE(tokens_match(good_token, std::strlen(good_token), good_token));
    // The first five characters are right, but a matching beginning is not enough.
    EXPECT_FALSE(tokens_match(good_token, 5, good_token));
    EXPECT_FALSE(tokens_match("", 0, ""));
    // Equal bytes up to the expected length and a tail: not a match.
    const std::string longer = std::string(good_token) + "\xFF";
    EXPECT_FALSE(tokens_match(longer.data(), longer.size(), good_token));
    // The written \0 comes before the literal's own terminator, so sizeof less one is 20 bytes:
    // the 19 of the token and a zero. A comparison that stops at the first zero would take the two
    // as equal.
    const char with_nul[] = "0123456789abcdefXYZ\0";
    EXPECT_FALSE(tokens_match(with_nul, sizeof with_nul - 1, good_token));
}

} // namespace
