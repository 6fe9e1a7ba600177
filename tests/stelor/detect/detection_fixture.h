// Small helpers of the detection tests: a ratio image, candidates as the pixel pass records them,
// a recorder of the detection signals and of messages.
#pragma once

#include <string>
#include <vector>

#include "common/core/message_sink.h"
#include "stelor/detect/candidate.h"
#include "stelor/detect/detection_signals.h"

namespace detection_testing {

struct RatioImage {
    int width, height;
    std::vector<float> snr;
    RatioImage(int w, int h) : width(w), height(h), snr(static_cast<std::size_t>(w) * h, 0.0f) {}
    void set(int x, int y, float ratio) { snr[static_cast<std::size_t>(y) * width + x] = ratio; }
    float at(int x, int y) const { return snr[static_cast<std::size_t>(y) * width + x]; }
};

inline stelor::detect::Candidate candidate_at(int x, int y, int width, int moving = 1) {
    stelor::detect::Candidate c;
    c.pixel = y * width + x;
    c.x = static_cast<float>(x);
    c.y = static_cast<float>(y);
    c.moving = moving;
    return c;
}

// The candidates of a ratio image as the pixel pass records them: ratio > t, scan order, at most
// 100.
inline int record_candidates(const RatioImage& image, float t, stelor::detect::Candidate* out) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) > t && n < stelor::detect::max_candidates)
                out[n++] = candidate_at(x, y, image.width, 0);
    return n;
}

struct SignalRecorder final : stelor::detect::DetectionSignals {
    std::vector<std::string> pings;
    int beeps = 0;
    std::vector<stelor::detect::FlashReport> flashes;
    void ping(const char* text) override { pings.emplace_back(text); }
    void beep() override { ++beeps; }
    void flash(const stelor::detect::FlashReport& report) override { flashes.push_back(report); }
};

struct MessageRecorder final : core::MessageSink {
    std::vector<std::string> texts;
    void message(const char* text) override { texts.emplace_back(text); }
};

} // namespace detection_testing
