// The sky fit of a meteor: the great circle and time law of a synthetic meteor with noise and an
// outlier, the least number of points kept, two-point and degenerate trails, and the time law's
// line and parabola.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "common/astro/pixel_to_sky.h"
#include "common/astro/plate.h"
#include "stelor/meteor/great_circle_fit.h"
#include "stelor/meteor/time_law_fit.h"

#include "sphere_vectors.h"

namespace {

namespace mt = stelor::meteor;

using namespace sphere_testing;

void angles(V3 u, float& ra_h, float& dec_d) {
    double ra = 0, dec = 0;
    to_hours_deg(u, ra, dec);
    ra_h = static_cast<float>(ra);
    dec_d = static_cast<float>(dec);
}

double separation_deg(float ra1, float dec1, float ra2, float dec2) {
    const double c = dot(unit_hours_deg(ra1, dec1), unit_hours_deg(ra2, dec2));
    return std::acos(std::min(1.0, c)) / kDeg;
}

// A meteor on the great circle through start (ra, dec) heading towards `toward`, moving
// omega deg/s from time t0 in steps of dt; cross-track offsets in degrees per point.
struct Synthetic {
    std::vector<float> t, ra, dec, true_ra, true_dec;
    V3 pole{};
};
Synthetic make_meteor(int n, double omega, double t0, double dt, const std::vector<double>& off,
                      const std::vector<double>& along) {
    Synthetic s;
    const V3 e1 = unit_hours_deg(5.0, 30.0);
    const V3 pole = norm(cross(e1, unit_hours_deg(6.0, 20.0)));
    const V3 e2 = cross(pole, e1);
    s.pole = pole;
    for (int i = 0; i < n; ++i) {
        double t = t0 + dt * i;
        const double phi = omega * (dt * i) * kDeg;
        const V3 on = comb(std::cos(phi), e1, std::sin(phi), e2);
        float ra = 0, dec = 0;
        angles(on, ra, dec);
        s.true_ra.push_back(ra);
        s.true_dec.push_back(dec);
        const double c = off[i] * kDeg, a = along[i] * kDeg;
        const V3 along_on = comb(std::cos(phi + a), e1, std::sin(phi + a), e2);
        const V3 u = comb(std::cos(c), along_on, std::sin(c), pole);
        angles(u, ra, dec);
        if (t >= 60.0) t -= 60.0;
        s.t.push_back(static_cast<float>(t));
        s.ra.push_back(ra);
        s.dec.push_back(dec);
    }
    return s;
}

struct FitOut {
    std::vector<float> ra, dec;
    std::vector<std::int32_t> rejected;
    mt::TrailFit fit;
    bool ok = false;
};
FitOut run_fit(const Synthetic& s, double limit_deg) {
    FitOut o;
    const int n = static_cast<int>(s.t.size());
    o.ra.assign(n, 0);
    o.dec.assign(n, 0);
    o.rejected.assign(n, -1);
    mt::TrailPoints p{n, s.t.data(), s.ra.data(), s.dec.data()};
    o.ok = mt::trail_fit(p, limit_deg, o.ra.data(), o.dec.data(), o.rejected.data(), o.fit);
    return o;
}

// Two pixels' worth of angle: a field 30 degrees high on 288 rows.
constexpr double kLimit = 2.0 * 30.0 / 288.0;

TEST(TrailFit, NoisyMeteorLosesItsOutlier) {
    std::mt19937 rng(12345);
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<double> off(20), along(20);
    for (int i = 0; i < 20; ++i) {
        off[i] = noise(rng);
        along[i] = noise(rng);
    }
    off[4] = 5.0 * 30.0 / 288.0; // the fifth point five pixels' worth off the trail
    const Synthetic s = make_meteor(20, 15.0, 23.5, 0.04, off, along);
    const FitOut o = run_fit(s, kLimit);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.fit.used_points, 19);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(o.rejected[i], i == 4 ? 1 : 0) << i;
    EXPECT_NEAR(o.fit.angular_velocity_deg_per_s, 15.0, 0.3);
    // The rms of the 0.01 deg noise in two directions.
    EXPECT_GT(o.fit.accuracy_deg, 0.005);
    EXPECT_LT(o.fit.accuracy_deg, 0.025);
    // Every fitted position, the rejected one included, lies near the true trail.
    for (int i = 0; i < 20; ++i)
        EXPECT_LT(separation_deg(o.ra[i], o.dec[i], s.true_ra[i], s.true_dec[i]), 0.03) << i;
    float pra = 0, pdec = 0;
    angles(s.pole, pra, pdec);
    EXPECT_LT(separation_deg(static_cast<float>(o.fit.pole_ra_hours),
                             static_cast<float>(o.fit.pole_dec_deg), pra, pdec),
              0.2);
}

TEST(TrailFit, ExactTrailAcrossAMinuteChange) {
    const std::vector<double> zero(10, 0.0);
    const Synthetic s = make_meteor(10, 20.0, 59.82, 0.04, zero, zero);
    ASSERT_LT(s.t[9], s.t[0]); // the seconds wrap
    const FitOut o = run_fit(s, kLimit);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.fit.used_points, 10);
    EXPECT_NEAR(o.fit.angular_velocity_deg_per_s, 20.0, 1e-3);
    EXPECT_LT(o.fit.accuracy_deg, 1e-4);
    for (int i = 0; i < 10; ++i)
        EXPECT_LT(separation_deg(o.ra[i], o.dec[i], s.ra[i], s.dec[i]), 1e-3) << i;
}

TEST(TrailFit, KeepsAtLeastThreeAndHalfThePoints) {
    struct Case {
        int n, kept;
    } cases[] = {{3, 3}, {4, 3}, {6, 3}, {7, 3}, {10, 5}, {20, 10}};
    for (const Case& c : cases) {
        std::vector<double> off(c.n), along(c.n, 0.0);
        for (int i = 0; i < c.n; ++i) off[i] = (i % 2 ? 1.0 : -1.0) * (1.0 + 0.37 * (i % 5));
        const FitOut o = run_fit(make_meteor(c.n, 10.0, 10.0, 0.04, off, along), kLimit);
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.fit.used_points, c.kept) << c.n;
        int rejected = 0;
        for (int r : o.rejected) rejected += r;
        EXPECT_EQ(rejected, c.n - c.kept) << c.n;
    }
}

TEST(TrailFit, OneAndTwoPointsAndDegenerateTrails) {
    const float t[] = {10.0f, 10.5f, 11.0f};
    const float ra[] = {2.0f, 2.0f, 2.0f};
    const float dec[] = {0.0f, 10.0f, 20.0f};
    float fra[3], fdec[3];
    std::int32_t rej[3] = {7, 7, 7};
    mt::TrailFit fit;
    ASSERT_TRUE(mt::trail_fit({1, t, ra, dec}, kLimit, fra, fdec, rej, fit));
    EXPECT_EQ(fit.angular_velocity_deg_per_s, 0.0);
    EXPECT_EQ(fit.used_points, 1);
    EXPECT_EQ(rej[0], 0);
    ASSERT_TRUE(mt::trail_fit({2, t, ra, dec}, kLimit, fra, fdec, rej, fit));
    EXPECT_NEAR(fit.angular_velocity_deg_per_s, 20.0, 1e-4);
    EXPECT_EQ(fit.accuracy_deg, 0.0);
    EXPECT_EQ(fra[1], ra[1]);
    EXPECT_EQ(fdec[1], dec[1]);
    // Two points across a minute change.
    const float tw[] = {59.9f, 0.4f};
    ASSERT_TRUE(mt::trail_fit({2, tw, ra, dec}, kLimit, fra, fdec, rej, fit));
    EXPECT_NEAR(fit.angular_velocity_deg_per_s, 20.0, 1e-3);
    // All points at one sky position define no great circle.
    const float same_ra[] = {2.0f, 2.0f, 2.0f}, same_dec[] = {5.0f, 5.0f, 5.0f};
    EXPECT_FALSE(mt::trail_fit({3, t, same_ra, same_dec}, kLimit, fra, fdec, rej, fit));
    EXPECT_EQ(fra[2], 2.0f);
    EXPECT_EQ(fdec[2], 5.0f);
}

TEST(TrailFit, TrackMappedThroughAKnownPlate) {
    // A first-order plate of 30/288 deg per pixel about (192, 144), tangent point RA 20h,
    // Dec +40: straight image lines are great circles on the sky (gnomonic projection).
    auto plate = std::make_unique<astro::Plate>();
    const double scale = 30.0 / 288.0 * kDeg, a0 = 20.0 * kPi / 12.0, d0 = 40.0 * kDeg;
    plate->order = 1;
    plate->term_count = 3;
    plate->x0_px = 192.0f;
    plate->y0_px = 144.0f;
    plate->alpha0_rad = static_cast<float>(a0);
    plate->delta0_rad = static_cast<float>(d0);
    plate->coefficients[1][1] = scale;
    plate->coefficients[2][2] = scale;
    const V3 c = unit_hours_deg(20.0, 40.0);
    plate->c[0] = static_cast<float>(c.x);
    plate->c[1] = static_cast<float>(c.y);
    plate->c[2] = static_cast<float>(c.z);
    plate->e1[0] = static_cast<float>(std::sin(a0));
    plate->e1[1] = static_cast<float>(-std::cos(a0));
    plate->e2[0] = static_cast<float>(std::sin(d0) * std::cos(a0));
    plate->e2[1] = static_cast<float>(std::sin(d0) * std::sin(a0));
    plate->e2[2] = static_cast<float>(-std::cos(d0));

    // 20 points from (170, 120) at (4, 3) pixels per frame, 0.2-pixel jitter across the line, the
    // fifth point 5 pixels off.
    const int n = 20;
    std::vector<float> t(n), ra(n), dec(n), fra(n), fdec(n);
    std::vector<std::int32_t> rej(n);
    const double jitter[4] = {0.2, -0.1, -0.2, 0.1};
    for (int i = 0; i < n; ++i) {
        const double off = i == 4 ? 5.0 : jitter[i % 4];
        const float x = static_cast<float>(170.0 + 4.0 * i - 0.6 * off);
        const float y = static_cast<float>(120.0 + 3.0 * i + 0.8 * off);
        t[i] = static_cast<float>(41.0 + 0.04 * i);
        astro::plate_to_sky(*plate, x, y, dec[i], ra[i]);
    }
    mt::TrailFit fit;
    ASSERT_TRUE(mt::trail_fit({n, t.data(), ra.data(), dec.data()}, 2.0 * 30.0 / 288.0, fra.data(),
                              fdec.data(), rej.data(), fit));
    EXPECT_EQ(fit.used_points, 19);
    EXPECT_EQ(rej[4], 1);
    // 5 pixels per frame of 0.104 deg at 25 frames per second, about 13 deg/s; the independent
    // value from the ends' separation over the time between them.
    float ra0 = 0, dec0 = 0, ra1 = 0, dec1 = 0;
    astro::plate_to_sky(*plate, 170.0f, 120.0f, dec0, ra0);
    astro::plate_to_sky(*plate, 170.0f + 4.0f * 19, 120.0f + 3.0f * 19, dec1, ra1);
    const double expected = separation_deg(ra0, dec0, ra1, dec1) / (0.04 * 19);
    EXPECT_NEAR(expected, 5.0 * 30.0 / 288.0 * 25.0, 0.3);
    EXPECT_NEAR(fit.angular_velocity_deg_per_s, expected, 0.02 * expected);
    // The jitter of 0.1 to 0.2 pixels: rms about 0.016 deg.
    EXPECT_LT(fit.accuracy_deg, 0.2 * 30.0 / 288.0);
    EXPECT_GT(fit.accuracy_deg, 0.05 * 30.0 / 288.0);
}

TEST(TimeLaw, LineBelowEightPointsParabolaFromEight) {
    // y = t^2 on t = 0..6: least-squares line slope cov(t, y)/var(t) = 168/28 = 6.
    double t[8], y[8], f[8];
    for (int i = 0; i < 8; ++i) {
        t[i] = i;
        y[i] = i * i;
    }
    EXPECT_NEAR(mt::time_law_fit(7, t, y, nullptr, f), 6.0, 1e-9);
    EXPECT_NEAR(f[0], -5.0, 1e-9); // intercept 13 - 6*3 = -5
    EXPECT_NEAR(f[6], 31.0, 1e-9);
    // Eight points: the parabola is exact, its slope at t = 0 is 0.
    EXPECT_NEAR(mt::time_law_fit(8, t, y, nullptr, f), 0.0, 1e-9);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(f[i], y[i], 1e-9);
    // One of eight points rejected: a line again, and the rejected point gets its fitted value.
    int rejected[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_NEAR(mt::time_law_fit(8, t, y, rejected, f), 6.0, 1e-9);
    EXPECT_NEAR(f[7], -5.0 + 6.0 * 7.0, 1e-9);
    // Seconds within a minute: y = 2 (t - 35)^2 + 3 (t - 35) + 1, slope at the first point.
    double ts[10], ys[10], fs[10];
    for (int i = 0; i < 10; ++i) {
        ts[i] = 35.2 + 0.04 * i;
        const double u = ts[i] - 35.0;
        ys[i] = 2 * u * u + 3 * u + 1;
    }
    EXPECT_NEAR(mt::time_law_fit(10, ts, ys, nullptr, fs), 4.0 * 0.2 + 3.0, 1e-7);
    // No two distinct times: the mean, slope 0.
    const double tt[] = {1.0, 1.0}, yy[] = {2.0, 4.0};
    double ff[2];
    EXPECT_EQ(mt::time_law_fit(2, tt, yy, nullptr, ff), 0.0);
    EXPECT_NEAR(ff[1], 3.0, 1e-12);
}

} // namespace
