// The meteor plot against the test's own geometry: stars land where an independent projection
// (unit vectors rotated into the view's frame) puts them, a meteor's arrow runs from its begin to
// its end point, and its radiant arc passes through the radiant of the meteor's geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/astro/meteor_plot.h"
#include "common/astro/precess_equatorial.h"

namespace astro {
namespace {

constexpr int W = 384, H = 288;
constexpr double deg = 3.141592653589793 / 180.0;

struct Vec {
    double x, y, z;
};
Vec direction(double ra, double dec) {
    return {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
}
double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec scaled(Vec a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}

// The test's own orthographic view: east (towards growing right ascension) to the left, north up,
// the hemisphere of the centre filling 85 % of the half width.
bool expected_pixel(double ra_c, double dec_c, double ra, double dec, double scale, int& col,
                    int& row) {
    Vec c = direction(ra_c, dec_c), p = direction(ra, dec);
    if (dot(c, p) <= 0.0) return false;
    Vec pole{0, 0, 1};
    Vec east = cross(pole, c);
    double n = std::sqrt(dot(east, east));
    east = n > 1e-12 ? scaled(east, 1.0 / n) : Vec{-std::sin(ra_c), std::cos(ra_c), 0};
    Vec north = cross(c, east);
    double x = -dot(p, east), y = dot(p, north);
    col = static_cast<int>(std::floor(W / 2 + x * scale));
    row = H - 1 - static_cast<int>(std::floor(H / 2 + y * scale));
    return true;
}

struct Charts {
    std::vector<std::uint8_t> field, copy, sky[9];
    MeteorPlotCharts views;
    ChartView centres[9];
    Charts() {
        auto view = [](std::vector<std::uint8_t>& b) {
            b.assign(W * H, 7);
            return core::GreyView{b.data(), W, H, W};
        };
        views.field = view(field);
        views.field_copy = view(copy);
        for (int i = 0; i < 9; ++i) views.sky[i] = view(sky[i]);
        whole_sky_views(centres);
    }
    std::uint8_t at(const std::vector<std::uint8_t>& b, int c, int r) const {
        return b[static_cast<std::size_t>(r) * W + c];
    }
};

const double sky_centres[9][2] = {{0, 90},  {90, 45},  {270, 45},  {0, 0},  {120, 0},
                                  {240, 0}, {90, -45}, {270, -45}, {0, -90}};

TEST(MeteorPlot, StarsLandWhereAnIndependentProjectionPutsThem) {
    Charts c;
    FieldChart field = field_chart(300 * deg, 30 * deg, 30, W, H, false, 0, 0, 0);
    CatalogRecord stars[] = {
        {1, 0.5f, 18.5f, 35.0f, 0},  {2, 2.0f, 5.25f, -20.0f, 0}, {3, 3.5f, 13.0f, 60.0f, 0},
        {4, 4.2f, 21.0f, -70.0f, 0}, {5, 5.0f, 20.1f, 31.0f, 0},  {6, 5.6f, 19.9f, 29.0f, 0},
        {7, 1.0f, 20.0f, 30.0f, 0}, // after the first star past the limit: never read
    };
    draw_plot_background(c.views, c.centres, field, stars, 7, nullptr, 0);
    const double scale = W * 0.5 / 0.85;
    int checked = 0;
    for (int i = 0; i < 4; ++i) {
        const CatalogRecord& s = stars[i];
        for (int k = 0; k < 9; ++k) {
            int col, row;
            if (!expected_pixel(sky_centres[k][0] * deg, sky_centres[k][1] * deg,
                                s.ra_hours * 15 * deg, s.dec_deg * deg, scale, col, row))
                continue;
            if (col < 0 || row < 0 || col >= W || row >= H) continue;
            EXPECT_EQ(c.at(c.sky[k], col, row), 255) << "star " << s.number << " chart " << k;
            ++checked;
        }
    }
    EXPECT_GE(checked, 8);
    // The field chart: stars down to its limit (5.5 for a 30-degree field); the first fainter one
    // ends the reading (its diamond has no size), so the bright record after it is never drawn.
    EXPECT_FLOAT_EQ(field.magnitude_limit, 5.5f);
    int col, row;
    ASSERT_TRUE(expected_pixel(300 * deg, 30 * deg, stars[4].ra_hours * 15 * deg,
                               stars[4].dec_deg * deg, field.pixels_per_unit, col, row));
    EXPECT_EQ(c.at(c.field, col, row), 255);
    ASSERT_TRUE(expected_pixel(300 * deg, 30 * deg, 20.0 * 15 * deg, 30 * deg,
                               field.pixels_per_unit, col, row));
    EXPECT_EQ(c.at(c.field, col, row), 0);
    ASSERT_TRUE(expected_pixel(270 * deg, 45 * deg, 20.0 * 15 * deg, 30 * deg, scale, col, row));
    EXPECT_EQ(c.at(c.sky[2], col, row), 0);
    EXPECT_EQ(c.field, c.copy);

    // A star at the celestial pole: the centre of chart 1, on no chart of the equator or the
    // south.
    Charts pole;
    CatalogRecord polaris{9, 2.0f, 0.0f, 90.0f, 0};
    draw_plot_background(pole.views, pole.centres, field, &polaris, 1, nullptr, 0);
    EXPECT_EQ(pole.at(pole.sky[0], W / 2, H - 1 - H / 2), 255);
    for (int k = 3; k < 9; ++k) {
        for (std::uint8_t v : pole.sky[k]) ASSERT_EQ(v, 0) << "chart " << k + 1;
    }
}

TEST(MeteorPlot, FieldChartExtentScaleAndLimit) {
    // 180/F is an integer division: F = 7 gives 25, not 25.7.
    FieldChart f7 = field_chart(0, 0, 7, W, H, false, 0, 0, 0);
    EXPECT_NEAR(f7.extent, 25 * std::sin(7 * 3.141592653589793 / 360) * (384.0 * 7 / 288), 1e-9);
    FieldChart f30 = field_chart(1.0, 0.5, 30, W, H, false, 0, 0, 0);
    EXPECT_NEAR(f30.extent, 6 * std::sin(15 * deg) * 40, 1e-9);
    EXPECT_NEAR(f30.pixels_per_unit, 192 / f30.extent * 180, 1e-9);
    EXPECT_DOUBLE_EQ(f30.view.ra_rad, 1.0);
    // Unguided: the middle of the rest of the night, a wider chart, at most 144.
    // At J2000.0 the turn is about the J2000 pole: right ascension only.
    FieldChart u = field_chart(1.0, 0.5, 30, W, H, true, 2.0, 5.0, 0.0);
    EXPECT_NEAR(u.view.ra_rad, 1.0 + 2.0 * 3.141592653589793 / 12 + 5.0 * 3.141592653589793 / 24,
                1e-12);
    EXPECT_NEAR(u.view.dec_rad, 0.5, 1e-12);
    // In December 2026 about the pole of date: precessed, turned by 4.5 h, precessed back.
    const double t_cent = 0.2696;
    FieldChart d = field_chart(1.0, 0.5, 30, W, H, true, 2.0, 5.0, t_cent);
    double ra_date = 0, dec_date = 0, ra = 0, dec = 0;
    precess_equatorial(1.0, 0.5, 0.0, t_cent, ra_date, dec_date);
    precess_equatorial(ra_date + 4.5 * 3.141592653589793 / 12, dec_date, t_cent, 0.0, ra, dec);
    EXPECT_NEAR(d.view.ra_rad, ra, 1e-9);
    EXPECT_NEAR(d.view.dec_rad, dec, 1e-9);
    EXPECT_GT(std::fabs(d.view.dec_rad - 0.5), 1e-3);
    EXPECT_DOUBLE_EQ(u.extent, 144.0);
    EXPECT_FLOAT_EQ(u.magnitude_limit, 4.7f);
    const double limits[][2] = {{101, 4.7}, {100, 5.0}, {65, 5.5}, {50, 6.0}, {40, 6.5},
                                {30, 7.0},  {25, 7.5},  {20, 8.0}, {5, 8.0}};
    for (const auto& l : limits)
        EXPECT_FLOAT_EQ(chart_magnitude_limit(l[0]), static_cast<float>(l[1]));
}

// A meteor on the meridian through a radiant: P1 40 degrees south of the radiant, P2 five
// degrees further, P1 in the zenith.
PlotMeteor meteor_from_radiant(double ra_r, double dec_r, double slow_extra_deg) {
    PlotMeteor m;
    m.begin_ra_rad = m.end_ra_rad = ra_r;
    m.begin_dec_rad = dec_r - 40 * deg;
    m.end_dec_rad = dec_r - 45 * deg;
    m.sidereal_time_rad = m.begin_ra_rad;
    m.latitude_rad = m.begin_dec_rad; // P1 in the zenith: sin h = 1
    // The slow meteor's radiant distance 40 + slow_extra degrees: the radiant lies between the
    // fast and the slow meteor's.
    m.angular_velocity_deg_s = std::sin((40 + slow_extra_deg + 5) * deg) * 20 / 88.4 / deg;
    return m;
}

TEST(MeteorPlot, ArrowFromBeginToEndAndRadiantArcThroughTheRadiant) {
    Charts c;
    FieldChart field = field_chart(300 * deg, 30 * deg, 30, W, H, false, 0, 0, 0);
    draw_plot_background(c.views, c.centres, field, nullptr, 0, nullptr, 0);
    const double ra_r = 270 * deg, dec_r = 70 * deg;
    PlotMeteor m = meteor_from_radiant(ra_r, dec_r, 10);
    draw_plot_meteor(c.views, c.centres, field, m);
    const double scale = W * 0.5 / 0.85;
    // Chart 3 (270, +45) sees the meteor and the radiant.
    int c1, r1, c2, r2, cr, rr;
    ASSERT_TRUE(
        expected_pixel(270 * deg, 45 * deg, m.begin_ra_rad, m.begin_dec_rad, scale, c1, r1));
    ASSERT_TRUE(expected_pixel(270 * deg, 45 * deg, m.end_ra_rad, m.end_dec_rad, scale, c2, r2));
    ASSERT_TRUE(expected_pixel(270 * deg, 45 * deg, ra_r, dec_r, scale, cr, rr));
    EXPECT_EQ(c.at(c.sky[2], c1, r1), 255);
    // The end point itself is left out; the barbs start there and run back.
    double len = std::hypot(c2 - c1, r2 - r1);
    int before_c = static_cast<int>(std::floor(c1 + (c2 - c1) * (len - 1) / len + 0.5));
    int before_r = static_cast<int>(std::floor(r1 + (r2 - r1) * (len - 1) / len + 0.5));
    EXPECT_EQ(c.at(c.sky[2], before_c, before_r), 255);
    EXPECT_EQ(c.at(c.sky[2], c2, r2), 255); // the barbs' first pixel
    // The arc (value 32, additive over the cleared chart) within a pixel of the radiant.
    int best = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            best = std::max<int>(best, c.at(c.sky[2], cr + dx, rr + dy));
    EXPECT_GE(best, 32);
    // On the field chart and its copy the arrow, no arc.
    ASSERT_TRUE(expected_pixel(300 * deg, 30 * deg, m.begin_ra_rad, m.begin_dec_rad,
                               field.pixels_per_unit, c1, r1));
    if (c1 >= 0 && c1 < W && r1 >= 0 && r1 < H) {
        EXPECT_EQ(c.at(c.field, c1, r1), 255);
        EXPECT_EQ(c.at(c.copy, c1, r1), 255);
    }
    // A second meteor adds; nothing is cleared.
    std::vector<std::uint8_t> before = c.sky[2];
    PlotMeteor m2 = meteor_from_radiant(250 * deg, 65 * deg, 10);
    draw_plot_meteor(c.views, c.centres, field, m2);
    for (std::size_t i = 0; i < before.size(); ++i) ASSERT_GE(c.sky[2][i], before[i]) << i;
}

TEST(MeteorPlot, RadiantArcLimitsAndTheHorizon) {
    PlotMeteor m = meteor_from_radiant(270 * deg, 85 * deg, 10);
    RadiantArc arc;
    ASSERT_TRUE(radiant_arc(m, arc));
    // Fast s > 1: the arc starts at pi/2 - d from P1.
    m.angular_velocity_deg_s = 60.0;
    ASSERT_TRUE(radiant_arc(m, arc));
    Vec p1 = direction(m.begin_ra_rad, m.begin_dec_rad);
    double first = std::acos(dot(p1, direction(arc.ra_rad[0], arc.dec_rad[0])));
    EXPECT_NEAR(first, 90 * deg - 5 * deg, 1e-6);
    // A meteor at or below the horizon has no arc (no division by zero).
    m.latitude_rad = -m.begin_dec_rad;
    m.sidereal_time_rad = m.begin_ra_rad + 3.141592653589793;
    EXPECT_FALSE(radiant_arc(m, arc));
}

} // namespace
} // namespace astro
