// Deterministic pseudo-random numbers for the sky simulator: xoshiro256** seeded through
// splitmix64 (Blackman and Vigna, "Scrambled linear pseudorandom number generators", 2018).
#pragma once

#include <cmath>
#include <cstdint>

namespace skysim {

/// One step of splitmix64: advances `state` and returns the next 64-bit output.
inline uint64_t splitmix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

/// xoshiro256** generator; the same seed always gives the same sequence on every machine.
struct Prng {
    uint64_t s[4];

    explicit Prng(uint64_t seed) {
        uint64_t sm = seed;
        for (uint64_t& v : s) v = splitmix64(sm);
    }

    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    /// Next 64-bit output.
    uint64_t next() {
        const uint64_t result = rotl(s[1] * 5, 7) * 9;
        const uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }

    /// Uniform double in [0, 1) with 53 random bits.
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    /// Uniform integer in [0, n) for n > 0 (multiply-shift reduction).
    uint32_t below(uint32_t n) {
        return static_cast<uint32_t>(((next() >> 32) * static_cast<uint64_t>(n)) >> 32);
    }

    /// Standard normal deviate by the Box-Muller transform (Box and Muller, 1958).
    double gaussian() {
        double u1 = uniform();
        if (u1 < 1e-300) u1 = 1e-300;
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }
};

} // namespace skysim
