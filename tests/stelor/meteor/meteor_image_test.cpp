// The image measurement of a track (direction and velocity), the meteor decision and the hand-over
// of the image saving.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "stelor/meteor/meteor_acceptance.h"
#include "stelor/meteor/meteor_direction.h"
#include "stelor/meteor/meteor_evaluation.h"

namespace {

namespace mt = stelor::meteor;

constexpr double kDeg = 3.141592653589793 / 180.0;
constexpr int kW = 384, kH = 288;

TEST(DirectionAngle, Quadrants) {
    struct Case {
        float x1, y1, x2, y2, expected;
    } cases[] = {
        {0, 0, 1, 0, 0},
        {0, 0, 0, 1, 90},
        {0, 0, -1, 0, 180},
        {0, 0, 0, -1, 270},
        {0, 0, 0, 0, 270},
        {0, 0, 1, 1, 45},
        {0, 0, -1, 1, 135},
        {0, 0, -1, -1, 225},
        {0, 0, 1, -1, 315},
        {1, 1, 1.5f, 1, 0},
        {0, 0, 2, -0.0001f, 359.99714f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(mt::direction_angle(c.x1, c.y1, c.x2, c.y2), c.expected, 1e-4)
            << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
}

// Pixel step of length s whose direction in the frame-scaled coordinates is a_deg.
void step(double a_deg, double s, double& dx, double& dy) {
    dx = 2.0 * kW * std::cos(a_deg * kDeg) * s;
    dy = -2.0 * kH * std::sin(a_deg * kDeg) * s;
}

TEST(ImageMotion, StraightUpAndDownInTheImage) {
    const float x[] = {100, 100, 100, 100}, up[] = {200, 190, 180, 170},
                down[] = {170, 180, 190, 200};
    const float t[] = {10.00f, 10.04f, 10.08f, 10.12f};
    EXPECT_NEAR(mt::measure_image_motion(4, x, up, t, kW, kH, 30.0).direction_deg, 90.0, 1e-4);
    EXPECT_NEAR(mt::measure_image_motion(4, x, down, t, kW, kH, 30.0).direction_deg, 270.0, 1e-4);
}

TEST(ImageMotion, VelocityOfAKnownTrail) {
    // 10 pixels per 0.04 s: 250 pixels per second over a 288-row field 30 degrees high.
    std::vector<float> x, y, t;
    for (int i = 0; i < 12; ++i) {
        x.push_back(50.0f + 6.0f * i);
        y.push_back(100.0f + 8.0f * i);
        t.push_back(30.0f + 0.04f * i);
    }
    const mt::ImageMotion m =
        mt::measure_image_motion(12, x.data(), y.data(), t.data(), kW, kH, 30.0);
    EXPECT_NEAR(m.velocity_deg_per_s, 30.0 * 250.0 / kH, 1e-3);
    // The direction in frame-scaled coordinates: atan of (-8/(2H)) / (6/(2W)).
    const double expected = 360.0 + std::atan2(-8.0 / (2 * kH), 6.0 / (2 * kW)) / kDeg;
    EXPECT_NEAR(m.direction_deg, expected, 1e-3);
    // Points without elapsed time have no velocity.
    const float same[] = {5.0f, 5.0f};
    EXPECT_EQ(
        mt::measure_image_motion(2, x.data(), y.data(), same, kW, kH, 30.0).velocity_deg_per_s,
        0.0);
}

TEST(ImageMotion, DirectionsAcrossZeroAverageNearZero) {
    // First pair at 350 deg, the second step at 10 deg: the mean lies near 360, not near 180.
    double dx = 0, dy = 0;
    float x[3] = {100, 0, 0}, y[3] = {150, 0, 0};
    step(350.0, 0.02, dx, dy);
    x[1] = static_cast<float>(x[0] + dx);
    y[1] = static_cast<float>(y[0] + dy);
    step(10.0, 0.02, dx, dy);
    x[2] = static_cast<float>(x[1] + dx);
    y[2] = static_cast<float>(y[1] + dy);
    const float t[] = {5.0f, 5.04f, 5.08f};
    const mt::ImageMotion m = mt::measure_image_motion(3, x, y, t, kW, kH, 30.0);
    EXPECT_GT(m.direction_deg, 355.0);
    EXPECT_LT(m.direction_deg, 365.0);
    const double pa = mt::position_angle(m.direction_deg, 0.0);
    EXPECT_LT(std::min(pa, 360.0 - pa), 5.0);
    // Starting at 10 degrees, then a step at 350: the mean lies just above or below 0.
    step(10.0, 0.02, dx, dy);
    x[1] = static_cast<float>(x[0] + dx);
    y[1] = static_cast<float>(y[0] + dy);
    step(350.0, 0.02, dx, dy);
    x[2] = static_cast<float>(x[1] + dx);
    y[2] = static_cast<float>(y[1] + dy);
    const mt::ImageMotion r = mt::measure_image_motion(3, x, y, t, kW, kH, 30.0);
    EXPECT_GT(r.direction_deg, -5.0);
    EXPECT_LT(r.direction_deg, 5.0);
}

TEST(PositionAngle, OffsetAndReduction) {
    struct Case {
        double d, offset, expected;
    } cases[] = {{350, 20, 10},     {10, -40, 330}, {720, 0, 0},
                 {359.5, 0, 359.5}, {-725, 0, 355}, {90, 0, 90}};
    for (const Case& c : cases)
        EXPECT_NEAR(mt::position_angle(c.d, c.offset), c.expected, 1e-9) << c.d << " " << c.offset;
}

TEST(NormalisedCoordinates, CornersOfTheFrame) {
    EXPECT_DOUBLE_EQ(mt::normalised_x(0, kW), 0.0);
    EXPECT_DOUBLE_EQ(mt::normalised_x(kW - 1, kW), 1.0);
    EXPECT_DOUBLE_EQ(mt::normalised_y(0, kH), 1.0);
    EXPECT_DOUBLE_EQ(mt::normalised_y(kH - 1, kH), 0.0);
}

TEST(MeteorDecision, PointCountAndVelocityLimits) {
    struct Case {
        int points, minimum;
        double v, scale;
        bool meteor;
    } cases[] = {
        {2, 3, 10.0, 1.0, false},                           // too few points
        {3, 3, 10.0, 1.0, true},  {1, 1, 0.0, 1.0, true},   // one point, no velocity test
        {0, 1, 10.0, 1.0, false}, {3, 3, 2.0, 1.0, false},  // at the minimum
        {3, 3, 2.001, 1.0, true}, {3, 3, 45.0, 1.0, false}, // at the maximum
        {3, 3, 44.99, 1.0, true}, {3, 3, 3.0, 2.0, false},  // scaled minimum 4
        {3, 3, 85.0, 2.0, true},  {3, 3, NAN, 1.0, false},
    };
    for (const Case& c : cases) {
        mt::AcceptanceInputs in;
        in.points = c.points;
        in.minimum_frame_count = c.minimum;
        in.velocity_deg_per_s = c.v;
        in.local_scale = c.scale;
        in.minimum_velocity_deg_per_s = 2.0;
        in.maximum_velocity_deg_per_s = 45.0;
        EXPECT_EQ(mt::is_meteor(in), c.meteor) << c.points << " " << c.v << " " << c.scale;
    }
}

TEST(ScaleCell, CellOfAPixelStaysInTheGrid) {
    const int cells = (kW / 4) * (kH / 4);
    EXPECT_EQ(mt::scale_cell(0, 0, kW, cells), 0);
    EXPECT_EQ(mt::scale_cell(7.9f, 4.0f, kW, cells), 96 + 1);
    EXPECT_EQ(mt::scale_cell(kW - 0.5f, kH - 0.5f, kW, cells), cells - 1);
    EXPECT_EQ(mt::scale_cell(-3.0f, 1e9f, kW, cells), cells - 1);
    EXPECT_EQ(mt::scale_cell(1e9f, 0.0f, kW, cells), kW / 4 - 1);
}

TEST(SaveHandOver, NextTrackWithEnoughPoints) {
    const int points[] = {5, 2, 1, 4, 6};
    EXPECT_EQ(mt::next_track_to_save(points, 5, 0, 3), 3);
    EXPECT_EQ(mt::next_track_to_save(points, 5, 3, 3), 4);
    EXPECT_EQ(mt::next_track_to_save(points, 5, 4, 3), -1);
    EXPECT_EQ(mt::next_track_to_save(points, 3, 0, 3), -1);
    mt::SaveWindow w = mt::save_window(100, 110, 113, 3, 2, 50);
    EXPECT_EQ(w.save_until_frame, 113);
    EXPECT_EQ(w.frames_to_save, 16);
    w = mt::save_window(100, 110, 111, 3, 5, 50);
    EXPECT_EQ(w.save_until_frame, 115);
    w = mt::save_window(100, 160, 163, 3, 5, 50);
    EXPECT_EQ(w.frames_to_save, 50);
}

} // namespace

namespace {

// A track of n points moving (6, 8) pixels per frame of 0.04 s: 250 pixels per second, with sky
// positions along the equator at sky_deg_per_s.
struct EvalTrack {
    std::vector<float> x, y, t, ra, dec, fra, fdec;
    std::vector<std::int32_t> rejected;
    explicit EvalTrack(int n, double sky_deg_per_s = 20.0) {
        for (int i = 0; i < n; ++i) {
            x.push_back(50.0f + 6.0f * i);
            y.push_back(60.0f + 8.0f * i);
            t.push_back(12.0f + 0.04f * i);
            ra.push_back(static_cast<float>((100.0 + sky_deg_per_s * 0.04 * i) / 15.0));
            dec.push_back(0.0f);
        }
        fra.resize(n);
        fdec.resize(n);
        rejected.resize(n);
    }
    mt::TrackPoints points() const {
        return {static_cast<int>(x.size()), x.data(), y.data(), t.data(), ra.data(), dec.data()};
    }
    mt::TrailOutputs outputs() { return {fra.data(), fdec.data(), rejected.data()}; }
};

TEST(TrackEvaluation, PointCountsVelocitiesAndTheSkyFit) {
    mt::EvaluationSettings s;
    s.field_height_deg = 30.0; // 250 px/s on 288 rows: 26.0 deg/s in the image
    s.minimum_frame_count = 3;
    {
        EvalTrack k(2);
        const mt::TrackEvaluation e = mt::evaluate_track(k.points(), s, k.outputs());
        EXPECT_FALSE(e.meteor); // two points below the minimum of three
        EXPECT_FALSE(e.fitted);
    }
    {
        EvalTrack k(1);
        s.minimum_frame_count = 1;
        const mt::TrackEvaluation e = mt::evaluate_track(k.points(), s, k.outputs());
        EXPECT_TRUE(e.meteor); // one point, no velocity test
        EXPECT_EQ(e.velocity_deg_per_s, 0.0);
        s.minimum_frame_count = 3;
    }
    {
        EvalTrack k(10);
        mt::TrackEvaluation e = mt::evaluate_track(k.points(), s, k.outputs());
        EXPECT_TRUE(e.meteor);
        EXPECT_NEAR(e.velocity_deg_per_s, 30.0 * 250.0 / 288.0, 1e-3);
        // A scale grid of 2 doubles both limits: 26 deg/s is still inside 4..90.
        std::vector<float> grid((384 / 4) * (288 / 4), 2.0f);
        s.scale_grid = grid.data();
        s.scale_cells = static_cast<int>(grid.size());
        e = mt::evaluate_track(k.points(), s, k.outputs());
        EXPECT_EQ(e.local_scale, 2.0);
        EXPECT_TRUE(e.meteor);
        s.maximum_velocity_deg_per_s = 13.0; // limit 26, velocity 26.04
        EXPECT_FALSE(mt::evaluate_track(k.points(), s, k.outputs()).meteor);
        s.maximum_velocity_deg_per_s = 45.0;
        s.scale_grid = nullptr;
        s.scale_cells = 0;
    }
    {
        // With sky coordinates the fitted angular velocity decides.
        s.sky_coordinates = true;
        EvalTrack slow(10, 1.5), fast(10, 50.0), ok(10, 20.0);
        mt::TrackEvaluation e = mt::evaluate_track(ok.points(), s, ok.outputs());
        EXPECT_TRUE(e.fitted);
        EXPECT_TRUE(e.meteor);
        EXPECT_NEAR(e.velocity_deg_per_s, 20.0, 0.01);
        EXPECT_EQ(e.trail.used_points, 10);
        EXPECT_FALSE(mt::evaluate_track(slow.points(), s, slow.outputs()).meteor);
        EXPECT_FALSE(mt::evaluate_track(fast.points(), s, fast.outputs()).meteor);
        // Every point at one sky position: no great circle, rejected.
        EvalTrack still(10, 0.0);
        e = mt::evaluate_track(still.points(), s, still.outputs());
        EXPECT_FALSE(e.fit_ok);
        EXPECT_FALSE(e.meteor);
    }
}

} // namespace
