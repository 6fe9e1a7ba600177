// The recognition and candidate thresholds and the noise statistics that steer them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "stelor/detect/threshold_control.h"

namespace {

using namespace stelor::detect;

// With recognition at 2 in all rows, the new threshold is a third of twice the old one plus twice
// the largest noise, then raised to the floor if it falls below. Row three: (2 * 3 + 2 * 3) / 3 =
// 4.
TEST(ThresholdUpdate, FollowsTheMaximumNoiseAndStopsAtTheFloor) {
    struct Case {
        float start, recognition, floor, noise, expected;
    };
    const Case cases[] = {
        {1.0f, 2.0f, 1.5f, 0.9f, 1.5f},                 // (2 + 1.8) / 3 = 1.27, raised
        {1.0f, 2.0f, 1.0f, 0.9f, (2.0f + 1.8f) / 3.0f}, // above the floor
        {3.0f, 2.0f, 1.0f, 3.0f, (6.0f + 6.0f) / 3.0f},
    };
    for (const auto& k : cases) {
        ThresholdControl c;
        start_thresholds(c, k.start);
        c.noise.maximum = k.noise;
        // 287 is 288 - 1, the smallest count at which an update for a frame height of 288 goes
        // through.
        c.noise.noise_frames = 287;
        ThresholdSettings s{k.recognition, k.floor, false};
        ASSERT_TRUE(update_threshold(c, s, 288));
        EXPECT_FLOAT_EQ(c.threshold, k.expected);
        EXPECT_EQ(c.noise.maximum, 0.0f);
        EXPECT_EQ(c.noise.noise_frames, 0);
        EXPECT_FLOAT_EQ(c.candidate_threshold, 0.8f * k.start); // t is never taken from T
    }
}

// One frame short of the required count, the call returns false and leaves the threshold and the
// collected maximum as they were, so collecting can go on.
TEST(ThresholdUpdate, WaitsForHMinusOneNoiseFrames) {
    ThresholdControl c;
    start_thresholds(c, 1.0f);
    c.noise.noise_frames = 286;
    c.noise.maximum = 5.0f;
    EXPECT_FALSE(update_threshold(c, ThresholdSettings{2.0f, 1.0f, false}, 288));
    EXPECT_EQ(c.threshold, 1.0f);
    EXPECT_EQ(c.noise.maximum, 5.0f);
}

TEST(ThresholdUpdate, ConstantThresholdNeverChangesTButStillResets) {
    ThresholdControl c;
    start_thresholds(c, 1.25f);
    c.noise.noise_frames = 287;
    c.noise.maximum = 7.0f;
    // True means the noise period was closed, not that the threshold moved. The floor of 3.0 is
    // not applied either while the threshold is held constant.
    EXPECT_TRUE(update_threshold(c, ThresholdSettings{2.0f, 3.0f, true}, 288));
    EXPECT_EQ(c.threshold, 1.25f);
    EXPECT_EQ(c.noise.maximum, 0.0f);
    // The candidate threshold keeps adapting.
    for (int i = 0; i < 10; ++i) adapt_candidate_threshold(c, 0, false, false);
    EXPECT_FLOAT_EQ(c.candidate_threshold, 1.0f * 0.98f);
    // The flag holds back the recognition threshold only; the candidate threshold still takes the
    // factor 1.2.
    raise_for_flash_recovery(c, true);
    EXPECT_EQ(c.threshold, 1.25f);
    EXPECT_FLOAT_EQ(c.candidate_threshold, 0.98f * 1.2f);
}

TEST(CandidateThreshold, KeepsTenRejectedPixelsPerFrame) {
    struct Case {
        int rejected;
        float factor; // after ten frames
    };
    // The factors fit 1 + 0.002 * (rejected - 10): 50 rejected pixels give 1 + 0.08, none gives 1
    // - 0.02.
    const Case cases[] = {{10, 1.0f}, {0, 0.98f}, {50, 1.08f}, {500, 1.98f}};
    for (const auto& k : cases) {
        ThresholdControl c;
        start_thresholds(c, 2.0f);
        for (int i = 0; i < 9; ++i) adapt_candidate_threshold(c, k.rejected, false, false);
        EXPECT_FLOAT_EQ(c.candidate_threshold, 1.6f); // unchanged before the tenth frame
        adapt_candidate_threshold(c, k.rejected, false, false);
        EXPECT_NEAR(c.candidate_threshold, 1.6f * k.factor, 1e-5f) << k.rejected;
    }
}

// Nine counted frames, then one with each flag set. The next ordinary frame acts as the tenth, so
// flagged frames neither advance the count nor restart it.
TEST(CandidateThreshold, InitialisingAndSuspendedFramesDoNotCount) {
    ThresholdControl c;
    start_thresholds(c, 1.0f);
    for (int i = 0; i < 9; ++i) adapt_candidate_threshold(c, 0, false, false);
    adapt_candidate_threshold(c, 0, true, false);
    adapt_candidate_threshold(c, 0, false, true);
    EXPECT_FLOAT_EQ(c.candidate_threshold, 0.8f);
    adapt_candidate_threshold(c, 0, false, false);
    EXPECT_FLOAT_EQ(c.candidate_threshold, 0.8f * 0.98f);
}

TEST(OtherThresholdChanges, TooLowStartAndFlashRecovery) {
    ThresholdControl c;
    start_thresholds(c, 0.5f);
    // The start value is tripled, with 2.0 as the least result: 0.5 gives 1.5 and so 2.0, 1.0
    // gives 3.0.
    raise_too_low_start_threshold(c);
    EXPECT_EQ(c.threshold, 2.0f); // 1.5 is raised to 2.0
    start_thresholds(c, 1.0f);
    raise_too_low_start_threshold(c);
    EXPECT_EQ(c.threshold, 3.0f);
    raise_for_flash_recovery(c, false);
    EXPECT_FLOAT_EQ(c.threshold, 3.6f);
    // 0.8 * 1.2: raising the start threshold to 3.0 left the candidate threshold at 0.8, otherwise
    // this would be 2.88.
    EXPECT_FLOAT_EQ(c.candidate_threshold, 0.96f);
}

// The start's settling: the candidate threshold adapts every frame for start_settling_frames
// frames, the current noise of their later half sets T at their end (the largest of the frames
// without regions, else the median of those with noise regions all over), and the usual updates
// follow.
TEST(StartSettling, CandidateThresholdReachesTheNoiseWithinTheSettling) {
    struct Case {
        float start;
        int rejected; // each frame
        float factor; // per frame
    };
    // A start threshold far too low fills the candidate list (100, of which the most are
    // rejected) and t rises by 18 % a frame; far too high leaves none and t falls by 2 %.
    const Case cases[] = {{1.0f, 100, 1.18f}, {2.5f, 0, 0.98f}, {1.5f, 10, 1.0f}};
    for (const auto& k : cases) {
        ThresholdControl c;
        start_thresholds(c, k.start);
        start_settling(c);
        for (int i = 0; i < 3; ++i) adapt_candidate_threshold(c, k.rejected, false, false);
        EXPECT_NEAR(c.candidate_threshold, 0.8f * k.start * std::pow(k.factor, 3.0f), 1e-5f);
        EXPECT_EQ(c.settling_frames, start_settling_frames - 3);
        adapt_candidate_threshold(c, k.rejected, false, true); // a suspended frame waits
        EXPECT_EQ(c.settling_frames, start_settling_frames - 3);
    }
}

// The settling frames of a start at start_threshold, each made by frame(i, noise).
template <typename Frame> ThresholdControl settled(float start_threshold, Frame frame) {
    ThresholdControl c;
    start_thresholds(c, start_threshold);
    start_settling(c);
    for (int i = 0; i < start_settling_frames; ++i) {
        FrameNoise f;
        f.settling = true;
        f.moving = 3;
        frame(i, f);
        adapt_candidate_threshold(c, 10, false, false);
        update_noise_statistics(c, f, 1.2f, 1, 384, 288);
    }
    return c;
}

TEST(StartSettling, ItsNoiseSetsTheThresholdWhateverTheStartMadeOfIt) {
    struct Case {
        float start, settling_noise, recognition, floor, expected;
    };
    const Case cases[] = {
        {1.0f, 1.6f, 1.2f, 0.8f, 1.6f * 0.91f * 1.2f}, // the noise, not (2 * 1.0 + ...) / 3
        {9.0f, 1.6f, 1.2f, 0.8f, 1.6f * 0.91f * 1.2f}, // a start tripled by the too low test
        {1.0f, 0.5f, 1.2f, 0.8f, 0.8f},                // at least the floor
    };
    for (const auto& k : cases) {
        ThresholdControl c;
        start_thresholds(c, k.start);
        start_settling(c);
        const ThresholdSettings s{k.recognition, k.floor, false};
        FrameNoise f;
        f.settling = true;
        f.regions = 6; // noise regions of a start threshold below the noise count as noise
        f.moving = 3;
        for (int i = 0; i < start_settling_frames; ++i) {
            EXPECT_FALSE(update_threshold(c, s, 288));
            // A star of the first frames, not yet known as static, does not count, nor a meteor
            // in two frames of the later half: the median of the later half's noise does.
            const float spread = 0.9f + 0.01f * static_cast<float>(i % 3);
            f.moving_peak = i == 1 || i == 19 || i == 20 ? 9.0f : spread * k.settling_noise;
            f.static_count = i > 1 ? 9 : 0; // the star from then on: no cap by T / 1.2
            adapt_candidate_threshold(c, 10, false, false);
            update_noise_statistics(c, f, k.recognition, 1, 384, 288);
        }
        EXPECT_EQ(c.noise.noise_frames, 0);
        EXPECT_EQ(c.noise.maximum, 0.0f); // the settling frames are not the first period's
        ASSERT_TRUE(update_threshold(c, s, 288));
        EXPECT_FLOAT_EQ(c.threshold, k.expected) << k.start;
        EXPECT_FALSE(update_threshold(c, s, 288)); // then H - 1 noise frames as before
    }
    // With frames without regions in the later half, the largest of their noise: the meteor's
    // frames (with regions) do not count. A bright meteor through the whole settling (one region
    // in every frame): T stays.
    ThresholdControl d = settled(1.0f, [](int i, FrameNoise& f) {
        f.regions = i < 22 ? 1 : 0;
        f.moving_peak = i < 22 ? 6.0f : 1.2f + 0.1f * static_cast<float>(i - 22);
    });
    ASSERT_TRUE(update_threshold(d, ThresholdSettings{1.2f, 0.8f, false}, 288));
    EXPECT_FLOAT_EQ(d.threshold, 1.4f * 1.2f);
    ThresholdControl e = settled(2.5f, [](int, FrameNoise& f) {
        f.regions = 1;
        f.moving_peak = 15.0f;
    });
    ASSERT_TRUE(update_threshold(e, ThresholdSettings{1.2f, 0.8f, false}, 288));
    EXPECT_EQ(e.threshold, 2.5f);
    ThresholdControl constant;
    start_thresholds(constant, 2.0f);
    start_settling(constant);
    constant.settling_noise[0] = 5.0f;
    constant.settling_count = 1;
    constant.settled = true;
    EXPECT_TRUE(update_threshold(constant, ThresholdSettings{1.2f, 0.8f, true}, 288));
    EXPECT_EQ(constant.threshold, 2.0f);
}

TEST(HotKeys, ChangeOnlyRecognitionThresholdWithinItsLimits) {
    float rt = 2.0f;
    EXPECT_TRUE(threshold_hot_key('t', rt, 2.0f));
    EXPECT_FLOAT_EQ(rt, 2.0f / 1.05f);
    EXPECT_TRUE(threshold_hot_key('T', rt, 2.0f));
    // The first press undoes the step down, the second goes one step above the default.
    EXPECT_TRUE(threshold_hot_key('T', rt, 2.0f));
    EXPECT_FLOAT_EQ(rt, 2.0f * 1.05f);
    // 'O' puts back the default passed as third argument, hence the exact comparison.
    EXPECT_TRUE(threshold_hot_key('O', rt, 2.0f));
    EXPECT_EQ(rt, 2.0f);
    // Another step down would give about 0.099, under the limit of 0.1; from 9.6 a step up would
    // give 10.08, over 10.
    rt = 0.104f;
    threshold_hot_key('t', rt, 2.0f);
    EXPECT_EQ(rt, 0.104f); // below 0.105: no further step down
    rt = 9.6f;
    threshold_hot_key('T', rt, 2.0f);
    EXPECT_EQ(rt, 9.6f); // above 10 / 1.05: no further step up
    // The result tells whether the key was one of the threshold keys.
    EXPECT_FALSE(threshold_hot_key('x', rt, 2.0f));
}

class NoiseStatisticsTest : public ::testing::Test {
  protected:
    ThresholdControl c;
    void SetUp() override { start_thresholds(c, 2.0f); }
    // The 4 is the recognition threshold used for the cap, and the 1 makes the divisor of the
    // largest ratio 2 * 1 + 1 = 3.
    void frame(FrameNoise f) { update_noise_statistics(c, f, 4.0f, 1, 384, 288); }
};

TEST_F(NoiseStatisticsTest, CurrentNoiseFromMovingPeakOrLargestRatio) {
    FrameNoise f;
    f.largest_ratio = 3.0f;
    f.largest_pixel = 383 + 384 * 287; // bottom right corner
    frame(f);
    EXPECT_FLOAT_EQ(c.noise.current, 1.0f); // 3 / (2 * 1 + 1)
    EXPECT_FLOAT_EQ(c.noise.maximum, 1.0f);
    EXPECT_FLOAT_EQ(c.noise.maximum_x, 1.0f);
    EXPECT_FLOAT_EQ(c.noise.maximum_y, 1.0f);
    EXPECT_EQ(c.noise.noise_frames, 1);
    // Once something moves, the moving peak is taken undivided and the largest ratio, still 3, no
    // longer counts.
    f.moving = 2;
    f.moving_peak = 1.5f;
    f.moving_peak_pixel = 0;
    frame(f);
    EXPECT_FLOAT_EQ(c.noise.current, 1.5f);
    EXPECT_FLOAT_EQ(c.noise.maximum, 1.5f);
    // The saved maximum is the one from before this frame, which lets a later frame with regions
    // take the rise back.
    EXPECT_FLOAT_EQ(c.noise.saved_maximum, 1.0f);
    NoiseTexts texts;
    format_noise_texts(c.noise, 384, 288, texts);
    EXPECT_STREQ(texts.maximum, "   1.50");
    // Pixel 0 prints with y 1.00, although the bottom right corner was stored with y 1 above.
    EXPECT_STREQ(texts.maximum_at, "at (0.00,1.00)");
    EXPECT_STREQ(texts.current_at, "at (0.00,1.00)");
}

TEST_F(NoiseStatisticsTest, RegionsRevertTheMaximumAndStaticCandidatesCapTheNoise) {
    FrameNoise quiet;
    quiet.largest_ratio = 1.5f; // current 0.5
    for (int i = 0; i < meteor_margin_frames; ++i) frame(quiet);
    FrameNoise onset = quiet;
    onset.moving = 1;
    onset.moving_peak = 9.0f; // the meteor's first frame, not yet a region
    frame(onset);
    EXPECT_FLOAT_EQ(c.noise.maximum, 9.0f);
    FrameNoise meteor = onset;
    meteor.regions = 1;
    frame(meteor);
    EXPECT_FLOAT_EQ(c.noise.maximum, 0.5f); // back to the value before the onset frame
    EXPECT_EQ(c.noise.noise_frames, meteor_margin_frames + 1); // regions are not counted
    FrameNoise after = quiet;
    after.largest_ratio = 0.3f;
    frame(after);
    EXPECT_FLOAT_EQ(c.noise.current, 0.5f); // regions gone: the current noise is the maximum
    FrameNoise stars = quiet;
    stars.static_count = 3;
    stars.largest_ratio = 30.0f;
    frame(stars);
    EXPECT_FLOAT_EQ(c.noise.current, 0.5f); // capped at T / RecognitionThreshold = 2 / 4
}

// A meteor's light rises over several frames before its first region and fades over several
// after its last; those frames score just below T and do not feed the maximum noise, which
// follows the noise of the frames around them. The frames are counted as noise frames.
TEST_F(NoiseStatisticsTest, TheFramesAroundAMeteorsRegionsAreNotItsNoise) {
    FrameNoise quiet;
    quiet.moving = 5;
    quiet.moving_peak = 0.8f;
    for (int i = 0; i < meteor_margin_frames; ++i) frame(quiet);
    FrameNoise rising = quiet;
    for (float peak : {1.2f, 1.5f, 1.7f, 1.9f}) {
        rising.moving_peak = peak;
        frame(rising);
    }
    EXPECT_FLOAT_EQ(c.noise.maximum, 1.9f);
    FrameNoise meteor = quiet;
    meteor.regions = 1;
    frame(meteor);
    frame(meteor);
    EXPECT_FLOAT_EQ(c.noise.maximum, 0.8f); // as before the rise
    FrameNoise fading = quiet;
    fading.moving_peak = 1.8f;
    for (int i = 1; i < meteor_margin_frames; ++i) frame(fading);
    EXPECT_FLOAT_EQ(c.noise.maximum, 0.8f);
    EXPECT_EQ(c.noise.noise_frames, 2 * meteor_margin_frames + 3);
    FrameNoise later = quiet;
    later.moving_peak = 1.1f; // noise again: taken
    frame(later);
    EXPECT_FLOAT_EQ(c.noise.maximum, 1.1f);
}

// After a threshold update the maximum starts from 0: a meteor rising right after it goes back
// to 0, not to the maximum of the period before the update.
TEST_F(NoiseStatisticsTest, AMeteorAfterAThresholdUpdateRevertsToTheNewPeriod) {
    FrameNoise quiet;
    quiet.moving = 5;
    quiet.moving_peak = 0.9f;
    for (int i = 0; i < 287; ++i) frame(quiet);
    ASSERT_TRUE(update_threshold(c, ThresholdSettings{4.0f, 0.5f, false}, 288));
    EXPECT_EQ(c.noise.maximum, 0.0f);
    FrameNoise rising = quiet;
    rising.moving_peak = 1.9f;
    frame(rising);
    FrameNoise meteor = quiet;
    meteor.regions = 1;
    frame(meteor);
    EXPECT_EQ(c.noise.maximum, 0.0f);
}

// The frame count is what update_threshold waits for, so neither kind of frame brings the next
// update closer.
TEST_F(NoiseStatisticsTest, SuspendedAndInitialisingFrames) {
    FrameNoise f;
    f.largest_ratio = 6.0f;
    f.suspended = true;
    frame(f);
    EXPECT_EQ(c.noise.maximum, 0.0f);
    EXPECT_EQ(c.noise.noise_frames, 0);
    f.suspended = false;
    f.initialising = true;
    frame(f);
    EXPECT_FLOAT_EQ(c.noise.maximum, 2.0f); // taken, but the frame is not counted
    EXPECT_EQ(c.noise.noise_frames, 0);
}

// The padding is part of the result: eight spaces before the number and six after it, 18
// characters in all.
TEST(ThresholdText, Layout) {
    char text[32];
    format_threshold_text(1.5f, text, sizeof text);
    EXPECT_STREQ(text, "        1.50      ");
}

} // namespace
