// Whole frames through the detection step: fixed stars, noise and a moving blob give exactly one
// track with the blob's points; a frame full of regions is a flash.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "detection_fixture.h"
#include "stelor/detect/detection_step.h"

namespace {

using namespace stelor::detect;
using detection_testing::MessageRecorder;
using detection_testing::RatioImage;
using detection_testing::record_candidates;
using detection_testing::SignalRecorder;

constexpr int W = 384, H = 288;
constexpr float T = 2.0f;

void add_spot(RatioImage& image, float cx, float cy, float peak, float sigma) {
    for (int y = static_cast<int>(cy) - 4; y <= static_cast<int>(cy) + 4; ++y)
        for (int x = static_cast<int>(cx) - 4; x <= static_cast<int>(cx) + 4; ++x) {
            if (x < 0 || x >= W || y < 0 || y >= H) continue;
            const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            const float v = peak * std::exp(-d2 / (2.0f * sigma * sigma));
            if (v > image.at(x, y)) image.set(x, y, v);
        }
}

struct Night {
    DetectionState state;
    DetectionSettings settings;
    ThresholdControl thresholds;
    int suspend_until = 0;
    MessageRecorder log;
    SignalRecorder signals;
    float intervals[10];
    Candidate candidates[max_candidates];
    int frame = 0;
    std::uint32_t noise_state = 12345u;

    Night() {
        stelor::config::Config c;
        c.MeteorElongation = 1;
        c.MinimumMeteorVelocity = 1.0f;
        c.MaximumMeteorVelocity = 40.0f;
        c.FrameSize = 30;
        c.FrameBufferCount = 50;
        c.MinimumFrameCount = 3;
        c.FlashThreshold = 5;
        c.FlashRecoveryFrameCount = 25;
        c.VideoSignalType = stelor::config::signal_pal;
        settings = detection_settings(c, H);
        start_detection(state, W, H, 5.0f);
        start_thresholds(thresholds, T);
        for (float& i : intervals) i = 0.04f;
    }

    int noise(int range) {
        noise_state = noise_state * 1664525u + 1013904223u;
        return static_cast<int>((noise_state >> 8) % static_cast<std::uint32_t>(range));
    }

    // A frame of the night: three stars, a few noise pixels, and what the test adds.
    RatioImage sky() {
        RatioImage image(W, H);
        add_spot(image, 50.0f, 40.0f, 5.0f * T, 0.8f);
        add_spot(image, 300.0f, 60.0f, 4.0f * T, 0.8f);
        add_spot(image, 200.0f, 250.0f, 6.0f * T, 0.8f);
        for (int k = 0; k < 6; ++k) image.set(10 + noise(W - 20), 120 + noise(100), 1.2f * T);
        return image;
    }

    DetectionOutcome run(const RatioImage& image) {
        ++frame;
        DetectionFrame f;
        f.candidate_count = record_candidates(image, 0.8f * T, candidates);
        f.candidates = candidates;
        f.snr = image.snr.data();
        f.width = W;
        f.height = H;
        f.frame_counter = frame;
        f.seconds = 20.0f + 0.04f * static_cast<float>(frame);
        f.time_text = "01:02:20";
        f.intervals_s = intervals;
        f.interval_count = 10;
        f.frame_rate = 25;
        return detect_frame(state, f, settings, thresholds, suspend_until, nullptr, log, nullptr,
                            signals);
    }
};

TEST(DetectionStep, MovingBlobAmongStarsGivesExactlyOneTrack) {
    Night night;
    for (int k = 0; k < 4; ++k) night.run(night.sky()); // the stars settle into the static list
    EXPECT_EQ(night.state.tracks.count, 0) << "the first frame's star tracks have finished";

    std::vector<float> xs, ys;
    for (int k = 0; k < 8; ++k) {
        RatioImage image = night.sky();
        const float x = 100.3f + 3.0f * k, y = 100.6f + 2.0f * k;
        add_spot(image, x, y, 4.0f * T, 0.8f);
        xs.push_back(x);
        ys.push_back(y);
        DetectionOutcome out = night.run(image);
        EXPECT_EQ(out.regions.regions, 1) << "frame " << k;
        EXPECT_EQ(out.split.static_count, 27) << "nine pixels of each star";
        EXPECT_EQ(out.decision, FlashDecision::tracking);
    }
    ASSERT_EQ(night.state.tracks.count, 1);
    const MeteorTrack& m = night.state.tracks.tracks[0];
    ASSERT_EQ(m.points, 8);
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(m.x[k], xs[k], 0.15) << k;
        EXPECT_NEAR(m.y[k], ys[k], 0.15) << k;
        EXPECT_EQ(m.frame[k], 5 + k);
    }
    EXPECT_GE(m.members, 5);

    // Three frames after the last point the track is due and leaves the table.
    for (int k = 0; k < 3; ++k) night.run(night.sky());
    EXPECT_EQ(night.state.tracks.count, 0);
}

// The frames of the start's settling: eight blobs (a flash later) neither flash nor track, and
// the thresholds do not rise; the frame after the settling is an ordinary one, whose moving spot
// opens a track.
TEST(DetectionStep, SettlingFramesNeitherFlashNorTrack) {
    Night night;
    start_settling(night.thresholds);
    for (int k = 0; k < start_settling_frames; ++k) {
        RatioImage image = night.sky();
        for (int b = 0; b < 8; ++b) add_spot(image, 30.0f + 40.0f * b, 180.0f, 4.0f * T, 0.8f);
        const DetectionOutcome out = night.run(image);
        EXPECT_TRUE(out.settling) << k;
        EXPECT_EQ(out.regions.regions, 0) << k;
        EXPECT_EQ(out.decision, FlashDecision::idle) << k;
        EXPECT_TRUE(frame_detections(out, false).suspended) << "no undo, no noise frame";
    }
    EXPECT_EQ(night.state.tracks.count, 0);
    EXPECT_EQ(night.suspend_until, 0);
    EXPECT_EQ(night.thresholds.threshold, T);
    EXPECT_TRUE(night.signals.flashes.empty());
    RatioImage image = night.sky();
    add_spot(image, 100.0f, 100.0f, 4.0f * T, 0.8f);
    const DetectionOutcome out = night.run(image);
    EXPECT_FALSE(out.settling);
    EXPECT_EQ(out.decision, FlashDecision::tracking);
    int at_spot = 0;
    for (int k = 0; k < night.state.tracks.count; ++k) {
        const MeteorTrack& m = night.state.tracks.tracks[k];
        if (std::hypot(m.x[0] - 100.0f, m.y[0] - 100.0f) < 1.0f) ++at_spot;
    }
    EXPECT_EQ(at_spot, 1);
}

// A meteor crossing the middle of the settling: it is followed from the first frame of the
// settling's later half (the stars are static by then), without a flash or a threshold change,
// and its track goes on after the settling.
TEST(DetectionStep, AMeteorInTheSettlingsLaterHalfIsFollowed) {
    Night night;
    start_settling(night.thresholds);
    const int later_half = start_settling_frames - start_settling_frames / 2; // its first frame
    const int first = later_half - 4, last = start_settling_frames + 2;
    for (int k = 0; k < last; ++k) {
        RatioImage image = night.sky();
        if (k >= first)
            add_spot(image, 100.3f + 3.0f * (k - first), 100.6f + 2.0f * k, 4.0f * T, 0.8f);
        const DetectionOutcome out = night.run(image);
        EXPECT_EQ(out.settling, k < start_settling_frames) << k;
        EXPECT_EQ(out.regions.regions, k >= start_settling_frames ? 1 : 0) << k;
    }
    EXPECT_EQ(night.thresholds.threshold, T);
    EXPECT_TRUE(night.signals.flashes.empty());
    ASSERT_EQ(night.state.tracks.count, 1);
    const MeteorTrack& m = night.state.tracks.tracks[0];
    EXPECT_EQ(m.frame[0], later_half + 1) << "frame counters count from 1";
    EXPECT_EQ(m.points, last - later_half);
}

// Eight bright blobs at once: a flash. The open track is lost, both thresholds rise by 1.2 and
// recognition is suspended for FlashRecoveryFrameCount frames.
TEST(DetectionStep, FlashFrameStartsTheRecovery) {
    Night night;
    for (int k = 0; k < 4; ++k) night.run(night.sky());
    for (int k = 0; k < 3; ++k) {
        RatioImage image = night.sky();
        add_spot(image, 100.0f + 3.0f * k, 100.0f, 4.0f * T, 0.8f);
        night.run(image);
    }
    ASSERT_EQ(night.state.tracks.count, 1);
    const float t_before = night.thresholds.candidate_threshold;

    RatioImage flash = night.sky();
    for (int k = 0; k < 8; ++k) add_spot(flash, 40.0f + 40.0f * k, 180.0f, 6.0f * T, 1.0f);
    DetectionOutcome out = night.run(flash);
    EXPECT_EQ(out.decision, FlashDecision::flash);
    EXPECT_EQ(out.regions.regions, 0);
    EXPECT_EQ(night.state.tracks.count, 0);
    EXPECT_FLOAT_EQ(night.thresholds.threshold, 1.2f * T);
    EXPECT_FLOAT_EQ(night.thresholds.candidate_threshold, 1.2f * t_before);
    EXPECT_EQ(night.suspend_until, night.frame + 25);
    ASSERT_EQ(night.signals.flashes.size(), 1u);

    // During the recovery a frame with a region is dropped; an empty one is left alone.
    RatioImage blob = night.sky();
    add_spot(blob, 200.0f, 150.0f, 6.0f * T, 0.8f);
    out = night.run(blob);
    EXPECT_TRUE(out.suspended);
    EXPECT_EQ(out.decision, FlashDecision::suspended);
    EXPECT_EQ(night.state.tracks.count, 0);
}

// Lightning on clouds lights the whole picture above the candidate threshold: the candidates
// fill up from the top rows and join into one region, far below FlashThreshold. Such a frame is
// a flash all the same: reported, its track dropped, the recovery started.
TEST(DetectionStep, WholePictureLitIsAFlash) {
    Night night;
    for (int k = 0; k < 4; ++k) night.run(night.sky());
    RatioImage lit = night.sky();
    for (float& v : lit.snr) v = std::fmax(v, 1.6f * T);
    DetectionOutcome out = night.run(lit);
    EXPECT_EQ(out.decision, FlashDecision::flash);
    EXPECT_EQ(out.regions.regions, 0);
    EXPECT_EQ(night.state.tracks.count, 0);
    EXPECT_EQ(night.suspend_until, night.frame + 25);
    ASSERT_EQ(night.signals.flashes.size(), 1u);
    EXPECT_EQ(night.signals.flashes[0].pixel_count, max_candidates);
    EXPECT_FLOAT_EQ(night.thresholds.threshold, 1.2f * T);
}

// A lit quarter of the picture (a headlight from one side) is a flash; a bright object that
// fills the candidate list from a small part of the picture is tracked as before.
TEST(DetectionStep, FullCandidateListIsAFlashOnlyWhenSpreadOverAQuarter) {
    const struct {
        int x0, y0, x1, y1;
        FlashDecision decision;
    } cases[] = {
        {0, 0, 192, 144, FlashDecision::flash},        // a quarter
        {0, 0, 384, 72, FlashDecision::flash},         // the upper quarter
        {0, 0, 176, 144, FlashDecision::tracking},     // 11 of 24 columns of cells by 9 rows
        {150, 100, 175, 125, FlashDecision::tracking}, // a bright blob of 625 pixels
    };
    for (const auto& c : cases) {
        Night night;
        for (int k = 0; k < 4; ++k) night.run(night.sky());
        RatioImage image = night.sky();
        for (int y = c.y0; y < c.y1; ++y)
            for (int x = c.x0; x < c.x1; ++x) image.set(x, y, 1.6f * T);
        const DetectionOutcome out = night.run(image);
        EXPECT_EQ(out.decision, c.decision) << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1;
    }
}

// While the noise map is being learned nothing is detected.
TEST(DetectionStep, NothingWhileInitialising) {
    Night night;
    RatioImage image = night.sky();
    DetectionFrame f;
    f.candidate_count = record_candidates(image, 0.8f * T, night.candidates);
    f.candidates = night.candidates;
    f.snr = image.snr.data();
    f.width = W;
    f.height = H;
    f.initialising = true;
    DetectionOutcome out =
        detect_frame(night.state, f, night.settings, night.thresholds, night.suspend_until, nullptr,
                     night.log, nullptr, night.signals);
    EXPECT_EQ(out.split.moving, 0);
    EXPECT_EQ(out.decision, FlashDecision::idle);
    EXPECT_EQ(night.state.statics.previous_count, 0);
}

} // namespace
