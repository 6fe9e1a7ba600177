// Images of one pixel pass with their own storage, and a noise generator for test frames.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "stelor/detect/noise_tables.h"
#include "stelor/detect/pixel_pass.h"

namespace pipeline_testing {

struct PassImages {
    int width, height;
    std::vector<std::uint8_t> work, background_bytes, mask, skipped, difference;
    std::vector<std::uint16_t> background; // 1/256 grey level
    std::vector<float> level;              // noise levels, grey levels
    std::vector<std::uint32_t> accumulator;
    std::vector<float> snr;

    PassImages(int w, int h)
        : width(w), height(h), work(w * h, 0), background_bytes(w * h, 0), mask(w * h, 255),
          skipped(h, 0), difference(w * h, 0), background(w * h, 0), level(w * h, 10.0f),
          accumulator(w * h, 0), snr(w * h, -1.0f) {}

    // Every background pixel at `grey` whole levels.
    void set_background(int grey) {
        std::fill(background.begin(), background.end(), static_cast<std::uint16_t>(256 * grey));
    }

    stelor::detect::PixelPassImages view(bool with_difference = true) {
        stelor::detect::PixelPassImages v;
        v.width = width;
        v.height = height;
        v.work = work.data();
        v.background = background.data();
        v.background_bytes = background_bytes.data();
        v.mask = mask.data();
        v.skipped_rows = skipped.data();
        v.noise_level = level.data();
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
