/*
 * Compares a token without stopping at the first difference, and keeps a bucket of tries for each
 * client that sent a wrong one. may_try asks whether a bucket holds a try and wrong takes one;
 * both first credit the time passed since the bucket was last touched. The limiter has no lock of
 * its own.
 */
#include "stelor/web/token_check.h"

#include <cstring>

namespace stelor::web {

bool tokens_match(const char* given, std::size_t given_size, const char* expected) {
    const std::size_t expected_size = std::strlen(expected);
    // Every byte of the given text is looked at, against the expected one or against itself
    // past its end, so the loop's length is that of the given text alone.
    unsigned difference = given_size == expected_size ? 0u : 1u;
    for (std::size_t i = 0; i < given_size; ++i) {
        // Past the expected end the byte is compared with its own complement, which always
        // differs.
        const unsigned char e = i < expected_size ? static_cast<unsigned char>(expected[i])
                                                  : static_cast<unsigned char>(given[i] ^ 0xFF);
        difference |= static_cast<unsigned>(static_cast<unsigned char>(given[i]) ^ e);
    }
    // An empty expected token matches nothing, not even an empty given one.
    return expected_size > 0 && difference == 0;
}

bool operator==(const ClientKey& a, const ClientKey& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

void WrongTokenLimiter::refill(Bucket& b, int burst, int refill_ms, std::int64_t now_ms) {
    if (now_ms > b.at_ms) {
        // Credit is fractional: 500 ms at 2000 ms per try adds 0.25.
        b.tries += static_cast<double>(now_ms - b.at_ms) / refill_ms;
        if (b.tries > burst) b.tries = burst;
    }
    b.at_ms = now_ms;
}

WrongTokenLimiter::Client* WrongTokenLimiter::find(const ClientKey& client) {
    for (Client& c : clients_) {
        if (c.used && c.key == client) return &c;
    }
    return nullptr;
}

WrongTokenLimiter::Client* WrongTokenLimiter::find_or_add(const ClientKey& client,
                                                          std::int64_t now_ms) {
    if (Client* c = find(client)) return c;
    // A free entry, else the one whose last wrong token is oldest.
    Client* chosen = &clients_[0];
    for (Client& c : clients_) {
        if (!c.used) {
            chosen = &c;
            break;
        }
        // may_try moves at_ms too, so the entry replaced is the one untouched longest.
        if (c.bucket.at_ms < chosen->bucket.at_ms) chosen = &c;
    }
    chosen->used = true;
    chosen->key = client;
    chosen->bucket = Bucket{static_cast<double>(client_wrong_token_burst), now_ms};
    return chosen;
}

bool WrongTokenLimiter::may_try(const ClientKey& client, std::int64_t now_ms) {
    Client* c = find(client);
    // An unknown client has its full burst and gets no entry here, so only wrong tokens fill the
    // table.
    if (c == nullptr) return true;
    refill(c->bucket, client_wrong_token_burst, client_wrong_token_refill_ms, now_ms);
    return c->bucket.tries >= 1.0;
}

void WrongTokenLimiter::wrong(const ClientKey& client, std::int64_t now_ms) {
    Client* c = find_or_add(client, now_ms);
    refill(c->bucket, client_wrong_token_burst, client_wrong_token_refill_ms, now_ms);
    c->bucket.tries -= 1.0;
}

} // namespace stelor::web
