// The benches' pseudo-random noise for synthetic frames.
#pragma once

#include <cstdint>

namespace bench_night {

/// Linear congruential noise, uniform in -amplitude .. amplitude grey levels; `state` is the seed.
struct Noise {
    std::uint32_t state = 987654321u;
    int next(int amplitude) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(2 * amplitude + 1)) -
               amplitude;
    }
};

} // namespace bench_night
