// The self test's random numbers: xoshiro256** seeded by splitmix64, so that a night's synthetic
// meteors are the same on every run with the same seed.
#pragma once

#include <cmath>
#include <cstdint>

namespace stelor::selftest {

struct SelfTestRandom {
    std::uint64_t s[4] = {1, 2, 3, 4};
};

// Seeds the generator from one number (splitmix64 of the seed, four times).
inline void seed_random(SelfTestRandom& g, std::uint64_t seed) {
    for (std::uint64_t& word : g.s) {
        std::uint64_t z = (seed += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        word = z ^ (z >> 31);
    }
}

// The next 64 random bits (xoshiro256**).
inline std::uint64_t next_bits(SelfTestRandom& g) {
    auto rotl = [](std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); };
    const std::uint64_t result = rotl(g.s[1] * 5, 7) * 9;
    const std::uint64_t t = g.s[1] << 17;
    g.s[2] ^= g.s[0];
    g.s[3] ^= g.s[1];
    g.s[1] ^= g.s[2];
    g.s[0] ^= g.s[3];
    g.s[2] ^= t;
    g.s[3] = rotl(g.s[3], 45);
    return result;
}

// Uniform in [0, 1).
inline double uniform(SelfTestRandom& g) {
    return static_cast<double>(next_bits(g) >> 11) * (1.0 / 9007199254740992.0);
}

// Uniform in [lo, hi).
inline double uniform(SelfTestRandom& g, double lo, double hi) {
    return lo + (hi - lo) * uniform(g);
}

// Standard normal (Box-Muller, one value per call).
inline double gaussian(SelfTestRandom& g) {
    double u = uniform(g);
    if (u < 1e-300) u = 1e-300;
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * uniform(g));
}

} // namespace stelor::selftest
