// The satellite filter on plain tracks: a slow light's string of tracks is dropped and reported
// once, a meteor on or across its line is kept, a blinking light is followed across its gaps,
// and the memory of a light runs out.
#include "stelor/meteor/satellite_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using stelor::meteor::fit_track_motion;
using stelor::meteor::format_satellite_line;
using stelor::meteor::judge_slow_light;
using stelor::meteor::SatelliteLineValues;
using stelor::meteor::SatelliteMemory;
using stelor::meteor::SatelliteSettings;
using stelor::meteor::SatelliteVerdict;
using stelor::meteor::SlowLightTrack;

constexpr double rate_hz = 25.0;
// The settings of a 30 degree PAL field: 9.6 pixels per degree.
constexpr double px_per_deg = 288.0 / 30.0;

SatelliteSettings pal_settings() {
    SatelliteSettings s;
    s.degrees_per_pixel = 1.0 / px_per_deg;
    s.frame_rate_hz = rate_hz;
    s.frame_buffer_count = 100;
    s.width = 384;
    s.height = 288;
    return s;
}

// A straight track of n points, one per frame from first_frame (time t0_s within the minute),
// from (x0, y0) at (vx, vy) pixels per second; jitter_px alternates the points across the line.
struct Piece {
    std::vector<float> x, y, seconds;
    int first_frame = 0;
    int last_frame = 0;

    Piece(double x0, double y0, double vx, double vy, double t0_s, int first, int n,
          double jitter_px = 0.0)
        : first_frame(first), last_frame(first + n - 1) {
        for (int k = 0; k < n; ++k) {
            const double t = k / rate_hz;
            const double side = (k % 2 == 0 ? 1.0 : -1.0) * jitter_px;
            x.push_back(static_cast<float>(x0 + vx * t + side));
            y.push_back(static_cast<float>(y0 + vy * t - side));
            double s = t0_s + t;
            if (s >= 60.0) s -= 60.0; // the minute changes within the track
            seconds.push_back(static_cast<float>(s));
        }
    }
    SlowLightTrack track() const {
        return {static_cast<int>(x.size()),
                x.data(),
                y.data(),
                seconds.data(),
                first_frame,
                last_frame};
    }
    // Where the track is k frames after its last point, and that frame's time.
    double x_after(int k, double vx) const { return x.back() + vx * k / rate_hz; }
    double y_after(int k, double vy) const { return y.back() + vy * k / rate_hz; }
    double seconds_after(int k) const { return seconds.back() + k / rate_hz; }
};

SatelliteVerdict judge(SatelliteMemory& memory, const Piece& p, bool accepted = true) {
    return judge_slow_light(memory, p.track(), accepted, p.last_frame, pal_settings());
}

TEST(TrackMotion, FitsTheVelocityAcrossAMinuteChange) {
    const Piece p(100.0, 50.0, 20.0, -10.0, 59.5, 1000, 30, 0.3);
    const auto m = fit_track_motion(p.track());
    ASSERT_TRUE(m.valid);
    EXPECT_NEAR(m.vx_px_per_s, 20.0, 0.3);
    EXPECT_NEAR(m.vy_px_per_s, -10.0, 0.3);
    EXPECT_NEAR(m.span_s, 29 / rate_hz, 1e-4);
    EXPECT_NEAR(m.first_x, 100.0, 0.3);
    EXPECT_NEAR(m.last_y, 50.0 - 10.0 * 29 / rate_hz, 0.3);
    const Piece one(100.0, 50.0, 20.0, -10.0, 10.0, 5, 1);
    EXPECT_FALSE(fit_track_motion(one.track()).valid);
}

TEST(SatelliteFilter, ALongSlowTrackAndItsContinuationAreDroppedAndReportedOnce) {
    // A satellite at 2.5 deg/s fills the frame ring (100 points, 4 s), then goes on.
    const double vx = 2.5 * px_per_deg * 0.8, vy = 2.5 * px_per_deg * 0.6;
    SatelliteMemory memory;
    const Piece first(20.0, 30.0, vx, vy, 12.0, 500, 100);
    SatelliteVerdict v = judge(memory, first);
    EXPECT_TRUE(v.drop);
    EXPECT_TRUE(v.report);
    EXPECT_NEAR(v.speed_deg_per_s, 2.5, 0.01);
    const Piece second(first.x_after(1, vx), first.y_after(1, vy), vx, vy, first.seconds_after(1),
                       first.last_frame + 1, 40);
    v = judge(memory, second);
    EXPECT_TRUE(v.drop);
    EXPECT_FALSE(v.report);
    EXPECT_EQ(memory.count, 1);
}

TEST(SatelliteFilter, AShortFirstTrackIsKeptAndItsContinuationDroppedWithTheReport) {
    // An aircraft at 4 deg/s enters the field: its first track ends at a fade after 1.2 s.
    const double vx = -4.0 * px_per_deg, vy = 0.0;
    SatelliteMemory memory;
    const Piece first(380.0, 100.0, vx, vy, 30.0, 200, 30, 0.3);
    EXPECT_FALSE(judge(memory, first).drop);
    const Piece second(first.x_after(10, vx), first.y_after(10, vy), vx, vy,
                       first.seconds_after(10), first.last_frame + 10, 60, 0.3);
    const SatelliteVerdict v = judge(memory, second);
    EXPECT_TRUE(v.drop);
    EXPECT_TRUE(v.report);
    // A rejected track of the light is followed but neither dropped nor reported.
    const Piece third(second.x_after(5, vx), second.y_after(5, vy), vx, vy, second.seconds_after(5),
                      second.last_frame + 5, 2);
    const SatelliteVerdict rejected = judge(memory, third, false);
    EXPECT_FALSE(rejected.drop);
    EXPECT_FALSE(rejected.report);
    EXPECT_EQ(memory.count, 1);
}

// A slow meteor that fades for a moment leaves a rejected track and an accepted one: it is kept
// (its later tracks are dropped), unless the light has lasted as long as no meteor does.
TEST(SatelliteFilter, TheFirstAcceptedTrackAfterRejectedOnesIsKeptUnlessTheLightLasted) {
    const double vx = 4.0 * px_per_deg * 0.6, vy = 4.0 * px_per_deg * 0.8;
    struct Case {
        int first_points; // the rejected track's
        bool dropped;
    };
    for (const Case c : {Case{3, false}, Case{60, true}}) {
        SatelliteMemory memory;
        const Piece faint(100.0, 60.0, vx, vy, 40.0, 400, c.first_points);
        EXPECT_FALSE(judge(memory, faint, false).drop);
        const Piece bright(faint.x_after(4, vx), faint.y_after(4, vy), vx, vy,
                           faint.seconds_after(4), faint.last_frame + 4, 20);
        const SatelliteVerdict v = judge(memory, bright);
        EXPECT_EQ(v.drop, c.dropped) << c.first_points << " points before";
        EXPECT_EQ(v.report, c.dropped);
        const Piece last(bright.x_after(4, vx), bright.y_after(4, vy), vx, vy,
                         bright.seconds_after(4), bright.last_frame + 4, 10);
        EXPECT_TRUE(judge(memory, last).drop) << c.first_points << " points before";
    }
}

// A meteor that starts where a recent satellite's velocity puts the satellite, at another speed or
// in another direction, is kept.
TEST(SatelliteFilter, AMeteorOnOrAcrossTheLineIsKept) {
    const double vx = 2.0 * px_per_deg, vy = 0.0; // the satellite, along +x
    struct Case {
        const char* name;
        double vx, vy; // the meteor, pixels per second
        int points;
    };
    const double slow = 4.0 * px_per_deg, fast = 15.0 * px_per_deg;
    const Case cases[] = {
        {"along the line, meteor speed", fast, 0.0, 12},
        {"along the line, twice as fast", 2.0 * vx, 0.0, 20},
        {"along the line, backwards", -slow, 0.0, 15},
        {"across the line", 0.0, slow, 15},
        {"across the line at the satellite's speed", 0.0, vx, 30},
        {"at 45 degrees", slow * 0.7, slow * 0.7, 15},
    };
    // Right after the satellite's last point, and a second later.
    for (const int gap : {1, 25}) {
        for (const Case& c : cases) {
            SatelliteMemory memory;
            const Piece satellite(50.0, 150.0, vx, vy, 20.0, 1000, 60);
            EXPECT_FALSE(judge(memory, satellite).drop) << c.name;
            const Piece meteor(satellite.x_after(gap, vx), satellite.y_after(gap, vy), c.vx, c.vy,
                               satellite.seconds_after(gap), satellite.last_frame + gap, c.points);
            const SatelliteVerdict v = judge(memory, meteor);
            EXPECT_FALSE(v.drop) << c.name << ", " << gap << " frames later";
            EXPECT_FALSE(v.report) << c.name;
        }
    }
}

TEST(SatelliteFilter, ABlinkingLightIsFollowedAcrossItsGaps) {
    // Only the strobe of an aircraft at 3 deg/s is seen: three points every 1.3 s.
    const double vx = 3.0 * px_per_deg * 0.6, vy = -3.0 * px_per_deg * 0.8;
    const int blink_frames = 32; // 1.28 s
    SatelliteMemory memory;
    int reports = 0, drops = 0;
    for (int k = 0; k < 12; ++k) {
        const double t = k * blink_frames / rate_hz;
        // Past the minute's end after 10 blinks: the seconds wrap.
        const Piece blink(60.0 + vx * t, 250.0 + vy * t, vx, vy, 47.0 + t, 3000 + k * blink_frames,
                          3, 0.25);
        const SatelliteVerdict v = judge(memory, blink);
        if (k == 0) {
            EXPECT_FALSE(v.drop) << "the first blink is a light of its own";
        } else {
            EXPECT_TRUE(v.drop) << "blink " << k;
        }
        reports += v.report ? 1 : 0;
        drops += v.drop ? 1 : 0;
    }
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(drops, 11);
    EXPECT_EQ(memory.count, 1);
}

TEST(SatelliteFilter, TheMemoryOfALightRunsOut) {
    const double vx = 2.0 * px_per_deg, vy = 1.0 * px_per_deg;
    const SatelliteSettings s = pal_settings();
    const int memory_frames = static_cast<int>(s.memory_s * rate_hz);
    struct Case {
        int gap_frames;
        bool dropped;
    };
    for (const Case c : {Case{memory_frames - 5, true}, Case{memory_frames + 5, false}}) {
        SatelliteMemory memory;
        const Piece first(30.0, 30.0, vx, vy, 5.0, 100, 40);
        EXPECT_FALSE(judge(memory, first).drop);
        const Piece later(first.x_after(c.gap_frames, vx), first.y_after(c.gap_frames, vy), vx, vy,
                          first.seconds_after(c.gap_frames), first.last_frame + c.gap_frames, 40);
        EXPECT_EQ(judge(memory, later).drop, c.dropped) << c.gap_frames << " frames later";
    }
    // A light is forgotten once its last point lies the memory and the longest track behind.
    SatelliteMemory memory;
    const Piece first(30.0, 30.0, vx, vy, 5.0, 100, 40);
    (void)judge(memory, first);
    ASSERT_EQ(memory.count, 1);
    const Piece elsewhere(300.0, 200.0, -vx, vy, 20.0, 1000, 40);
    (void)judge_slow_light(memory, elsewhere.track(), true,
                           first.last_frame + memory_frames + s.frame_buffer_count + 4, s);
    ASSERT_EQ(memory.count, 1);
    EXPECT_NEAR(memory.lights[0].last_x, elsewhere.x.back(), 0.01);
}

TEST(SatelliteFilter, AFullMemoryReplacesTheOldestLight) {
    SatelliteMemory memory;
    for (int k = 0; k <= SatelliteMemory::capacity; ++k) {
        const Piece p(10.0 + 20.0 * k, 100.0, 0.0, 20.0, 1.0, 100 + k, 10);
        EXPECT_FALSE(judge(memory, p).drop);
    }
    ASSERT_EQ(memory.count, SatelliteMemory::capacity);
    EXPECT_EQ(memory.lights[0].last_frame, 101 + 9); // the first light (frame 100) is gone
}

// A slow light entering the picture shows part of its image at the border, whose centre creeps
// along it; a meteor entering there moves inwards.
TEST(SatelliteFilter, ASlowTrackAlongTheBorderIsDropped) {
    struct Case {
        const char* name;
        double x0, y0, vx, vy;
        bool dropped;
    };
    const double v = 2.5 * px_per_deg;
    const Case cases[] = {
        {"left border", 1.5, 150.0, 0.5, v, true},
        {"right border", 381.0, 100.0, 0.0, -v, true},
        {"top border", 200.0, 0.5, v, 0.0, true},
        {"bottom border", 100.0, 286.0, -v, 0.5, true},
        {"entering from the left", 1.5, 150.0, 4.5 * px_per_deg, 0.0, false},
        {"beside the border", 6.0, 150.0, 0.0, v, false},
        {"fast along the border", 1.5, 50.0, 0.0, 20.0 * px_per_deg, false},
    };
    for (const Case& c : cases) {
        SatelliteMemory memory;
        const Piece p(c.x0, c.y0, c.vx, c.vy, 30.0, 500, 6);
        const SatelliteVerdict verdict = judge(memory, p);
        EXPECT_EQ(verdict.drop, c.dropped) << c.name;
        EXPECT_EQ(verdict.report, c.dropped) << c.name;
    }
}

TEST(SatelliteFilter, FastTracksAreNotLights) {
    SatelliteMemory memory;
    const Piece meteor(10.0, 10.0, 10.0 * px_per_deg, 0.0, 1.0, 100, 100);
    const SatelliteVerdict v = judge(memory, meteor);
    EXPECT_FALSE(v.drop);
    EXPECT_NEAR(v.speed_deg_per_s, 10.0, 0.01);
    EXPECT_EQ(memory.count, 0);
}

TEST(SatelliteLine, FormatsTheDroppedLight) {
    SatelliteLineValues v;
    v.time_text = "22:05:16";
    v.x0 = 0.9991;
    v.y0 = 0.6049;
    v.x1 = 0.593;
    v.y1 = 0.392;
    v.speed_deg_per_s = 4.44;
    char text[160];
    format_satellite_line(text, sizeof text, v);
    EXPECT_EQ(std::string(text),
              "22:05:16 satellite or aircraft (0.999,0.605>0.593,0.392) 4.4\xF8/s dropped\n");
}

} // namespace
