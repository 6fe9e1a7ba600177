// The renderer on the tiny scenario: meteor light where the truth says, frozen stretches,
// flashes, hot pixels and determinism.
#include "skysim/reference_stars.h"
#include "skysim/renderer.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace skysim;

// Renders variants of the tiny scenario and compares the pixels with what the renderer reports
// about them. The star catalog is written and read once for the suite and shared through static
// pointers, while a test loads its own scenario with tiny(). The order in a test is to edit the
// scenario, pass it with the catalog to Renderer::init, and then render frames by index into a
// buffer of grab_width() times grab_height() bytes. The FrameInfo filled by render() serves as the
// truth for the pixel checks. Other tests skip the pixels and query the sky mapping or the star
// light factor directly.
class RenderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new std::string(skysim_test::make_temp_dir("render"));
        const std::string path = skysim_test::write_synthetic_catalog(*dir_, 20000);
        char error[256] = {};
        catalog_ = new std::vector<CatalogStar>;
        ASSERT_TRUE(read_catalog(path.c_str(), *catalog_, error, sizeof error)) << error;
    }
    static void TearDownTestSuite() {
        delete catalog_;
        delete dir_;
    }

    // Reports a failed load with EXPECT_TRUE because the ASSERT macros work only in functions that
    // return void. The caller owns the scenario and may change it freely before init.
    std::unique_ptr<Scenario> tiny() {
        auto sc = std::make_unique<Scenario>();
        char error[256] = {};
        EXPECT_TRUE(load_scenario(skysim_test::tiny_scenario().c_str(), *sc, error, sizeof error))
            << error;
        return sc;
    }

    // Allocated in SetUpTestSuite and deleted in TearDownTestSuite, so both are valid while the
    // tests of the suite run. The folder also receives the reference file of the guided camera
    // test.
    static std::string* dir_;
    static std::vector<CatalogStar>* catalog_;
};

std::string* RenderTest::dir_ = nullptr;
std::vector<CatalogStar>* RenderTest::catalog_ = nullptr;

/// Light centroid of `a - b` in a window around the brightest difference pixel.
bool brightest_blob(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h,
                    int radius, double& cx, double& cy, int& peak) {
    peak = 0;
    int px = 0, py = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The bytes are promoted to int before the subtraction, so a pixel darker in `a` gives
            // a negative difference instead of wrapping round.
            const int d = a[static_cast<size_t>(y) * w + x] - b[static_cast<size_t>(y) * w + x];
            // The strict comparison keeps the first of several equal peaks in row order.
            if (d > peak) peak = d, px = x, py = y;
        }
    // Without a pixel brighter in `a` there is no blob, and cx and cy are left as the caller set
    // them.
    if (peak <= 0) return false;
    double s = 0, sx = 0, sy = 0;
    for (int y = std::max(0, py - radius); y <= std::min(h - 1, py + radius); ++y)
        for (int x = std::max(0, px - radius); x <= std::min(w - 1, px + radius); ++x) {
            const int d = a[static_cast<size_t>(y) * w + x] - b[static_cast<size_t>(y) * w + x];
            // Pixels weigh in by their difference: 10 at x = 5 and 30 at x = 6 give s = 40 and sx
            // = 230, so cx = 5.75. This is how the position gets finer than one pixel.
            s += d, sx += d * x, sy += d * y;
        }
    cx = sx / s;
    cy = sy / s;
    return true;
}

TEST_F(RenderTest, MeteorLightIsWhereTheTruthSaysAtEveryGrabScaleAndFrameSize) {
    struct Size {
        int scale, frame_width, frame_height;
    };
    for (const Size size :
         {Size{1, 0, 0}, Size{2, 0, 0}, Size{2, 854, 480}, Size{2, 1280, 720}, Size{2, 768, 576}}) {
        const int scale = size.frame_width > 0 ? size.frame_width : size.scale; // for the messages
        auto sc = tiny();
        sc->grab_scale = size.scale;
        sc->frame_width = size.frame_width;
        sc->frame_height = size.frame_height;
        sc->timestamp = size.frame_width == 0; // the stamp needs the grab size
        // Without flashes and frozen stretches the two renderings differ by the meteor light of
        // the frame's own instant.
        sc->flash_count = 0;
        sc->frozen_count = 0;
        // Copied after all the settings above, so the pair differs in nothing but the meteor count
        // and shares the noise seed. A setting changed on `sc` further down would be missing here
        // and show up in the difference.
        auto dark = std::make_unique<Scenario>(*sc);
        dark->meteor_count = 0;
        Renderer with, without;
        char error[256] = {};
        ASSERT_TRUE(with.init(*sc, *catalog_, error, sizeof error)) << error;
        ASSERT_TRUE(without.init(*dark, *catalog_, error, sizeof error)) << error;
        const int gw = with.grab_width(), gh = with.grab_height();
        std::vector<uint8_t> a(static_cast<size_t>(gw) * gh), b(a.size());
        std::vector<uint8_t> wa(static_cast<size_t>(with.width()) * with.height()), wb(wa.size());
        int checked = 0;
        for (int n = 0; n < with.frames(); ++n) {
            FrameInfo info, ignored;
            with.render(n, a.data(), info);
            without.render(n, b.data(), ignored);
            // With two meteors the brightest pixel could belong to either, and a very faint one
            // gives too little light for a steady centroid.
            if (info.meteor_count != 1 || info.meteors[0].peak_grey < 25) continue;
            const MeteorSample& m = info.meteors[0];
            double cx = 0, cy = 0;
            int peak = 0;
            // The window is 12 working pixels, converted to grab pixels with the larger of the two
            // axis scales so that it is wide enough on both. Scales of 2.5 and 2 would give 30.
            const int radius =
                static_cast<int>(std::ceil(12 * std::max(with.scale_x(), with.scale_y())));
            ASSERT_TRUE(brightest_blob(a, b, gw, gh, radius, cx, cy, peak));
            EXPECT_NEAR(cx, m.x_grab, 0.5) << "frame " << n << " scale " << scale;
            EXPECT_NEAR(cy, m.y_grab, 0.5) << "frame " << n << " scale " << scale;
            // The same two pictures are brought to the working size and measured again, now
            // against x_work and y_work. This tests reduce() as well: a shift of half a pixel or
            // more in the reduction would fail here although the grab check passed.
            with.reduce(a.data(), wa.data());
            without.reduce(b.data(), wb.data());
            ASSERT_TRUE(brightest_blob(wa, wb, with.width(), with.height(), 12, cx, cy, peak));
            EXPECT_NEAR(cx, m.x_work, 0.5) << "frame " << n << " scale " << scale;
            EXPECT_NEAR(cy, m.y_work, 0.5) << "frame " << n << " scale " << scale;
            ++checked;
        }
        // Guards against an empty success: if the filter above skipped nearly all frames, no
        // position would have been compared.
        EXPECT_GE(checked, 15) << "scale " << scale;
    }
}

TEST_F(RenderTest, SkyMeteorFollowsItsPathOnTheSky) {
    auto sc = tiny();
    Renderer r;
    char error[256] = {};
    ASSERT_TRUE(r.init(*sc, *catalog_, error, sizeof error)) << error;
    std::vector<uint8_t> frame(static_cast<size_t>(r.grab_width()) * r.grab_height());
    const MeteorEvent& m = sc->meteors[1];
    int seen = 0;
    for (int n = 0; n < r.frames(); ++n) {
        FrameInfo info;
        r.render(n, frame.data(), info);
        for (int i = 0; i < info.meteor_count; ++i) {
            // The `meteor` field is matched with the index in sc->meteors, so samples of the other
            // meteor are passed over.
            if (info.meteors[i].meteor != 1) continue;
            ++seen;
            // On the great circle from the begin to the end point, between them.
            const Vec3 a = equatorial_vector(m.from.a, m.from.b);
            const Vec3 b = equatorial_vector(m.to.a, m.to.b);
            const Vec3 p = equatorial_vector(info.meteors[i].ra_hours, info.meteors[i].dec_deg);
            // The cross product of the two end directions is perpendicular to the plane of the
            // great circle through them.
            const Vec3 pole{{a.v[1] * b.v[2] - a.v[2] * b.v[1], a.v[2] * b.v[0] - a.v[0] * b.v[2],
                             a.v[0] * b.v[1] - a.v[1] * b.v[0]}};
            const double norm =
                std::sqrt(pole.v[0] * pole.v[0] + pole.v[1] * pole.v[1] + pole.v[2] * pole.v[2]);
            // Projected on the unit normal, a direction on the circle gives 0. Otherwise the value
            // is the sine of its angular distance from the circle, which asin turns into degrees
            // below.
            const double off =
                (pole.v[0] * p.v[0] + pole.v[1] * p.v[1] + pole.v[2] * p.v[2]) / norm;
            EXPECT_LT(std::fabs(std::asin(off)) * 180 / M_PI, 0.01) << "frame " << n;
            // The circle test alone would accept points beyond the ends. This path runs down in
            // declination, so the two bounds confine it, with 1e-6 degree for rounding.
            EXPECT_LE(info.meteors[i].dec_deg, m.from.b + 1e-6);
            EXPECT_GE(info.meteors[i].dec_deg, m.to.b - 1e-6);
        }
    }
    // At 25 frames per second frame 22 covers 0.88 to 0.92 s and so contains the begin. The end at
    // 1.4 s is the start of frame 35, which gets no light.
    EXPECT_EQ(seen, 13); // 0.5 s from 0.9 s: frames 22 to 34
}

TEST_F(RenderTest, FrozenStretchRepeatsTheFrameBeforeItByteForByte) {
    auto sc = tiny();
    Renderer r;
    char error[256] = {};
    ASSERT_TRUE(r.init(*sc, *catalog_, error, sizeof error)) << error;
    std::vector<std::vector<uint8_t>> frames(static_cast<size_t>(r.frames()));
    std::vector<bool> frozen(frames.size());
    for (int n = 0; n < r.frames(); ++n) {
        frames[n].resize(static_cast<size_t>(r.grab_width()) * r.grab_height());
        FrameInfo info;
        r.render(n, frames[n].data(), info);
        frozen[n] = info.frozen;
    }
    // frozen start=1.6 duration=0.2: frames 40..44 repeat frame 39.
    for (int n = 0; n < r.frames(); ++n) EXPECT_EQ(frozen[n], n >= 40 && n <= 44) << n;
    for (int n = 40; n <= 44; ++n) EXPECT_EQ(frames[n], frames[39]) << n;
    // The neighbours must differ from frame 39. Otherwise the equality above would also hold for a
    // renderer that draws the same picture all the time.
    EXPECT_NE(frames[45], frames[39]);
    EXPECT_NE(frames[38], frames[39]);
}

TEST_F(RenderTest, ADimStretchTakesTheStarsLightAwayAndGivesItBack) {
    auto sc = tiny();
    sc->meteor_count = 0;
    sc->flash_count = 0;
    sc->frozen_count = 0;
    // The duration includes both ramps: the light falls from 0.4 to 0.6 s, stays at 0.2 until 1.2
    // s and is back at 1.4 s.
    sc->dims[0] = {0.4, 1.0, 0.2, 0.2}; // 0.4 s .. 1.4 s, down to 20 % over 0.2 s and back
    sc->dim_count = 1;
    Renderer r;
    char error[256] = {};
    ASSERT_TRUE(r.init(*sc, *catalog_, error, sizeof error)) << error;
    EXPECT_DOUBLE_EQ(r.star_light_factor(0.3), 1.0);
    // Halfway down the first ramp: 1 - 0.5 * (1 - 0.2) = 0.6. The value at 1.3 s mirrors it on the
    // way up.
    EXPECT_NEAR(r.star_light_factor(0.5), 0.6, 1e-12);
    EXPECT_NEAR(r.star_light_factor(0.9), 0.2, 1e-12);
    EXPECT_NEAR(r.star_light_factor(1.3), 0.6, 1e-12);
    EXPECT_DOUBLE_EQ(r.star_light_factor(1.4), 1.0);
    // The brightest star of the first frame, above the sky around it, in the middle of the
    // stretch and after it.
    const int gw = r.grab_width(), gh = r.grab_height();
    auto frame = [&](int n) {
        std::vector<uint8_t> f(static_cast<size_t>(gw) * gh);
        FrameInfo info;
        r.render(n, f.data(), info);
        return f;
    };
    const std::vector<uint8_t> first = frame(0);
    std::size_t peak = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        if (first[i] > first[peak] && first[i] < 250) peak = i;
    // Averages a small cross on the star, in which the centre counts twice (hence six samples),
    // and subtracts the mean of four sky pixels 12 away. Taking the sky off matters because the
    // dimming is expected in the star's light, not in the background.
    auto above_sky = [&](const std::vector<uint8_t>& f) {
        double sum = 0;
        for (int k = -1; k <= 1; ++k) sum += f[peak + k] + f[peak + k * gw];
        return sum / 6.0 -
               (f[peak + 12] + f[peak - 12] + f[peak + 12 * gw] + f[peak - 12 * gw]) / 4.0;
    };
    const double clear = above_sky(first);
    // The ratios below divide by this value, so the star must stand well clear of the noise.
    ASSERT_GT(clear, 40.0);
    EXPECT_NEAR(above_sky(frame(22)) / clear, 0.2, 0.1);  // 0.88 s
    EXPECT_NEAR(above_sky(frame(45)) / clear, 1.0, 0.15); // 1.8 s
}

TEST_F(RenderTest, FlashesBrightenTheirRegionOnly) {
    auto sc = tiny();
    sc->meteor_count = 0;
    Renderer r;
    char error[256] = {};
    ASSERT_TRUE(r.init(*sc, *catalog_, error, sizeof error)) << error;
    const int gw = r.grab_width(), gh = r.grab_height();
    // Renders frame n afresh and averages the rectangle from (x0, y0) up to but not including (x1,
    // y1). The frame's info goes out through the last argument.
    auto mean = [&](int n, int x0, int y0, int x1, int y1, FrameInfo& info) {
        std::vector<uint8_t> f(static_cast<size_t>(gw) * gh);
        r.render(n, f.data(), info);
        double s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) s += f[static_cast<size_t>(y) * gw + x];
        return s / ((x1 - x0) * (y1 - y0));
    };
    FrameInfo quiet, whole, part;
    // Frame 25 starts at 1.00 s, before either flash, and gives the level for the comparisons
    // below.
    const double before = mean(25, 0, 0, gw, gh / 2, quiet);
    const double during = mean(30, 0, 0, gw, gh / 2, whole); // flash 1: 1.2 s, 0.08 s
    EXPECT_EQ(quiet.flash_count, 0);
    ASSERT_EQ(whole.flash_count, 1);
    EXPECT_GT(during - before, 35.0);
    // Flash 2 (level 40) lights the upper left quarter (working 0..192 x 0..144) from 1.30 s to
    // 1.34 s: half the exposure of frame 32, so about 20 grey levels less vignetting.
    const double lit = mean(32, 0, 0, gw / 2, gh / 2, part);
    // The first flash ends at 1.28 s, exactly where frame 32 begins, so the partial flash must be
    // the only one reported.
    ASSERT_EQ(part.flash_count, 1);
    FrameInfo other;
    // The lower right quarter lies outside the flash region and is compared with the same quarter
    // of frame 25, so vignetting drops out.
    const double dark = mean(32, gw / 2, gh / 2, gw, gh, other);
    const double dark_before = mean(25, gw / 2, gh / 2, gw, gh, other);
    EXPECT_GT(lit - before, 14.0);
    EXPECT_LT(lit - before, 21.0);
    EXPECT_NEAR(dark, dark_before, 1.0);
}

TEST_F(RenderTest, SameSeedSameFramesOtherSeedOtherNoise) {
    auto sc = tiny();
    Renderer a, b, c;
    char error[256] = {};
    ASSERT_TRUE(a.init(*sc, *catalog_, error, sizeof error));
    ASSERT_TRUE(b.init(*sc, *catalog_, error, sizeof error));
    // Changed after a and b are initialised, so c is the one set up with the other seed.
    sc->seed = 8;
    ASSERT_TRUE(c.init(*sc, *catalog_, error, sizeof error));
    const size_t size = static_cast<size_t>(a.grab_width()) * a.grab_height();
    std::vector<uint8_t> fa(size), fb(size), fc(size);
    FrameInfo info;
    // Out of order on b: a frame depends on its index only.
    b.render(17, fb.data(), info);
    // Overwrites frame 17, which was rendered just to disturb any state carried from frame to
    // frame.
    b.render(3, fb.data(), info);
    a.render(3, fa.data(), info);
    c.render(3, fc.data(), info);
    EXPECT_EQ(fa, fb);
    EXPECT_NE(fa, fc);
}

TEST_F(RenderTest, StarFieldTurnsWithTheSiderealRate) {
    auto sc = tiny();
    Renderer r;
    char error[256] = {};
    ASSERT_TRUE(r.init(*sc, *catalog_, error, sizeof error));
    // A fixed camera: after one sidereal hour a star stands where a star one hour of right
    // ascension further west stood at the start.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(r.sky_to_pixel(0.0, 3.5, 60.0, x0, y0));
    // Sidereal time runs faster than clock time, so one sidereal hour takes 3600 / 1.00273790935,
    // or about 3590.17 s. With plain 3600 s the two positions would not meet.
    ASSERT_TRUE(r.sky_to_pixel(3600.0 / 1.00273790935, 4.5, 60.0, x1, y1));
    EXPECT_NEAR(x1, x0, 1e-3);
    EXPECT_NEAR(y1, y0, 1e-3);
    EXPECT_GE(r.star_interval(), 1);
    // Between two renderings of the star field no star of the picture drifts by 0.05 grab pixel.
    const double t = r.frame_time_s(r.star_interval());
    for (double y = 0; y < 288; y += 16) {
        for (double x = 0; x < 384; x += 16) {
            double ra = 0, dec = 0, xb = 0, yb = 0;
            // Takes the sky position under a grid point at time 0 and asks where it stands at t.
            // The shift is in working pixels, so it is multiplied by the grab scale before the
            // limit applies.
            r.pixel_to_sky(0.0, x, y, ra, dec);
            ASSERT_TRUE(r.sky_to_pixel(t, ra, dec, xb, yb));
            EXPECT_LT(std::hypot(xb - x, yb - y) * sc->grab_scale, 0.05) << x << "," << y;
        }
    }
}

} // namespace

namespace {

using namespace skysim;

TEST_F(RenderTest, GuidedCameraHoldsTheSkyAndItsPlateHasNoReferenceInstant) {
    auto sc = tiny();
    sc->tracking = Tracking::Guided;
    Renderer r;
    char error[256] = {};
    ASSERT_TRUE(r.init(*sc, *catalog_, error, sizeof error));
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(r.sky_to_pixel(0.0, 3.0, 55.0, x0, y0));
    ASSERT_TRUE(r.sky_to_pixel(3600.0, 3.0, 55.0, x1, y1));
    // Exact equality is wanted: with guiding, the time must not enter the mapping at all.
    EXPECT_DOUBLE_EQ(x0, x1);
    EXPECT_DOUBLE_EQ(y0, y1);
    std::vector<MeasuredStar> stars(kMaxMeasuredStars);
    const int count = measure_reference_stars(r, *sc, stars.data(), kMaxMeasuredStars);
    ASSERT_GE(count, 4);
    const std::string path = *dir_ + "/guided.ref";
    ASSERT_TRUE(
        write_reference_file(path.c_str(), *sc, r, stars.data(), count, error, sizeof error));
    const std::vector<std::string> lines = skysim_test::read_lines(path);
    // Protects the reads of lines[4] and lines[5] below.
    ASSERT_GT(lines.size(), 5u);
    EXPECT_EQ(lines[4], "OperationMode guided");
    // rfind with position 0 tests for a prefix. The noise line must follow the mode line directly,
    // which leaves no room for a reference instant between them.
    EXPECT_EQ(lines[5].rfind("NoiseLevel ", 0), 0u);
    EXPECT_EQ(lines.size(), 13u + count);
}

} // namespace

namespace {

using namespace skysim;

TEST_F(RenderTest, LightFarOutsideThePictureIsHarmless) {
    auto sc = tiny();
    sc->meteor_count = 2;
    // Pixel coordinates too large for a 32-bit int. The path obeys y = 2x + 1e12, so it passes far
    // below the picture.
    sc->meteors[0].from = {true, -1e12, -1e12};
    sc->meteors[0].to = {true, 1e12, 3e12};
    // Ends almost opposite the optical axis.
    sc->meteors[1].from = {false, 15.5, -60.0};
    sc->meteors[1].to = {false, 9.0, -30.0};
    Renderer r;
    char error[256] = {};
    ASSERT_TRUE(r.init(*sc, *catalog_, error, sizeof error));
    std::vector<uint8_t> frame(static_cast<size_t>(r.grab_width()) * r.grab_height());
    for (int n = 0; n < 40; ++n) {
        FrameInfo info;
        r.render(n, frame.data(), info);
        // Both meteors keep their times from the tiny scenario, yet no sample may be reported for
        // light that misses the picture.
        EXPECT_EQ(info.meteor_count, 0) << n;
    }
}

} // namespace
