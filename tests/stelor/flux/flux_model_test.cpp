// The minute flux model: the zenith attraction, the layer height, the altitude factor, the
// trail widening of fast meteors, the minute's collection area and the sidereal time across
// midnight; the radiant geometry over a zenith camera.
#include <gtest/gtest.h>

#include <cmath>

#include "common/astro/local_sidereal_time.h"
#include "stelor/flux/flux_model.h"
#include "stelor/flux/sky_camera.h"

namespace {

using namespace stelor::flux;

TEST(FluxModel, ZenithAttractionLiftsSlowMeteorsMost) {
    struct Case {
        double alt_deg;
        int v_km_s;
        double lifted_deg;
    };
    // Values of a' = a + (z/2 - asin(sin(z/2) sqrt(V^2 - 125)/V)), z/2 = 45 - a/2, worked out
    // apart from the code.
    for (Case c : {Case{90, 40, 90.0}, Case{0, 59, 1.02894}, Case{0, 12, 30.11673},
                   Case{30, 35, 31.71852}, Case{-8, 71, -7.18433}}) {
        EXPECT_NEAR(zenith_attraction_alt_deg(c.alt_deg, c.v_km_s), c.lifted_deg, 1e-4)
            << c.alt_deg << " " << c.v_km_s;
    }
}

TEST(FluxModel, LayerHeightAndAltitudeFactor) {
    EXPECT_DOUBLE_EQ(layer_height_km(59, 45.0), 0.48 * 59 + 79 - 4.5);
    // Above 10 deg the factor is sin(alt); below it the curved-layer form, which joins it at
    // 10 deg and stays positive with the radiant at the horizon.
    EXPECT_NEAR(altitude_factor(90.0, 100.0), 1.0, 1e-12);
    EXPECT_NEAR(altitude_factor(30.0, 100.0), 0.5, 1e-12);
    EXPECT_NEAR(altitude_factor(10.0, 100.0), altitude_factor(10.0001, 100.0), 2e-4);
    const double s = std::sqrt(100.0 * 100.0 + 12742.0 * 100.0);
    EXPECT_NEAR(altitude_factor(0.0, 100.0), 100.0 / (2.0 * s), 1e-12);
    EXPECT_GT(altitude_factor(-5.0, 100.0), 0.0);
}

TEST(FluxModel, TrailWideningOfFastMeteors) {
    struct Case {
        double p, s, widening;
    };
    for (Case c : {Case{0.5, 2, 1.0}, Case{1.0, 2, 1.0}, Case{2.0, 2, 4.0 / 3.0}, Case{3.0, 2, 1.5},
                   Case{6.0, 2, 3.0}, Case{2.0, 3, 1.0}, Case{3.0, 3, 1.2}}) {
        EXPECT_NEAR(speed_widening(c.p, c.s), c.widening, 1e-12) << c.p << " " << c.s;
    }
    // Continuous at both joints.
    EXPECT_NEAR(speed_widening(2.999999, 2), speed_widening(3.0, 2), 1e-6);
    EXPECT_NEAR(speed_widening(1.000001, 2), 1.0, 1e-6);
}

TEST(FluxModel, MinuteCollectionArea) {
    // LM 5.5, A = 1000 km^2, one full minute: (1/60) 1000 / 3 km^2 h.
    EXPECT_NEAR(minute_eca(60.0, 5.5, 1000.0, 3.0), 1000.0 / 60.0 / 3.0, 1e-9);
    // Teff 45 s is 0.750 min; LM is taken to a hundredth.
    EXPECT_DOUBLE_EQ(rounded_teff_min(45.0), 0.75);
    EXPECT_DOUBLE_EQ(rounded_teff_min(59.99), 1.0);
    EXPECT_NEAR(rounded_lm(5.456), 5.46, 1e-12);
    EXPECT_NEAR(minute_eca(45.0, 6.5, 600.0, 2.2), 0.75 / 60.0 * 600.0, 1e-9);
    // No limiting magnitude, no area; at the end of the run the lm history takes it all the same.
    EXPECT_EQ(minute_eca(60.0, 0.0, 1000.0, 3.0), 0.0);
    EXPECT_EQ(minute_eca(60.0, -1.0, 1000.0, 3.0), 0.0);
    EXPECT_NEAR(minute_eca(60.0, 0.0, 1000.0, 3.0, true), 1000.0 / 60.0 / std::pow(3.0, 6.5),
                1e-12);
}

TEST(FluxModel, SiderealTimeRunsOnAcrossMidnight) {
    CollectionGrid grid;
    grid.reference_year = 2020;
    grid.reference_month = 8;
    grid.reference_day = 12;
    grid.reference_lst_hours = 20.0;
    // Two clock minutes around midnight are two sidereal minutes, not a day less 23 h 58 min.
    const double before = lst_at(grid, 2020, 8, 12, 23, 59);
    const double after = lst_at(grid, 2020, 8, 13, 0, 1);
    double step = after - before;
    if (step < 0) step += 24.0;
    EXPECT_NEAR(step, 2.0 / 60.0 * 1.00273790935, 1e-6);
    // Across the end of a month too.
    grid.reference_year = 2021;
    grid.reference_month = 1;
    grid.reference_day = 31;
    EXPECT_NEAR(lst_at(grid, 2021, 2, 1, 0, 0),
                std::fmod(20.0 + 24.0 * (1.0 + 1.0 / 365.256363), 24.0), 1e-9);
}

// A zenith camera at 48 deg N; the radiant placed at a chosen altitude on the meridian.
class ZenithField : public ::testing::Test {
  protected:
    void SetUp() override {
        cam_.lat_deg = 48.0;
        cam_.alt_deg = 90.0;
        cam_.fov_deg = 30.0;
        cam_.lst_hours = astro::local_sidereal_time_0h(12, 8, 2020, 11.0);
        plate_ = cam_.plate(11.0);
        astro::MappingState mapping;
        CollectionInput input;
        CollectionTotals totals;
        ASSERT_EQ(start_collection_area(*plate_, mapping, 2020, 8, 12, input, grid_, totals),
                  CollectionStatus::ok);
        settings_.minimum_velocity_deg_s = 1.0;
        settings_.maximum_velocity_deg_s = 200.0;
        settings_.min_star_diameter_px = 2.0;
    }

    // A radiant on the southern meridian at the geometric altitude alt_deg, at the grid's
    // reference instant.
    void radiant_at(double alt_deg, double& ra_rad, double& dec_rad) const {
        dec_rad = (cam_.lat_deg - 90.0 + alt_deg) * flux_test::deg;
        ra_rad = cam_.lst_hours * 15.0 * flux_test::deg;
    }

    flux_test::SkyCamera cam_;
    std::unique_ptr<astro::Plate> plate_;
    CollectionGrid grid_;
    FluxSettings settings_;
};

TEST_F(ZenithField, RadiantGeometryOfTheField) {
    double ra = 0, dec = 0;
    radiant_at(89.999, ra, dec);
    RadiantArea top = radiant_area(grid_, settings_, ra, dec, 59, 2.2, cam_.lst_hours);
    EXPECT_TRUE(top.counted);
    EXPECT_NEAR(top.alt_deg, 89.999, 0.01);
    // A radiant in the middle of the field: the mean distance is a few degrees (about half the
    // field's half-diagonal) and the layer height follows the velocity.
    EXPECT_GT(top.mean_distance_deg, 5.0);
    EXPECT_LT(top.mean_distance_deg, 16.0);
    EXPECT_NEAR(top.height_km, 0.48 * 59 + 79 - 9.0, 0.01);
    // Seen from the radiant's side the meteors are short and slow.
    radiant_at(30.0, ra, dec);
    RadiantArea low = radiant_area(grid_, settings_, ra, dec, 59, 2.2, cam_.lst_hours);
    EXPECT_GT(low.mean_distance_deg, 55.0);
    EXPECT_GT(low.mean_velocity_deg_s, top.mean_velocity_deg_s);
    EXPECT_GT(low.mean_loss_mag, top.mean_loss_mag);
    // An hour later the same radiant has moved west and down; the cells turned with the sky.
    RadiantArea later = radiant_area(grid_, settings_, ra, dec, 59, 2.2, cam_.lst_hours + 1.0);
    EXPECT_LT(later.alt_deg, low.alt_deg);
    // Far below the horizon nothing is counted.
    radiant_at(-30.0, ra, dec);
    RadiantArea below = radiant_area(grid_, settings_, ra, dec, 59, 2.2, cam_.lst_hours);
    EXPECT_FALSE(below.counted);
    EXPECT_EQ(below.area_km2, 0.0);
    EXPECT_EQ(below.mean_distance_deg, 0.0);
}

TEST_F(ZenithField, InterlacedVideoHalvesTheApparentSpeed) {
    double ra = 0, dec = 0;
    radiant_at(40.0, ra, dec);
    RadiantArea frames = radiant_area(grid_, settings_, ra, dec, 66, 2.0, cam_.lst_hours);
    settings_.interlaced = true;
    RadiantArea fields = radiant_area(grid_, settings_, ra, dec, 66, 2.0, cam_.lst_hours);
    EXPECT_GT(frames.mean_loss_mag, 0.0);
    EXPECT_LT(fields.mean_loss_mag, frames.mean_loss_mag);
    EXPECT_GT(fields.area_km2, frames.area_km2);
}

TEST_F(ZenithField, VelocityLimitsRemoveTheArea) {
    double ra = 0, dec = 0;
    radiant_at(45.0, ra, dec);
    RadiantArea all = radiant_area(grid_, settings_, ra, dec, 40, 2.5, cam_.lst_hours);
    EXPECT_GT(all.area_km2, 0.0);
    settings_.minimum_velocity_deg_s = 500.0;
    settings_.maximum_velocity_deg_s = 1000.0;
    RadiantArea none = radiant_area(grid_, settings_, ra, dec, 40, 2.5, cam_.lst_hours);
    EXPECT_EQ(none.area_km2, 0.0);
    EXPECT_DOUBLE_EQ(none.mean_velocity_deg_s, all.mean_velocity_deg_s);
}

} // namespace
