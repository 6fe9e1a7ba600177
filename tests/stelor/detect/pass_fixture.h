// Images of one pixel pass with their own storage, and a noise generator for test frames.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "stelor/detect/noise_tables.h"
#include "stelor/detect/pixel_pass.h"

namespace pipeline_testing {

struct PassImages {
    int width, height;
    std::vector<std::uint8_t> work, background, mask, skipped, flat, difference;
    std::vector<std::uint16_t> accumulator;
    std::vector<float> snr;

    PassImages(int w, int h)
        : width(w), height(h), work(w * h, 0), background(w * h, 0), mask(w * h, 255),
          skipped(h, 0), flat(w * h, 10), difference(w * h, 0), accumulator(w * h, 0),
          snr(w * h, -1.0f) {}

    stelor::detect::PixelPassImages view(bool with_difference = true) {
        stelor::detect::PixelPassImages v;
        v.width = width;
        v.height = height;
        v.work = work.data();
        v.background = background.data();
        v.mask = mask.data();
        v.skipped_rows = skipped.data();
        v.flat = flat.data();
        v.accumulator = accumulator.data();
        v.snr = snr.data();
        v.difference = with_difference ? difference.data() : nullptr;
        return v;
    }
};

// A small linear congruential generator: deterministic test frames.
struct Random {
    std::uint32_t state;
    explicit Random(std::uint32_t seed) : state(seed) {}
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    // Roughly normal noise: the sum of four uniform values, centred.
    int noise(int amplitude) {
        int s = 0;
        for (int k = 0; k < 4; ++k) s += below(2 * amplitude + 1) - amplitude;
        return s / 2;
    }
};

inline std::unique_ptr<stelor::detect::NoiseTables> make_tables() {
    auto t = std::make_unique<stelor::detect::NoiseTables>();
    stelor::detect::fill_tables(*t);
    return t;
}

} // namespace pipeline_testing
