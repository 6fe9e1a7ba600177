// The web page's access token: compared in constant time, and wrong tokens rate-limited per
// client address (an IPv6 client per /64 network), so that guessing costs time whatever the
// answer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stelor::web {

// True when the `given_size` bytes at `given` are exactly the NUL-terminated `expected`. The time
// taken depends only on the lengths, never on where the texts differ.
bool tokens_match(const char* given, std::size_t given_size, const char* expected);

// A client address as 16 bytes (IPv4 mapped into IPv6's ::ffff:0:0/96).
struct ClientKey {
    std::uint8_t bytes[16] = {};
};

bool operator==(const ClientKey& a, const ClientKey& b);

// Wrong tokens allowed at once per client, and the milliseconds after which one more is allowed
// again (a token bucket). There is no common limit: the tries of some clients never hold up
// another, so the right token always gets in from an address that has tries left.
inline constexpr int client_wrong_token_burst = 5;
inline constexpr int client_wrong_token_refill_ms = 2000;

// The wrong-token buckets: a fixed table of recent clients; when it is full, the client whose
// last wrong token is oldest is forgotten. Times are any monotonic milliseconds.
class WrongTokenLimiter {
  public:
    static constexpr int client_capacity = 1024;

    // True when a token from `client` may be checked now (its bucket holds a try).
    bool may_try(const ClientKey& client, std::int64_t now_ms);

    // A wrong token from `client`: takes one try from its bucket.
    void wrong(const ClientKey& client, std::int64_t now_ms);

  private:
    struct Bucket {
        double tries = 0.0;
        std::int64_t at_ms = 0;
    };
    struct Client {
        ClientKey key;
        Bucket bucket;
        bool used = false;
    };
    static void refill(Bucket& b, int burst, int refill_ms, std::int64_t now_ms);
    Client* find(const ClientKey& client);
    Client* find_or_add(const ClientKey& client, std::int64_t now_ms);

    Client clients_[client_capacity];
};

} // namespace stelor::web
