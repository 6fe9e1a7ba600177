/*
 * Checks the per-pixel sky map built from a gnomonic plate: its stored sines and cosines, the
 * search for the pixel nearest to a star, the angular distance from a pixel to a star, and the
 * sidereal time elapsed since the map's instant. The fixture builds one map for 21:30:15.6. Tests
 * turn a pixel into a sky position with the plate and expect the search to lead back to that
 * pixel.
 */
#include "common/astro/sky_map.h"

#include "common/astro/gnomonic_plate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using astro_test::GnomonicPlate;
using astro_test::target_of;

// Spherical law of cosines in double precision, a reference independent of the map's own distance.
// Right ascension is in hours, so its difference is multiplied by 15 to give degrees.
double separation_deg(const astro::SkyPosition& a, const astro::SkyPosition& b) {
    const double d = M_PI / 180;
    const double c = std::sin(a.dec_deg * d) * std::sin(b.dec_deg * d) +
                     std::cos(a.dec_deg * d) * std::cos(b.dec_deg * d) *
                         std::cos((a.ra_hours - b.ra_hours) * 15 * d);
    // Rounding can lift the cosine of nearly equal positions just above 1, where acos returns NaN.
    return std::acos(std::min(1.0, c)) / d;
}

class SkyMapTest : public ::testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running on a map that was not built.
    void SetUp() override {
        ASSERT_TRUE(
            astro::build_sky_map(plate.width, plate.height, plate.mapping(), 21, 30, 15.6f, map));
    }
    GnomonicPlate plate;
    astro::SkyMap map;
};

TEST_F(SkyMapTest, HoldsSinesAndCosinesOfEveryPixelAndTheInstant) {
    ASSERT_EQ(map.sin_ra.size(), 384u * 288u);
    const astro::SkyPosition p = plate.sky(17, 250);
    // Pixels are stored row by row: row 250, column 17 is element 96017.
    const std::size_t i = 250 * 384 + 17;
    EXPECT_NEAR(map.sin_ra[i], std::sin(p.ra_hours * M_PI / 12), 1e-6);
    EXPECT_NEAR(map.cos_ra[i], std::cos(p.ra_hours * M_PI / 12), 1e-6);
    EXPECT_NEAR(map.sin_dec[i], std::sin(p.dec_deg * M_PI / 180), 1e-6);
    EXPECT_NEAR(map.cos_dec[i], std::cos(p.dec_deg * M_PI / 180), 1e-6);
    EXPECT_EQ(map.instant.hour, 21);
    EXPECT_EQ(map.instant.minute, 30);
    // The whole second is rounded, 15.6 to 16, while hours keeps the fraction.
    EXPECT_EQ(map.instant.second, 16);
    EXPECT_NEAR(map.instant.hours, 21.5 + 15.6 / 3600, 1e-7);
}

TEST_F(SkyMapTest, RefusesAnEmptySize) {
    astro::SkyMap empty;
    EXPECT_FALSE(astro::build_sky_map(0, 288, plate.mapping(), 0, 0, 0, empty));
    // The size is valid here; the default-constructed mapping is what must be refused.
    EXPECT_FALSE(astro::build_sky_map(384, 288, astro::PixelToSky{}, 0, 0, 0, empty));
}

TEST_F(SkyMapTest, StarOnTheCentrePixelIsFoundWithoutAMove) {
    const astro::NearestPixel n = astro::find_nearest_pixel(map, target_of(plate.sky(192, 144)));
    EXPECT_EQ(n.column, 192);
    EXPECT_EQ(n.row, 144);
    // Zero moves at (384 / 2, 288 / 2) means that the search starts on the centre pixel.
    EXPECT_EQ(n.moves, 0);
    // Single-precision cos d of a position with itself rounds to 1 or just below it.
    EXPECT_LT(n.distance_deg, 0.025f);
}

TEST_F(SkyMapTest, FindsThePixelOfPositionsAllOverTheImage) {
    const double pixel_deg = plate.field_deg / plate.height;
    const int cases[][2] = {{0, 0},     {383, 0},   {0, 287},  {383, 287}, {191, 143},
                            {193, 145}, {100, 200}, {300, 20}, {5, 150},   {250, 280}};
    for (const auto& c : cases) {
        const astro::NearestPixel n =
            astro::find_nearest_pixel(map, target_of(plate.sky(c[0], c[1])));
        EXPECT_LE(std::abs(n.column - c[0]), 1) << c[0] << "," << c[1];
        EXPECT_LE(std::abs(n.row - c[1]), 1) << c[0] << "," << c[1];
        // The index may be off by one, but the reported distance must stay below half a pixel's
        // angle.
        EXPECT_LT(n.distance_deg, 0.5 * pixel_deg) << c[0] << "," << c[1];
    }
}

TEST_F(SkyMapTest, StarOutsideTheImageIsFoundAtTheEdgePixel) {
    const double pixel_deg = plate.field_deg / plate.height;
    // The star's position is fractional and may lie beyond the image; pixels_away is its distance
    // from the expected edge pixel, such as 385.5 - 383 = 2.5.
    struct Case {
        double column, row;
        int edge_column, edge_row;
        double pixels_away;
    };
    const Case cases[] = {
        {-1.5, 100, 0, 100, 1.5},    {385.5, 60, 383, 60, 2.5}, {120, -2.5, 120, 0, 2.5},
        {300, 291.0, 300, 287, 4.0}, {-2.5, 144, 0, 144, 2.5},
    };
    for (const Case& c : cases) {
        const astro::NearestPixel n =
            astro::find_nearest_pixel(map, target_of(plate.sky(c.column, c.row)));
        EXPECT_EQ(n.column, c.edge_column) << c.column << "," << c.row;
        EXPECT_EQ(n.row, c.edge_row) << c.column << "," << c.row;
        // Away from the centre a gnomonic pixel spans a little less than F / H.
        EXPECT_NEAR(
            n.distance_deg,
            separation_deg(plate.sky(c.column, c.row), plate.sky(c.edge_column, c.edge_row)), 0.025)
            << c.column << "," << c.row;
        EXPECT_LT(n.distance_deg, c.pixels_away * pixel_deg) << c.column << "," << c.row;
        // Together with the line above this allows for the shrinking scale: a star 2.5 pixels out
        // must measure between 2.125 and 2.5 nominal pixels.
        EXPECT_GT(n.distance_deg, 0.85 * c.pixels_away * pixel_deg) << c.column << "," << c.row;
    }
}

TEST(MapDistance, IsZeroForIdenticalPositionsAndHalfACircleForOpposite) {
    GnomonicPlate plate;
    plate.width = plate.height = 3;
    astro::SkyMap map;
    ASSERT_TRUE(astro::build_sky_map(3, 3, plate.mapping(), 0, 0, 0, map));
    const astro::SkyPosition p = plate.sky(1, 1);
    // In single precision cos d of identical positions rounds to 1 or just below it; below gives
    // at most about 0.02 degrees.
    EXPECT_LT(astro::map_distance_deg(map, 1, 1, target_of(p)), 0.025f);
    // The opposite point is 12 hours further in right ascension, wrapped below 24, with the
    // declination negated.
    const astro::SkyPosition opposite{std::fmod(p.ra_hours + 12, 24), -p.dec_deg};
    EXPECT_NEAR(astro::map_distance_deg(map, 1, 1, target_of(opposite)), 180.0f, 0.05f);
}

TEST(SiderealHoursSinceMap, CountsAcrossMidnight) {
    struct Case {
        int map_h, map_m;
        float map_s;
        int h, m;
        float s;
        double solar_hours;
    };
    // The last two rows bracket the switch to the next day: it lies between half a second and two
    // seconds before the map's instant.
    const Case cases[] = {
        {23, 59, 0, 0, 1, 0, 2.0 / 60},            // the next day
        {21, 0, 0, 22, 30, 0, 1.5},                // the same night
        {22, 0, 0, 22, 0, 0, 0},                   // the map's own instant
        {22, 0, 10, 22, 0, 9.5f, -0.5 / 3600},     // half a second before: not a day later
        {22, 0, 10, 22, 0, 8.0f, 24 - 2.0 / 3600}, // two seconds before: taken as a day later
    };
    for (const Case& c : cases) {
        astro::MapInstant instant;
        instant.hours = c.map_h + c.map_m / 60.0 + c.map_s / 3600.0;
        // Converts solar to sidereal hours: 1.5 becomes about 1.5041.
        const double expected = c.solar_hours * (1 + 1 / 365.256363);
        EXPECT_NEAR(astro::sidereal_hours_since_map(instant, c.h, c.m, c.s), expected, 1e-6)
            << c.h << ":" << c.m << ":" << c.s;
    }
}

} // namespace
