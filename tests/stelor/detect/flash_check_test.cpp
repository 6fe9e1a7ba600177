// The flash decision, the too low start threshold and the flash recovery.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "detection_fixture.h"
#include "stelor/detect/flash_check.h"
#include "stelor/output/serial_ping.h"

namespace {

using namespace stelor::detect;
using detection_testing::MessageRecorder;
using detection_testing::SignalRecorder;

struct FlashBench {
    TrackTable table;
    int suspend_until = 0;
    ThresholdControl thresholds;
    FlashFrame frame;
    FlashSettings settings;
    MessageRecorder log, status;
    SignalRecorder signals;
    FlashBench() {
        thresholds.threshold = 2.0f;
        thresholds.candidate_threshold = 1.5f;
        frame.frame_counter = 100;
        frame.time_text = "23:05:17";
        frame.report.x = 12;
        frame.report.y = 34;
        frame.current_noise = 9.0f; // 4.5 T
        settings.flash_threshold = 5;
        settings.recovery_frames = 25;
    }
    FlashDecision run(int& regions) {
        return check_flash(regions, table, suspend_until, thresholds, frame, settings, log, &status,
                           signals);
    }
};

struct DecisionCase {
    int flash_threshold;
    int regions;
    int open_tracks;
    FlashDecision decision;
    int regions_after;
    bool picture_lit = false;
};

class Decision : public ::testing::TestWithParam<DecisionCase> {};

// At least FlashThreshold regions make a flash; fewer, or FlashThreshold 0, mean tracking; a frame
// without regions and tracks needs neither.
TEST_P(Decision, CountsRegionsAgainstFlashThreshold) {
    const DecisionCase p = GetParam();
    FlashBench b;
    b.settings.flash_threshold = p.flash_threshold;
    b.table.count = p.open_tracks;
    b.frame.picture_lit = p.picture_lit;
    int regions = p.regions;
    EXPECT_EQ(b.run(regions), p.decision);
    EXPECT_EQ(regions, p.regions_after);
    EXPECT_EQ(b.signals.flashes.size(), p.decision == FlashDecision::flash ? 1u : 0u);
    EXPECT_TRUE(b.log.texts.empty()) << "not the first frame: no threshold warning";
}

INSTANTIATE_TEST_SUITE_P(Cases, Decision,
                         ::testing::Values(DecisionCase{5, 5, 0, FlashDecision::flash, 0},
                                           DecisionCase{5, 4, 0, FlashDecision::tracking, 4},
                                           DecisionCase{5, 0, 2, FlashDecision::tracking, 0},
                                           DecisionCase{5, 0, 0, FlashDecision::idle, 0},
                                           DecisionCase{0, 60, 0, FlashDecision::tracking, 60},
                                           DecisionCase{2, 2, 1, FlashDecision::flash, 0},
                                           // A picture lit all over is a flash with any
                                           // region count, unless the test is off.
                                           DecisionCase{5, 1, 0, FlashDecision::flash, 0, true},
                                           DecisionCase{5, 0, 0, FlashDecision::flash, 0, true},
                                           DecisionCase{0, 1, 0, FlashDecision::tracking, 1,
                                                        true}));

// A flash pings "F\n", beeps, is reported, suspends recognition for FlashRecoveryFrameCount
// frames with both thresholds raised by 1.2 and loses the open meteor track.
TEST(Flash, RecoveryRaisesThresholdsAndDropsTracks) {
    FlashBench b;
    b.settings.ping_flash = true;
    b.settings.beep = true;
    b.table.count = 1;
    b.table.tracks[0].points = 7;
    b.table.tracks[0].save = 1; // its mark goes with it
    int regions = 8;
    EXPECT_EQ(b.run(regions), FlashDecision::flash);
    EXPECT_EQ(regions, 0);
    EXPECT_EQ(b.table.count, 0);
    EXPECT_EQ(b.suspend_until, 125);
    EXPECT_FLOAT_EQ(b.thresholds.threshold, 2.4f);
    EXPECT_FLOAT_EQ(b.thresholds.candidate_threshold, 1.8f);
    ASSERT_EQ(b.signals.pings.size(), 1u);
    EXPECT_EQ(b.signals.pings[0], "F\n");
    EXPECT_EQ(b.signals.beeps, 1);
    ASSERT_EQ(b.signals.flashes.size(), 1u);
    EXPECT_EQ(b.signals.flashes[0].x, 12);
    EXPECT_EQ(b.signals.flashes[0].y, 34);
    EXPECT_FLOAT_EQ(b.signals.flashes[0].ratio, 4.5f);
}

// Every frame with regions during the recovery extends it and raises the thresholds again, but
// is no new flash.
TEST(Flash, RegionsDuringRecoveryExtendIt) {
    FlashBench b;
    int regions = 6;
    b.run(regions);
    b.frame.frame_counter = 110;
    regions = 1;
    EXPECT_EQ(b.run(regions), FlashDecision::suspended);
    EXPECT_EQ(regions, 0);
    EXPECT_EQ(b.suspend_until, 135);
    EXPECT_NEAR(b.thresholds.threshold, 2.0f * 1.2f * 1.2f, 1e-5);
    EXPECT_EQ(b.signals.flashes.size(), 1u);
}

// FlashRecoveryFrameCount 0: the flash is reported and its regions dropped, but recognition goes
// on with the same thresholds.
// A lit picture without regions during the recovery neither extends it nor raises the thresholds
// again: only frames with regions or open tracks do.
TEST(Flash, LitPictureWithoutRegionsLeavesARecoveryAlone) {
    FlashBench b;
    b.frame.picture_lit = true;
    int regions = 0;
    EXPECT_EQ(b.run(regions), FlashDecision::flash);
    EXPECT_EQ(b.suspend_until, 125);
    EXPECT_FLOAT_EQ(b.thresholds.threshold, 2.4f);
    b.frame.frame_counter = 101;
    EXPECT_EQ(b.run(regions), FlashDecision::idle);
    EXPECT_EQ(b.suspend_until, 125);
    EXPECT_FLOAT_EQ(b.thresholds.threshold, 2.4f);
    regions = 1;
    EXPECT_EQ(b.run(regions), FlashDecision::suspended);
    EXPECT_EQ(b.suspend_until, 126);
    EXPECT_EQ(b.signals.flashes.size(), 1u);
}

TEST(Flash, NoRecoveryKeepsRecognitionAndThresholds) {
    FlashBench b;
    b.settings.recovery_frames = 0;
    int regions = 9;
    EXPECT_EQ(b.run(regions), FlashDecision::flash);
    EXPECT_EQ(regions, 0);
    EXPECT_EQ(b.suspend_until, 0);
    EXPECT_FLOAT_EQ(b.thresholds.threshold, 2.0f);
    EXPECT_FLOAT_EQ(b.thresholds.candidate_threshold, 1.5f);
    EXPECT_EQ(b.signals.flashes.size(), 1u);
}

// ConstantThreshold keeps T; the candidate threshold is raised all the same.
TEST(Flash, ConstantThresholdRaisesOnlyTheCandidateThreshold) {
    FlashBench b;
    b.settings.constant_threshold = true;
    int regions = 5;
    b.run(regions);
    EXPECT_FLOAT_EQ(b.thresholds.threshold, 2.0f);
    EXPECT_FLOAT_EQ(b.thresholds.candidate_threshold, 1.8f);
}

// A suspension by the user is never extended or changed, but its regions are dropped.
TEST(Flash, UserSuspensionStaysUnchanged) {
    FlashBench b;
    b.suspend_until = 99999999;
    int regions = 3;
    EXPECT_EQ(b.run(regions), FlashDecision::suspended);
    EXPECT_EQ(regions, 0);
    EXPECT_EQ(b.suspend_until, 99999999);
    EXPECT_FLOAT_EQ(b.thresholds.threshold, 2.0f);
    EXPECT_TRUE(b.signals.flashes.empty());
}

struct StartCase {
    float threshold;
    int flash_threshold;
    int regions;
    bool first;
    bool warned;
    float after;
};

class StartThreshold : public ::testing::TestWithParam<StartCase> {};

// More than FlashThreshold regions in the first frame of recognition: T is tripled, at least 2.0,
// with the warning and the new value in the log and the message area.
TEST_P(StartThreshold, TooLowStartThresholdIsRaised) {
    const StartCase p = GetParam();
    FlashBench b;
    b.thresholds.threshold = p.threshold;
    b.settings.flash_threshold = p.flash_threshold;
    b.settings.recovery_frames = 0;
    b.frame.first_of_recognition = p.first;
    int regions = p.regions;
    b.run(regions);
    EXPECT_FLOAT_EQ(b.thresholds.threshold, p.after);
    if (!p.warned) {
        EXPECT_TRUE(b.log.texts.empty());
        return;
    }
    char set_text[64];
    std::snprintf(set_text, sizeof set_text, "23:05:17 Set recognition threshold to %.1f.",
                  static_cast<double>(p.after));
    ASSERT_EQ(b.log.texts.size(), 2u);
    EXPECT_EQ(b.log.texts[0], "23:05:17 WARNING: Too low start threshold!\n");
    EXPECT_EQ(b.log.texts[1], std::string(set_text) + "\n");
    if (regions == 0 && !b.signals.flashes.empty()) {
        EXPECT_FLOAT_EQ(b.signals.flashes[0].ratio, 9.0f / p.after) << "in units of the new T";
    }
    ASSERT_EQ(b.status.texts.size(), 2u);
    EXPECT_EQ(b.status.texts[0], "23:05:17 WARNING: Too low start threshold!");
    EXPECT_EQ(b.status.texts[1], set_text);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartThreshold,
                         ::testing::Values(StartCase{0.5f, 5, 6, true, true, 2.0f},
                                           StartCase{1.0f, 5, 6, true, true, 3.0f},
                                           StartCase{0.5f, 5, 5, true, false, 0.5f},
                                           StartCase{0.5f, 5, 6, false, false, 0.5f},
                                           StartCase{0.5f, 0, 50, true, false, 0.5f}));

TEST(FlashSettings, FromTheConfiguration) {
    stelor::config::Config c;
    FlashSettings s = flash_settings(c);
    EXPECT_EQ(s.flash_threshold, 0);
    EXPECT_EQ(s.recovery_frames, 0);
    c.FlashThreshold = 7;
    c.FlashRecoveryFrameCount = 50;
    c.SendSerialPing = 1;
    c.ping_mask = stelor::output::ping_flash;
    c.Beep = 1;
    s = flash_settings(c);
    EXPECT_EQ(s.flash_threshold, 7);
    EXPECT_EQ(s.recovery_frames, 50);
    EXPECT_TRUE(s.ping_flash);
    EXPECT_TRUE(s.beep);
}

} // namespace
