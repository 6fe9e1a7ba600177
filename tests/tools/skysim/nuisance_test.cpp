// The false-alarm sources of the simulator: each adds its light or shadow where and when the
// scenario says, on top of a night that is otherwise the same frame for frame.
#include "skysim/renderer.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace skysim;

// The text ends in a newline, so lines appended to it start on a line of their own. At 25 frames
// per second the 4 s make 100 frames, a count the tests below divide by. The fixed seed gives two
// renderers of this night the same noise, so it cancels when one frame is subtracted from the
// other.
const char kNight[] = "standard = PAL\nduration = 4\nstart = 2020-08-12 22:00:00\n"
                      "site = 48.1 11.6 520\ncentre_altaz = 60 90\nfov = 30\nbackground = 30\n"
                      "read_noise = 2.5\nshot_gain = 0.4\nlimiting_magnitude = 6.5\nseed = 5\n";

class NuisanceTest : public ::testing::Test {
  protected:
    // Runs once for the whole suite, so the catalogue is written and read a single time and the
    // tests share it through the static pointers.
    static void SetUpTestSuite() {
        dir_ = new std::string(skysim_test::make_temp_dir("nuisance"));
        const std::string path = skysim_test::write_synthetic_catalog(*dir_, 20000);
        char error[256] = {};
        catalog_ = new std::vector<CatalogStar>;
        ASSERT_TRUE(read_catalog(path.c_str(), *catalog_, error, sizeof error)) << error;
    }
    static void TearDownTestSuite() {
        // The command is built from dir_, so the directory has to be removed before the string is
        // deleted.
        skysim_test::run("rm -rf '" + *dir_ + "'");
        delete catalog_;
        delete dir_;
    }

    /// A renderer of the night with the extra scenario lines.
    std::unique_ptr<Renderer> night(const std::string& lines) {
        // The scenario is destroyed when this function returns while the renderer lives on, so a
        // renderer must not depend on it after init.
        auto sc = std::make_unique<Scenario>();
        const std::string text = std::string(kNight) + lines;
        char error[256] = {};
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void. After
        // a failure the test goes on with whatever renderer results.
        EXPECT_TRUE(parse_scenario(text.data(), text.size(), *sc, error, sizeof error)) << error;
        auto r = std::make_unique<Renderer>();
        EXPECT_TRUE(r->init(*sc, *catalog_, error, sizeof error)) << error;
        return r;
    }

    /// Frame n of the night with the lines minus the same frame of the night without them.
    static std::vector<int> difference(Renderer& with, Renderer& without, int n,
                                       FrameInfo* info = nullptr) {
        // Both buffers take their size from the first renderer, so the two nights must have the
        // same grab dimensions.
        const size_t size = static_cast<size_t>(with.grab_width()) * with.grab_height();
        std::vector<uint8_t> a(size), b(size);
        FrameInfo ia, ib;
        with.render(n, a.data(), ia);
        without.render(n, b.data(), ib);
        if (info) *info = ia;
        std::vector<int> d(size);
        // The bytes are promoted to int before the subtraction, so a shadow gives a negative value
        // instead of wrapping round.
        for (size_t i = 0; i < size; ++i) d[i] = a[i] - b[i];
        return d;
    }

    // The upper bounds are exclusive and the box must not be empty, since its area is the divisor.
    // The box 50, 100, 140, 190 averages 90 x 90 = 8100 pixels.
    static double box_mean(const std::vector<int>& d, int w, int x0, int y0, int x1, int y1) {
        double s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) s += d[static_cast<size_t>(y) * w + x];
        return s / ((x1 - x0) * (y1 - y0));
    }

    static std::string* dir_;
    static std::vector<CatalogStar>* catalog_;
};

std::string* NuisanceTest::dir_ = nullptr;
std::vector<CatalogStar>* NuisanceTest::catalog_ = nullptr;

/// Sum and centroid of the positive part of a difference image.
double light_sum(const std::vector<int>& d, int w, double& cx, double& cy) {
    double s = 0, sx = 0, sy = 0;
    for (size_t i = 0; i < d.size(); ++i) {
        if (d[i] <= 0) continue;
        // The flat index gives the column as remainder and the row as quotient: with w = 384,
        // index 1000 is column 232 of row 2.
        s += d[i], sx += d[i] * static_cast<double>(i % w), sy += d[i] * static_cast<double>(i / w);
    }
    // A difference without any positive pixel leaves no weight to divide by, so the centroid is
    // then reported as 0, 0.
    cx = s > 0 ? sx / s : 0, cy = s > 0 ? sy / s : 0;
    return s;
}

TEST_F(NuisanceTest, AircraftLightIsWhereTheTruthSaysAndItsStrobeBlinks) {
    auto with = night("aircraft start=0 duration=4 from=pixel:40,60 to=pixel:340,200 mag=3 "
                      "strobe_mag=0 blink=1\n");
    auto without = night("");
    const int w = with->grab_width();
    // Just the multiples of 3 get filled. The strobe check at the end reads 0, 51, 75 and the
    // entries 6 later, which are multiples of 3 too; another frame number there would read a plain
    // zero.
    double sums[100] = {};
    for (int n = 0; n < 100; n += 3) {
        FrameInfo info;
        const std::vector<int> d = difference(*with, *without, n, &info);
        ASSERT_EQ(info.nuisance_count, 1);
        double cx = 0, cy = 0;
        sums[n] = light_sum(d, w, cx, cy);
        EXPECT_NEAR(cx, info.nuisances[0].x_work, 0.5) << n;
        EXPECT_NEAR(cy, info.nuisances[0].y_work, 0.5) << n;
        // Along the path near the frame's mid-exposure (a strobe pulls the light's centre
        // towards its part of the exposure, at most half a frame's motion of 3 pixels).
        const double u = (n + 0.5) / 100.0;
        // Frame 50 has u = 0.505 and is expected at x = 191.5. The tolerance is the half frame of
        // motion, 1.5 pixels, plus a small margin.
        EXPECT_NEAR(info.nuisances[0].x_work, 40 + 300 * u, 1.6);
    }
    // Strobe lit for 0.1 s every second: frames 0, 1, 24, 25 (to 27), 51 ... ; dark in between.
    for (int lit : {0, 51, 75}) EXPECT_GT(sums[lit], 5.0 * sums[lit + 6]) << lit;
}

TEST_F(NuisanceTest, SatelliteFlaresAtItsTime) {
    auto with = night("satellite start=0 duration=4 from=pixel:100,250 to=pixel:120,200 mag=4 "
                      "flare_at=2 flare_mag=-1 flare_width=0.2\n");
    auto without = night("");
    double cx = 0, cy = 0;
    const double quiet = light_sum(difference(*with, *without, 5), with->grab_width(), cx, cy);
    // This call overwrites cx and cy, so the position check below concerns the flare in frame 50,
    // which starts at 2.00 s, and not the quiet frame 5.
    const double flare = light_sum(difference(*with, *without, 50), with->grab_width(), cx, cy);
    EXPECT_GT(quiet, 100.0);
    // From magnitude 4 to -1 are five magnitudes, a factor of 100 in light. The test asks for 20,
    // which leaves room for clipping in 8-bit pixels and for the fall of the flare within the
    // exposure.
    EXPECT_GT(flare, 20.0 * quiet);
    EXPECT_NEAR(cx, 100 + 20 * 50.5 / 100, 0.5);
}

TEST_F(NuisanceTest, CloudDimsTheStarsAndGlowsWhereItIs) {
    // A thick cloud over the left half, lit by the Moon.
    auto with = night("cloud start=0 duration=4 from=pixel:96,144 to=pixel:96,144 radius=180 "
                      "opacity=0.8 glow=12\n");
    auto without = night("");
    const int w = with->grab_width();
    const std::vector<int> d = difference(*with, *without, 10);
    EXPECT_NEAR(box_mean(d, w, 50, 100, 140, 190), 12.0, 1.5); // thick middle
    EXPECT_NEAR(box_mean(d, w, 300, 0, 384, 288), 0.0, 0.05);  // beyond its rim
    std::vector<float> stars, sky;
    with->snapshot(true, stars);
    without->snapshot(false, sky);
    // The brightest star in the thick part keeps a fifth of its light over the glow.
    int best = -1;
    // The corners of this window are about 113 pixels from the cloud's centre, well within its
    // radius of 180.
    for (int y = 60; y < 230; ++y)
        for (int x = 20; x < 170; ++x) {
            const int i = y * w + x;
            if (best < 0 || stars[i] - sky[i] > stars[best] - sky[best]) best = i;
        }
    const double star = stars[best] - sky[best];
    // A faint star would prove little: its loss has to outweigh the glow. At 25 grey levels the
    // expected change is 12 - 20 = -8.
    ASSERT_GT(star, 25.0);
    // Opacity 0.8 takes away four fifths of the star and the glow adds 12. A star of 50 should
    // change by 12 - 40 = -28, within 4 + 5 = 9.
    EXPECT_NEAR(d[best], 12.0 - 0.8 * star, 4.0 + 0.1 * star);
}

TEST_F(NuisanceTest, GlareLightsTheCornerOfTheStaticSky) {
    auto with = night("glare at=pixel:383,0 mag=-4 halo=40 halo_radius=30\n");
    auto without = night("");
    const int w = with->grab_width();
    const std::vector<int> d = difference(*with, *without, 0);
    // Halo 40 exp(-r / 30): about 40 near the body, 40 / e at 30 pixels, none far away.
    EXPECT_GT(box_mean(d, w, 370, 5, 380, 15), 20.0);
    // The box is centred 33 pixels left of the body and 15 below it, so r is about 36.2 and the
    // halo there about 11.9 grey levels.
    EXPECT_NEAR(box_mean(d, w, 345, 10, 355, 20), 40.0 * std::exp(-std::hypot(33, 15) / 30), 2.5);
    EXPECT_NEAR(box_mean(d, w, 0, 200, 100, 288), 0.0, 0.05);
}

TEST_F(NuisanceTest, TwinklingStarsChangeTheirLightFromFrameToFrame) {
    auto with = night("twinkle = 0.3\n");
    auto steady = night("");
    std::vector<float> stars, sky;
    steady->snapshot(true, stars);
    steady->snapshot(false, sky);
    const int w = steady->grab_width();
    int best = 0;
    // The margin of 10 pixels keeps the 5 x 5 window summed around the star inside the frame.
    for (int y = 10; y < 278; ++y)
        for (int x = 10; x < 374; ++x)
            if (stars[y * w + x] - sky[y * w + x] > stars[best] - sky[best]) best = y * w + x;
    // Sums the star's light over 5 x 5 pixels with the sky snapshot taken off. Star position and
    // sky stay the same for all frames, so the sums of different frames can be compared.
    auto star_light = [&](Renderer& r, int n) {
        std::vector<uint8_t> f(static_cast<size_t>(w) * r.grab_height());
        FrameInfo info;
        r.render(n, f.data(), info);
        double s = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) s += f[best + dy * w + dx] - sky[best + dy * w + dx];
        return s;
    };
    auto spread = [&](Renderer& r, double& mean) {
        double s = 0, s2 = 0;
        for (int n = 0; n < 40; ++n) {
            const double v = star_light(r, n);
            s += v, s2 += v * v;
        }
        mean = s / 40;
        // Standard deviation over mean, from the sum and the sum of squares. Two values 90 and 110
        // would give sqrt(10100 - 10000) / 100 = 0.1.
        return std::sqrt(s2 / 40 - mean * mean) / mean;
    };
    double mean_twinkle = 0, mean_steady = 0;
    const double rel_twinkle = spread(*with, mean_twinkle);
    const double rel_steady = spread(*steady, mean_steady);
    // The two bounds enclose the configured 0.3 loosely, because 40 frames are a small sample and
    // the noise adds to the spread.
    EXPECT_GT(rel_twinkle, 0.18);
    EXPECT_LT(rel_twinkle, 0.45);
    EXPECT_LT(rel_steady, 0.1);
    // Twinkling may scatter the light but must not brighten or dim the star on average.
    EXPECT_NEAR(mean_twinkle, mean_steady, 0.15 * mean_steady);
}

TEST_F(NuisanceTest, BirdCrossesAsADarkBlobInAFewFrames) {
    auto with = night("bird start=1 duration=0.2 from=pixel:100,280 to=pixel:140,10 size=4 "
                      "level=-20\n");
    auto without = night("");
    const int w = with->grab_width();
    int seen = 0;
    // The bird flies from 1.0 to 1.2 s, which is frames 25 to 29. The loop adds three frames
    // before and two after, where the picture must equal the plain night in each pixel.
    for (int n = 22; n < 32; ++n) {
        FrameInfo info;
        const std::vector<int> d = difference(*with, *without, n, &info);
        if (info.nuisance_count == 0) {
            for (int v : d) ASSERT_EQ(v, 0) << n;
            continue;
        }
        ++seen;
        const int x = static_cast<int>(std::lround(info.nuisances[0].x_work));
        const int y = static_cast<int>(std::lround(info.nuisances[0].y_work));
        // Smeared along 54 pixels per frame: a fifth of its darkness at each place it passes.
        EXPECT_LT(d[static_cast<size_t>(y) * w + x], -1) << n;
        // The path runs from y = 280 up to y = 10, so a reported position stays below the upper
        // edge.
        EXPECT_GT(info.nuisances[0].y_work, 0.0);
    }
    EXPECT_EQ(seen, 5);
}

TEST_F(NuisanceTest, HeadlightSweepsAcrossInItsDirection) {
    auto with = night("headlight start=1 duration=1 level=60 direction=0 width=150\n");
    auto without = night("");
    const int w = with->grab_width();
    // The sweep covers frames 25 to 49. The middle of frame 32 is at 1.30 s and that of frame 43
    // at 1.74 s, so with direction 0 the light should stand first on the left and later on the
    // right.
    const std::vector<int> early = difference(*with, *without, 32); // a third of the sweep
    const std::vector<int> late = difference(*with, *without, 43);  // three quarters
    const double el = box_mean(early, w, 0, 0, 128, 288), er = box_mean(early, w, 256, 0, 384, 288);
    const double ll = box_mean(late, w, 0, 0, 128, 288), lr = box_mean(late, w, 256, 0, 384, 288);
    EXPECT_GT(el, er + 10.0);
    EXPECT_GT(lr, ll + 10.0);
    // The beam may not exceed its level of 60; the extra 1 allows for rounding to whole grey
    // levels.
    EXPECT_LT(std::fmax(el, lr), 61.0);
    const std::vector<int> after = difference(*with, *without, 60);
    EXPECT_NEAR(box_mean(after, w, 0, 0, 384, 288), 0.0, 1e-9);
}

} // namespace
