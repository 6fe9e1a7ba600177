// The plate model: the fit recovers a known camera, leave-one-out errors single out a misplaced
// star, the order follows the star count, and the time and drift corrections move the sky as it
// moves in 24 hours.
#include "synthetic_plate.h"

#include "common/astro/astro_constants.h"
#include "common/astro/compute_plate.h"
#include "common/astro/drift_rotate.h"
#include "common/astro/fit_plate.h"
#include "common/astro/gaussj.h"
#include "common/astro/julian_date.h"
#include "common/astro/local_sidereal_time.h"
#include "common/astro/pixel_to_sky.h"
#include "common/astro/position_error.h"
#include "common/astro/precess_equatorial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using astro_test::CameraModel;
using astro_test::CollectingSink;

constexpr int width = 384;
constexpr int height = 288;

struct Image {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(width * height, 7);
    core::GreyView view{bytes.data(), width, height, width};
};

astro::ReferenceSettings centre_settings(const CameraModel& model) {
    astro::ReferenceSettings settings;
    settings.noise_level = 10;
    settings.max_star_diameter_px = 5.0f;
    settings.min_star_diameter_px = 2.0f;
    settings.video_brightness = 128;
    settings.video_contrast = 100;
    settings.centre_x_px = static_cast<float>(model.centre_x);
    settings.centre_y_px = static_cast<float>(model.centre_y);
    return settings;
}

// Largest error (arcseconds) of the plate against the model over a grid of the image.
double worst_error_arcsec(const astro::Plate& plate, const CameraModel& model) {
    double worst = 0.0;
    for (int y = 3; y < height; y += 17)
        for (int x = 3; x < width; x += 19) {
            float dec = 0, ra = 0;
            astro::plate_to_sky(plate, static_cast<float>(x), static_cast<float>(y), dec, ra);
            double true_ra = 0, true_dec = 0;
            model.sky(x, y, true_ra, true_dec);
            worst = std::max(worst, astro::position_error_arcmin(ra, dec, true_ra, true_dec) * 60);
        }
    return worst;
}

TEST(FitPlate, RecoversGnomonicPlateWithCubicDistortion) {
    // Order 3 absorbs the cubic distortion. What is left is the rounding of the float catalog
    // positions and direction cosines (a few hundredths of an arcsecond); allowed 0.2".
    const CameraModel model;
    auto plate = astro_test::make_plate();
    astro_test::place_stars(*plate, model, 60);
    plate->order = 3;
    CollectingSink sink;
    Image overlay;
    astro::PlateQuality quality;
    ASSERT_TRUE(astro::compute_plate(*plate, astro::MappingState{}, core::CivilTime{},
                                     centre_settings(model), overlay.view, sink, quality));
    EXPECT_EQ(plate->order, 3);
    EXPECT_EQ(plate->term_count, 10);
    EXPECT_LT(worst_error_arcsec(*plate, model), 0.2);
    EXPECT_LT(quality.mean_l1o_arcmin, 0.2 / 60);
    // The tangent point is the sky position of the plate centre.
    double ra0 = 0, dec0 = 0;
    model.sky(model.centre_x, model.centre_y, ra0, dec0);
    EXPECT_NEAR(plate->alpha0_rad * 12.0 / astro::pi, ra0, 1e-5);
    EXPECT_NEAR(plate->delta0_rad * 180.0 / astro::pi, dec0, 1e-4);
    EXPECT_EQ(plate->x0_px, 192.0f);
    // Vertical field of view: 287 pixels of 0.1 degrees in the tangent plane, widened by the
    // distortion and narrowed by the projection.
    EXPECT_EQ(quality.frame_size_deg, 28);
}

TEST(FitPlate, LowerOrdersLeaveTheDistortion) {
    // Without the cubic terms the 1-pixel distortion (6') stays; a linear plate of an undistorted
    // camera is still fitted to well under an arcsecond.
    CameraModel model;
    auto plate = astro_test::make_plate();
    astro_test::place_stars(*plate, model, 60);
    plate->order = 1;
    CollectingSink sink;
    Image overlay;
    astro::PlateQuality quality;
    ASSERT_TRUE(astro::compute_plate(*plate, astro::MappingState{}, core::CivilTime{},
                                     centre_settings(model), overlay.view, sink, quality));
    EXPECT_GT(worst_error_arcsec(*plate, model), 60.0);

    model.k_per_px2 = 0.0;
    model.scale_deg_per_px = 0.01; // 3 degree field: the tangent plane is nearly flat
    astro_test::place_stars(*plate, model, 20);
    plate->order = 1;
    ASSERT_TRUE(astro::compute_plate(*plate, astro::MappingState{}, core::CivilTime{},
                                     centre_settings(model), overlay.view, sink, quality));
    EXPECT_LT(worst_error_arcsec(*plate, model), 0.2);
}

TEST(FitPlate, LeaveOneOutFlagsAMisplacedStar) {
    const CameraModel model;
    auto plate = astro_test::make_plate();
    astro_test::place_stars(*plate, model, 100);
    plate->order = 3;
    // Star 17's catalog position is off by 0.1 degree in declination (6').
    plate->stars[17].dec_deg += 0.1f;
    CollectingSink sink;
    Image overlay;
    astro::PlateQuality quality;
    ASSERT_TRUE(astro::compute_plate(*plate, astro::MappingState{}, core::CivilTime{},
                                     centre_settings(model), overlay.view, sink, quality));
    EXPECT_GT(plate->position_error_arcmin[17], 5.0f);
    for (int i = 0; i < plate->star_count; ++i) {
        if (i == 17) continue;
        EXPECT_LT(plate->position_error_arcmin[i], plate->position_error_arcmin[17] / 3) << i;
    }
    // The misplaced star gets the largest marker.
    const int x = static_cast<int>(plate->stars[17].x), y = static_cast<int>(plate->stars[17].y);
    EXPECT_EQ(overlay.view.row(y)[x + 6], 255);
    EXPECT_EQ(overlay.view.row(y + 6)[x], 255);
}

TEST(FitPlate, StarAtTheTangentPointHasZeroStandardCoordinates) {
    const CameraModel model;
    auto plate = astro_test::make_plate();
    astro_test::place_stars(*plate, model, 12);
    CollectingSink sink;
    ASSERT_TRUE(astro::fit_plate(*plate, sink));
    float xi = 1, eta = 1;
    const double ra = plate->alpha0_rad * 12.0 / astro::pi;
    const double dec = plate->delta0_rad * 180.0 / astro::pi;
    ASSERT_TRUE(astro::tangent_coordinates(*plate, static_cast<float>(ra), static_cast<float>(dec),
                                           xi, eta));
    EXPECT_NEAR(xi, 0.0f, 1e-6);
    EXPECT_NEAR(eta, 0.0f, 1e-6);
    // The centre from the stars is the normalised sum of their unit vectors, the reference
    // pixel their mean position.
    double sx = 0;
    for (int i = 0; i < 12; ++i) sx += plate->stars[i].x;
    EXPECT_NEAR(plate->x0_px, sx / 12, 1e-3);
}

TEST(ComputePlate, OrderFollowsTheStarCount) {
    struct Case {
        int stars, asked, order, terms;
    };
    const Case cases[] = {{6, 3, 1, 3},   {6, 2, 1, 3},  {7, 3, 2, 6},  {10, 3, 2, 6},
                          {11, 3, 3, 10}, {11, 1, 1, 3}, {30, 2, 2, 6}, {4, 1, 1, 3}};
    const CameraModel model;
    for (const Case& c : cases) {
        auto plate = astro_test::make_plate();
        astro_test::place_stars(*plate, model, c.stars);
        plate->order = static_cast<std::int16_t>(c.asked);
        CollectingSink sink;
        Image overlay;
        astro::PlateQuality quality;
        ASSERT_TRUE(astro::compute_plate(*plate, astro::MappingState{}, core::CivilTime{},
                                         centre_settings(model), overlay.view, sink, quality));
        EXPECT_EQ(plate->order, c.order) << c.stars << " stars";
        EXPECT_EQ(plate->term_count, c.terms) << c.stars << " stars";
        const std::string line = "Order of plate constants: " + std::to_string(c.order) + "\n";
        EXPECT_NE(sink.all().find(line), std::string::npos);
    }
}

TEST(Gaussj, SolvesAndInverts) {
    astro::GaussjMatrix a = {};
    astro::GaussjColumns b = {};
    const double m[3][3] = {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i + 1][j + 1] = m[i][j];
    b[1][1] = 3, b[2][1] = 5, b[3][1] = 5; // x = (1, 1, 1)
    b[1][2] = 2, b[2][2] = 1, b[3][2] = 0; // x = (1, 0, 0)
    ASSERT_EQ(astro::gaussj(a, 3, b), astro::GaussjStatus::ok);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(b[i][1], 1.0, 1e-12);
        EXPECT_NEAR(b[i][2], i == 1 ? 1.0 : 0.0, 1e-12);
        for (int j = 1; j <= 3; ++j) {
            double product = 0;
            for (int k = 1; k <= 3; ++k) product += m[i - 1][k - 1] * a[k][j];
            EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-12);
        }
    }
}

TEST(Gaussj, SingularMatrixIsAFailureResult) {
    astro::GaussjMatrix a = {};
    astro::GaussjColumns b = {};
    a[1][1] = 1, a[1][2] = 2, a[2][1] = 2, a[2][2] = 4;
    EXPECT_EQ(astro::gaussj(a, 2, b), astro::GaussjStatus::zero_pivot);
    EXPECT_STREQ(astro::gaussj_message(astro::GaussjStatus::zero_pivot),
                 "GAUSSJ: Singular Matrix-2\n");
    EXPECT_STREQ(astro::gaussj_message(astro::GaussjStatus::pivot_twice),
                 "GAUSSJ: Singular Matrix-1\n");
    astro::GaussjMatrix nan_matrix = {};
    nan_matrix[1][1] = std::nan("");
    EXPECT_NE(astro::gaussj(nan_matrix, 1, b), astro::GaussjStatus::ok);

    // Stars on one line cannot fix a plate: the fit and the plate computation fail with the
    // message and the program goes on.
    auto plate = astro_test::make_plate();
    plate->star_count = 5;
    for (int i = 0; i < 5; ++i)
        plate->stars[i] = {3.0f, 0.5f, 100, 5.0f + i * 0.01f, 30.0f, 10.0f + i * 10, 50.0f};
    CollectingSink sink;
    EXPECT_FALSE(astro::fit_plate(*plate, sink));
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0], "GAUSSJ: Singular Matrix-2\n");
    Image overlay;
    astro::PlateQuality quality;
    EXPECT_FALSE(astro::compute_plate(*plate, astro::MappingState{}, core::CivilTime{},
                                      astro::ReferenceSettings{}, overlay.view, sink, quality));
}

// A plate fitted to the model, for the time-correction tests.
std::unique_ptr<astro::Plate> fitted_plate(const CameraModel& model) {
    auto plate = astro_test::make_plate();
    astro_test::place_stars(*plate, model, 40);
    plate->order = 3;
    CollectingSink sink;
    Image overlay;
    astro::PlateQuality quality;
    EXPECT_TRUE(astro::compute_plate(*plate, astro::MappingState{}, core::CivilTime{},
                                     centre_settings(model), overlay.view, sink, quality));
    return plate;
}

// A mapping with its reference instant at 2026-12-18 20:30:15.
astro::MappingState state_at(astro::OperationMode mode) {
    astro::MappingState state;
    state.mode = mode;
    state.reference_year = 2026, state.reference_month = 12, state.reference_day = 18;
    state.reference_hour = 20, state.reference_minute = 30, state.reference_second = 15;
    return state;
}

// A frame instant in December 2026.
core::CivilTime at(int day, int hour, int minute, float seconds) {
    return {2026, 12, day, hour, minute, seconds};
}

TEST(PixelToSky, GuidedIgnoresTheFrameTime) {
    const CameraModel model;
    auto plate = fitted_plate(model);
    float dec0 = 0, ra0 = 0;
    astro::plate_to_sky(*plate, 100.0f, 200.0f, dec0, ra0);
    for (int hour = 0; hour < 24; hour += 5) {
        auto state = state_at(astro::OperationMode::guided);
        auto instant = at(19, hour, 7, 33.5f);
        float dec = 0, ra = 0;
        astro::pixel_to_sky(*plate, state, instant, 100.0f, 200.0f, dec, ra);
        EXPECT_EQ(dec, dec0);
        EXPECT_EQ(ra, ra0);
    }
}

TEST(PixelToSky, UnguidedFollowsTheSiderealRotation) {
    const CameraModel model;
    auto plate = fitted_plate(model);
    float dec0 = 0, ra0 = 0;
    astro::plate_to_sky(*plate, 300.0f, 40.0f, dec0, ra0);
    // Every hour of a day from the reference instant on, across midnight and the date change;
    // also an hour before the reference instant.
    for (int step = -1; step <= 24; ++step) {
        const int total_minutes = 20 * 60 + 30 + step * 60;
        const int day = 18 + total_minutes / (24 * 60);
        const int minutes_of_day = total_minutes % (24 * 60);
        auto state = state_at(astro::OperationMode::unguided);
        auto instant = at(day, minutes_of_day / 60, minutes_of_day % 60, 15.0f);
        float dec = 0, ra = 0;
        astro::pixel_to_sky(*plate, state, instant, 300.0f, 40.0f, dec, ra);
        const double elapsed = astro::sidereal_hours_elapsed(step / 24.0);
        EXPECT_NEAR(state.elapsed_sidereal_hours, elapsed, 1e-9) << step;
        // The sky turns about the mean pole of the frame's date: precessed there, turned,
        // precessed back.
        const double t_cent =
            (astro::julian_date(
                 instant.day +
                     (instant.hour + instant.minute / 60.0 + instant.seconds / 3600.0) / 24.0,
                 2026, 12) -
             2451545.0) /
            36525.0;
        double ra_date = 0, dec_date = 0, ra_back = 0, dec_back = 0;
        astro::precess_equatorial(ra0 * astro::radians_per_hour, dec0 * astro::radians_per_degree,
                                  0.0, t_cent, ra_date, dec_date);
        astro::precess_equatorial(ra_date + elapsed * astro::radians_per_hour, dec_date, t_cent,
                                  0.0, ra_back, dec_back);
        EXPECT_NEAR(ra, ra_back * astro::hours_per_radian, 2e-5) << step;
        EXPECT_NEAR(dec, dec_back * astro::degrees_per_radian, 2e-4) << step;
        EXPECT_GE(ra, 0.0f);
        EXPECT_LT(ra, 24.0f);
    }
    // Exactly 24 clock hours later: 24.0657 sidereal hours, that is 0.0657 h more.
    auto state = state_at(astro::OperationMode::unguided);
    auto instant = at(19, 20, 30, 15.0f);
    float dec = 0, ra = 0;
    astro::pixel_to_sky(*plate, state, instant, 300.0f, 40.0f, dec, ra);
    EXPECT_NEAR(std::fmod(ra - ra0 + 24.0, 24.0), 0.0657, 1e-4);
}

TEST(PixelToSky, ElapsedTimeAcrossTheNewYear) {
    // Reference 2026-12-31 23:00:00, frame 2027-01-01 01:00:00: two clock hours.
    astro::MappingState state;
    state.mode = astro::OperationMode::unguided;
    state.reference_year = 2026, state.reference_month = 12, state.reference_day = 31;
    state.reference_hour = 23;
    core::CivilTime instant{2027, 1, 1, 1, 0, 0.0f};
    const CameraModel model;
    auto plate = fitted_plate(model);
    float dec = 0, ra = 0;
    astro::pixel_to_sky(*plate, state, instant, 10.0f, 10.0f, dec, ra);
    EXPECT_NEAR(state.elapsed_sidereal_hours, 2.0 * (1.0 + 1.0 / 365.256363), 1e-9);
    // Before the reference instant the elapsed time is negative.
    instant = {2026, 12, 31, 22, 0, 0.0f};
    astro::pixel_to_sky(*plate, state, instant, 10.0f, 10.0f, dec, ra);
    EXPECT_NEAR(state.elapsed_sidereal_hours, -(1.0 + 1.0 / 365.256363), 1e-9);
}

TEST(PixelToSky, RightAscensionWrapsAtMidnight) {
    // A plate whose reference pixel looks at 23.99 h; 0.02 h of sidereal time later it is 0.01 h.
    auto plate = astro_test::make_plate();
    plate->alpha0_rad = static_cast<float>(23.99 * astro::pi / 12.0);
    plate->delta0_rad = 0.2f;
    plate->x0_px = 100, plate->y0_px = 100;
    plate->order = 1;
    plate->term_count = 3;
    plate->coefficients[1][1] = 1e-3;
    plate->coefficients[2][2] = 1e-3;
    const double a0 = plate->alpha0_rad, d0 = plate->delta0_rad;
    plate->c[0] = static_cast<float>(std::cos(d0) * std::cos(a0));
    plate->c[1] = static_cast<float>(std::cos(d0) * std::sin(a0));
    plate->c[2] = static_cast<float>(std::sin(d0));
    plate->e1[0] = static_cast<float>(std::sin(a0));
    plate->e1[1] = static_cast<float>(-std::cos(a0));
    auto state = state_at(astro::OperationMode::unguided);
    auto instant = at(18, 20, 30, 15.0f);
    const double days = 0.02 / 24.0 / (1.0 + 1.0 / 365.256363);
    instant.seconds += static_cast<float>(days * 86400.0);
    float dec = 0, ra = 0;
    astro::pixel_to_sky(*plate, state, instant, 100.0f, 100.0f, dec, ra);
    EXPECT_NEAR(ra, 0.01, 2e-4);
}

TEST(PixelToSky, DriftingMountAtSiderealRateActsGuided) {
    // A drift frame equal to the equatorial frame with the full drift rate (15.042 per sidereal
    // hour) cancels the sky's rotation; with drift rate 0 the mount stands still (unguided).
    const CameraModel model;
    auto plate = fitted_plate(model);
    float dec0 = 0, ra0 = 0;
    astro::plate_to_sky(*plate, 50.0f, 250.0f, dec0, ra0);
    auto state = state_at(astro::OperationMode::drifting);
    auto instant = at(19, 3, 10, 0.0f);
    state.drift_c = 15.042f;
    float dec = 0, ra = 0;
    astro::pixel_to_sky(*plate, state, instant, 50.0f, 250.0f, dec, ra);
    EXPECT_NEAR(ra, ra0, 1e-4);
    EXPECT_NEAR(dec, dec0, 1e-4);

    auto still = state_at(astro::OperationMode::drifting);
    still.drift_a_deg = 40.0f, still.drift_b_deg = 25.0f, still.drift_c = 0.0f;
    auto unguided = state_at(astro::OperationMode::unguided);
    float dec_u = 0, ra_u = 0;
    astro::pixel_to_sky(*plate, still, instant, 50.0f, 250.0f, dec, ra);
    astro::pixel_to_sky(*plate, unguided, instant, 50.0f, 250.0f, dec_u, ra_u);
    EXPECT_NEAR(ra, ra_u, 2e-4);
    EXPECT_NEAR(dec, dec_u, 2e-3);
}

TEST(DriftRotate, AxesAndRoundTrip) {
    struct Case {
        float a, b, ra, dec;
        float ra_out, dec_out;
    };
    // Forward: about the pole by +a (0h moves to a/15 h), then about the new y axis by +b
    // (the x axis tips towards the south pole).
    const Case cases[] = {{90, 0, 0, 0, 6, 0},   {0, 0, 7.5f, 20, 7.5f, 20},
                          {0, 90, 0, 0, 0, -90}, {180, 0, 3, -10, 15, -10},
                          {0, 30, 0, 0, 0, -30}, {0, 30, 6, 0, 6, 0}};
    astro::DriftCache cache;
    for (const Case& c : cases) {
        float dec = 0, ra = 0;
        astro::drift_rotate(cache, c.a, c.b, c.ra, c.dec, false, dec, ra);
        EXPECT_NEAR(dec, c.dec_out, 1e-3) << c.a << " " << c.b;
        if (std::fabs(c.dec_out) < 89.0f) {
            EXPECT_NEAR(ra, c.ra_out, 1e-4) << c.a << " " << c.b;
        }
    }
    for (float a : {0.0f, 37.0f, 200.0f, 359.0f})
        for (float b : {-80.0f, -5.0f, 0.0f, 45.0f, 90.0f})
            for (float ra = 0.5f; ra < 24.0f; ra += 3.7f)
                for (float dec = -75.0f; dec <= 75.0f; dec += 25.0f) {
                    float dec1 = 0, ra1 = 0, dec2 = 0, ra2 = 0;
                    astro::drift_rotate(cache, a, b, ra, dec, false, dec1, ra1);
                    astro::drift_rotate(cache, a, b, ra1, dec1, true, dec2, ra2);
                    EXPECT_LT(astro::position_error_arcmin(ra, dec, ra2, dec2), 0.01);
                    EXPECT_TRUE(cache.valid);
                    EXPECT_EQ(cache.a_deg, a);
                }
}

} // namespace
