// Tracking: prediction, the search rings, mutual nearest neighbours, extension, the limits of
// the table and of a track, saving marks and the evaluation trigger.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "detection_fixture.h"
#include "stelor/detect/finished_tracks.h"
#include "stelor/detect/tracking.h"

namespace {

using namespace stelor::detect;
using detection_testing::SignalRecorder;

constexpr int W = 384, H = 288;

struct Point {
    float x, y;
};

// Drives track() frame by frame with regions given as points, 25 frames per second.
struct Tracker {
    TrackTable table;
    TrackingSettings settings;
    ScaleGrid scale;
    SignalRecorder signals;
    float intervals[10];
    int frame = 0;
    float seconds = 10.0f;
    Tracker() {
        allocate_scale_grid(scale, W, H);
        settings.minimum_velocity_px_s = pixel_velocity(1.0f, H, 30);  // 9.6 px/s
        settings.maximum_velocity_px_s = pixel_velocity(40.0f, H, 30); // 384 px/s
        settings.frame_buffer_count = 50;
        settings.minimum_frame_count = 3;
        for (float& i : intervals) i = 0.04f;
    }
    TrackingFrame next_frame(float step_s = 0.04f) {
        ++frame;
        if (frame > 1) seconds += step_s;
        TrackingFrame f;
        f.frame_counter = frame;
        f.seconds = seconds;
        f.time_text = "22:10:05";
        f.intervals_s = intervals;
        f.interval_count = 10;
        return f;
    }
    void step(const std::vector<Point>& points, float step_s = 0.04f) {
        std::vector<Candidate> regions(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            regions[i].x = points[i].x;
            regions[i].y = points[i].y;
            regions[i].score = 2.0f + static_cast<float>(i);
            regions[i].members = 1;
            regions[i].moving = 1;
            regions[i].direction = 45.0f;
        }
        TrackingFrame f = next_frame(step_s);
        track(regions.data(), static_cast<int>(regions.size()), table, f, settings, scale, nullptr,
              signals);
    }
};

// A point moving 3 pixels per frame forms one track; from the third frame on the prediction is
// the first point plus the elapsed time over the measured time times the measured motion.
TEST(Tracking, MovingPointFormsOneTrackWithTheRightPredictions) {
    Tracker t;
    for (int k = 0; k < 8; ++k) {
        t.step({{100.0f + 3.0f * k, 50.0f + 1.0f * k}});
        ASSERT_EQ(t.table.count, 1);
        const MeteorTrack& m = t.table.tracks[0];
        EXPECT_EQ(m.points, k + 1);
        if (k == 1) {
            EXPECT_FLOAT_EQ(m.predicted_x, 100.0f);
            EXPECT_NEAR(m.minimum_radius, 9.6f * 0.04f, 1e-5);
            EXPECT_NEAR(m.maximum_radius, 384.0f * 0.04f, 1e-4);
        }
        if (k >= 2) {
            EXPECT_NEAR(m.predicted_x, 100.0f + 3.0f * k, 1e-3);
            EXPECT_NEAR(m.predicted_y, 50.0f + 1.0f * k, 1e-3);
            EXPECT_FLOAT_EQ(m.minimum_radius, 0.0f);
            EXPECT_FLOAT_EQ(m.maximum_radius, 4.0f);
        }
    }
    const MeteorTrack& m = t.table.tracks[0];
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(m.frame[k], k + 1);
        EXPECT_FLOAT_EQ(m.x[k], 100.0f + 3.0f * k);
        EXPECT_NEAR(m.seconds[k], 10.0f + 0.04f * k, 1e-4);
    }
    EXPECT_EQ(m.finish_frame, 8 + 3);
    EXPECT_STREQ(m.first_time, "22:10:05");
    EXPECT_EQ(m.first_direction_deg, 45.0f);
}

// A speed above the fastest meteor is clamped: the prediction falls short accordingly.
TEST(Tracking, PredictionClampsTheSpeed) {
    MeteorTrack m;
    m.points = 2;
    m.x[0] = 0.0f;
    m.x[1] = 20.0f; // 500 px/s
    m.seconds[0] = 10.0f;
    m.seconds[1] = 10.04f;
    TrackingSettings s;
    s.minimum_velocity_px_s = 10.0f;
    s.maximum_velocity_px_s = 250.0f;
    ScaleGrid scale;
    allocate_scale_grid(scale, W, H);
    float intervals[1] = {0.04f};
    TrackingFrame f;
    f.seconds = 10.08f;
    f.intervals_s = intervals;
    f.interval_count = 1;
    predict_track(m, f, s, scale);
    // k = (0.04 / 0.04 + 1) * 250 / 500 = 1
    EXPECT_NEAR(m.predicted_x, 20.0f, 1e-3);
    EXPECT_NEAR(m.maximum_radius, 10.0f, 1e-4);
}

struct ClockCase {
    float t;
    bool ntsc;
    float predicted_x;
};

class PredictionClock : public ::testing::TestWithParam<ClockCase> {};

// A time before the latest point: across a minute change 60 is added; otherwise the frame counts
// as the latest point's time (PAL) or one NTSC frame after it.
TEST_P(PredictionClock, HandlesTimesBeforeTheLatestPoint) {
    const ClockCase p = GetParam();
    MeteorTrack m;
    m.points = 2;
    m.x[0] = 0.0f;
    m.x[1] = 4.0f;
    m.seconds[0] = 59.92f;
    m.seconds[1] = 59.96f; // 100 px/s
    TrackingSettings s;
    s.minimum_velocity_px_s = 1.0f;
    s.maximum_velocity_px_s = 1000.0f;
    s.ntsc = p.ntsc;
    ScaleGrid scale;
    allocate_scale_grid(scale, W, H);
    TrackingFrame f;
    f.seconds = p.t;
    predict_track(m, f, s, scale);
    EXPECT_NEAR(m.predicted_x, p.predicted_x, 2e-3);
}

INSTANTIATE_TEST_SUITE_P(Cases, PredictionClock,
                         ::testing::Values(ClockCase{0.0f, false, 8.0f},
                                           ClockCase{59.95f, false, 4.0f},
                                           ClockCase{59.95f, true, 4.0f + 100.0f * 0.0333667f},
                                           ClockCase{60.0f, false, 8.0f}));

// Two meteors whose predictions lie 2 pixels apart: the first track's nearest region belongs to
// the second meteor, but that region is nearer still to the second track. Mutual nearest
// neighbours give each meteor its own region.
TEST(Tracking, CrossingMeteorsKeepTheirOwnTracks) {
    Tracker t;
    t.step({{100.0f, 100.0f}, {114.0f, 112.0f}});
    t.step({{104.0f, 100.0f}, {114.0f, 108.0f}});
    t.step({{108.0f, 100.0f}, {114.0f, 104.0f}});
    ASSERT_EQ(t.table.count, 2);
    ASSERT_EQ(t.table.tracks[0].points, 3);
    // Predictions now: A (112, 100), B (114, 100).
    t.step({{113.2f, 100.0f}, {112.0f, 101.5f}});
    ASSERT_EQ(t.table.count, 2);
    const MeteorTrack& a = t.table.tracks[0];
    const MeteorTrack& b = t.table.tracks[1];
    EXPECT_NEAR(a.predicted_x, 112.0f, 1e-3);
    EXPECT_NEAR(b.predicted_x, 114.0f, 1e-3);
    ASSERT_EQ(a.points, 4);
    ASSERT_EQ(b.points, 4);
    EXPECT_FLOAT_EQ(a.x[3], 112.0f);
    EXPECT_FLOAT_EQ(a.y[3], 101.5f);
    EXPECT_FLOAT_EQ(b.x[3], 113.2f);
    // And on past the crossing.
    t.step({{116.0f, 100.0f}, {114.0f, 96.0f}});
    EXPECT_FLOAT_EQ(a.x[4], 116.0f);
    EXPECT_FLOAT_EQ(b.y[4], 96.0f);
    EXPECT_EQ(t.table.count, 2);
}

struct RingCase {
    float step_px;
    int tracks;
    int first_points;
};

class OnePointRing : public ::testing::TestWithParam<RingCase> {};

// A one-point track only takes a region between the slowest and the fastest meteor step; a
// region inside the minimum ring opens a second track instead.
TEST_P(OnePointRing, TakesOnlyRegionsInsideTheRing) {
    const RingCase p = GetParam();
    Tracker t;
    t.settings.minimum_velocity_px_s = pixel_velocity(5.0f, H, 30); // 48 px/s: 1.92 px
    t.step({{50.0f, 50.0f}});
    t.step({{50.0f + p.step_px, 50.0f}});
    EXPECT_EQ(t.table.count, p.tracks);
    EXPECT_EQ(t.table.tracks[0].points, p.first_points);
}

INSTANTIATE_TEST_SUITE_P(Steps, OnePointRing,
                         ::testing::Values(RingCase{1.0f, 2, 1}, RingCase{1.9f, 2, 1},
                                           RingCase{2.0f, 1, 2}, RingCase{3.0f, 1, 2},
                                           RingCase{15.0f, 1, 2}, RingCase{16.0f, 2, 1}));

// A meteor of 60 frames with FrameBufferCount 50 is due when its track holds 50 points; its
// later regions open a new track.
TEST(Tracking, LongMeteorIsEvaluatedAtFrameBufferCountPoints) {
    Tracker t;
    int retired_at = 0, retired_points = 0;
    for (int k = 0; k < 60; ++k) {
        t.step({{20.0f + 4.0f * k, 100.0f}});
        if (t.table.count > 0 && track_finished(t.table.tracks[0], t.frame) && retired_at == 0) {
            retired_at = t.frame;
            retired_points = t.table.tracks[0].points;
        }
        retire_finished_tracks(t.table, t.frame);
    }
    EXPECT_EQ(retired_at, 50);
    EXPECT_EQ(retired_points, 50);
    ASSERT_EQ(t.table.count, 1);
    EXPECT_EQ(t.table.tracks[0].frame[0], 51);
}

struct StallCase {
    bool ntsc;
    float step_s;
    float previous_s;
    float expected_s;
};

class StalledClock : public ::testing::TestWithParam<StallCase> {};

// Frame times that do not advance by 0.02 s give points 0.039 s (PAL) or 0.032 s (NTSC) apart;
// across a minute change 60 is added.
TEST_P(StalledClock, PointsStayApartInTime) {
    const StallCase p = GetParam();
    Tracker t;
    t.settings.ntsc = p.ntsc;
    t.seconds = p.previous_s;
    t.step({{100.0f, 100.0f}}, 0.0f);
    t.seconds = p.previous_s + p.step_s;
    if (t.seconds >= 60.0f) t.seconds -= 60.0f;
    t.step({{104.0f, 100.0f}}, 0.0f);
    ASSERT_EQ(t.table.tracks[0].points, 2);
    EXPECT_NEAR(t.table.tracks[0].seconds[1], p.expected_s, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, StalledClock,
                         ::testing::Values(StallCase{false, 0.0f, 20.0f, 20.039f},
                                           StallCase{true, 0.0f, 20.0f, 20.032f},
                                           StallCase{false, 0.019f, 20.0f, 20.039f},
                                           StallCase{false, 0.02f, 20.0f, 20.02f},
                                           StallCase{false, 0.04f, 59.98f, 60.02f}));

// Regions beyond ten open tracks are not followed.
TEST(Tracking, AtMostTenTracks) {
    Tracker t;
    std::vector<Point> many;
    for (int i = 0; i < 12; ++i) many.push_back({20.0f + 30.0f * i, 20.0f});
    t.step(many);
    EXPECT_EQ(t.table.count, max_tracks);
}

// A track reaching MinimumFrameCount points pings "B\n" once and is marked for saving; its own
// saving window covers the frames before and after.
TEST(Tracking, PingAndSavingMarkAtMinimumFrameCount) {
    Tracker t;
    t.settings.ping_moving = true;
    t.settings.saving = true;
    t.settings.pre_frames = 2;
    t.settings.post_frames = 5;
    t.step({{100.0f, 100.0f}});
    t.step({{104.0f, 100.0f}});
    EXPECT_TRUE(t.signals.pings.empty());
    EXPECT_EQ(t.table.tracks[0].save, 0);
    t.step({{108.0f, 100.0f}});
    ASSERT_EQ(t.signals.pings.size(), 1u);
    EXPECT_EQ(t.signals.pings[0], "B\n");
    const MeteorTrack& track = t.table.tracks[0];
    EXPECT_EQ(track.save, 1);
    EXPECT_EQ(track.save_until_frame, 3 + 5);
    EXPECT_EQ(track.frames_to_save, 2 + 2 + 1 + 5);
    t.step({{112.0f, 100.0f}});
    EXPECT_EQ(t.signals.pings.size(), 1u);
    EXPECT_EQ(track.save_until_frame, 9);
    EXPECT_EQ(track.frames_to_save, 11);
}

// With MinimumFrameCount 1 new tracks ping and are marked at once, each with its own window.
TEST(Tracking, MinimumFrameCountOneMarksANewTrackAtOnce) {
    Tracker t;
    t.settings.minimum_frame_count = 1;
    t.settings.ping_moving = true;
    t.settings.saving = true;
    t.settings.post_frames = 1;
    t.step({{100.0f, 100.0f}, {300.0f, 200.0f}});
    EXPECT_EQ(t.signals.pings.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(t.table.tracks[k].save, 1);
        EXPECT_EQ(t.table.tracks[k].save_until_frame, 4); // its finish frame
        EXPECT_EQ(t.table.tracks[k].frames_to_save, 2);
    }
}

// A meteor that begins while another one is followed, and one that begins after the first has
// finished and while its images wait (its window still open), are both marked for saving, each
// with the window of its own frames; a track too short for a meteor is not.
TEST(Tracking, EveryTrackOfAMeteorIsMarkedWhileAnotherIsFollowed) {
    Tracker t;
    t.settings.saving = true;
    t.settings.pre_frames = 2;
    t.settings.post_frames = 10;
    std::vector<Point> regions;
    for (int k = 0; k < 12; ++k) {
        regions.clear();
        regions.push_back({50.0f + 4.0f * k, 50.0f});              // frames 1..12
        if (k >= 3) regions.push_back({300.0f, 60.0f + 5.0f * k}); // frames 4..12
        if (k == 5) regions.push_back({200.0f, 250.0f});           // a lone region
        t.step(regions);
        retire_finished_tracks(t.table, t.frame);
    }
    for (int k = 0; k < 6; ++k) {
        regions.clear();
        if (k >= 2) regions.push_back({100.0f, 200.0f + 4.0f * k}); // frames 15..18
        t.step(regions);
        if (k == 1) {
            ASSERT_EQ(t.table.count, 2); // the lone region's track has finished
            EXPECT_EQ(t.table.tracks[0].save, 1);
            EXPECT_EQ(t.table.tracks[0].save_until_frame, 12 + 10);
            EXPECT_EQ(t.table.tracks[0].frames_to_save, 11 + 2 + 1 + 10);
            EXPECT_EQ(t.table.tracks[1].save, 1);
            EXPECT_EQ(t.table.tracks[1].save_until_frame, 12 + 10);
            EXPECT_EQ(t.table.tracks[1].frames_to_save, 8 + 2 + 1 + 10);
        }
        retire_finished_tracks(t.table, t.frame);
    }
    ASSERT_EQ(t.table.count, 1);
    EXPECT_EQ(t.table.tracks[0].frame[0], 15);
    EXPECT_EQ(t.table.tracks[0].save, 1);
    EXPECT_EQ(t.table.tracks[0].save_until_frame, 18 + 10);
    EXPECT_EQ(t.table.tracks[0].frames_to_save, 3 + 2 + 1 + 10);
}

// Finished tracks leave the table in order.
TEST(FinishedTracks, LeaveTheTableInOrder) {
    TrackTable table;
    table.count = 4;
    const int finish[4] = {10, 12, 9, 15};
    for (int i = 0; i < 4; ++i) {
        table.tracks[i].finish_frame = finish[i];
        table.tracks[i].points = i + 1;
    }
    table.tracks[2].save = 1;
    EXPECT_EQ(retire_finished_tracks(table, 10), 2);
    ASSERT_EQ(table.count, 2);
    EXPECT_EQ(table.tracks[0].points, 2);
    EXPECT_EQ(table.tracks[1].points, 4);
}

// With equatorial coordinates every point gets its magnitude from the pixel sum above the local
// background and its sky position; the brightest magnitude follows the points.
TEST(Tracking, PointBrightnessAndSkyPositionsWithEquatorialCoordinates) {
    auto plate = std::make_unique<astro::Plate>();
    plate->photometric_slope = -2.5f;
    plate->photometric_zero_point = 10.0f;
    // Zero plate coefficients map every pixel to the tangent point, here 6 h, +30 degrees.
    plate->c[0] = 0.0f;
    plate->c[1] = std::cos(30.0f * 3.14159265f / 180.0f);
    plate->c[2] = 0.5f;
    astro::MappingState mapping;
    const core::CivilTime instant;
    BackgroundRing ring = make_background_ring(5.0f);
    std::vector<std::uint8_t> frame(W * H, 20);
    TrackPhotometry photometry;
    photometry.plate = plate.get();
    photometry.mapping = &mapping;
    photometry.instant = &instant;
    photometry.ring = &ring;
    photometry.work_frame = frame.data();
    photometry.width = W;
    photometry.height = H;

    Tracker t;
    auto step = [&](float x, float y) {
        Candidate c;
        c.x = x;
        c.y = y;
        c.score = 2.0f;
        c.members = 1;
        TrackingFrame f = t.next_frame();
        track(&c, 1, t.table, f, t.settings, t.scale, &photometry, t.signals);
    };
    // The sums take every pixel within 4.5 pixels of the point, the earlier points' light too.
    frame[100 * W + 100] = 220;
    frame[100 * W + 101] = 120; // 200 + 100
    step(100.0f, 100.0f);
    frame[100 * W + 104] = 250; // 230 + 200 + 100 (4 and 3 pixels off)
    step(104.0f, 100.0f);
    frame[100 * W + 108] = 255;
    frame[99 * W + 108] = 200;
    frame[101 * W + 108] = 200; // 235 + 180 + 180 + 230
    step(108.0f, 100.0f);
    ASSERT_EQ(t.table.count, 1);
    const MeteorTrack& m = t.table.tracks[0];
    ASSERT_EQ(m.points, 3);
    EXPECT_EQ(m.background, 20);
    EXPECT_NEAR(m.magnitude[0], 10.0f - 2.5f * std::log10(300.0f), 1e-4);
    EXPECT_NEAR(m.magnitude[1], 10.0f - 2.5f * std::log10(530.0f), 1e-4);
    EXPECT_NEAR(m.magnitude[2], 10.0f - 2.5f * std::log10(825.0f), 1e-4);
    EXPECT_FLOAT_EQ(m.brightest, m.magnitude[2]);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(m.ra_hours[k], 6.0f, 1e-3);
        EXPECT_NEAR(m.dec_deg[k], 30.0f, 1e-3);
    }
}

TEST(ScaleGrid, UnitWithoutEquatorialCoordinatesAndCellLookup) {
    ScaleGrid grid;
    ASSERT_TRUE(allocate_scale_grid(grid, W, H));
    EXPECT_EQ(grid.cells_x, 96);
    EXPECT_EQ(grid.cells_y, 72);
    EXPECT_FLOAT_EQ(scale_at(grid, 200.5f, 100.2f), 1.0f);
    grid.factors[25 * 96 + 50] = 0.5f;
    EXPECT_FLOAT_EQ(scale_at(grid, 203.9f, 100.0f), 0.5f);
    EXPECT_FLOAT_EQ(scale_at(grid, 204.0f, 100.0f), 1.0f);
    EXPECT_FLOAT_EQ(scale_at(grid, 1000.0f, -3.0f), 1.0f);
    ScaleGrid empty;
    EXPECT_FLOAT_EQ(scale_at(empty, 1.0f, 1.0f), 1.0f);
}

} // namespace
