// The plate's photometric calibration: the plain-data fit run on the reference star table, its
// coefficients stored in the plate, and the report lines.
#include "synthetic_plate.h"

#include "common/astro/photometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(PlatePhotometry, StoresTheFitOfTheReferenceStars) {
    auto plate = astro_test::make_plate();
    astro_test::place_stars(*plate, astro_test::CameraModel{}, 60);
    plate->stars[7].sum = 0; // measured for position only
    plate->stars[7].mag = 9.5f;
    std::vector<astro::PhotometryStar> stars;
    for (int i = 0; i < plate->star_count; ++i)
        stars.push_back(astro::photometry_star(plate->stars[i]));
    std::vector<float> residuals(stars.size());
    const astro::PhotometryFit fit = astro::photometric_calibration(
        stars.data(), static_cast<int>(stars.size()), residuals.data());

    EXPECT_EQ(astro::photometric_calibration(*plate), fit.points);
    EXPECT_GE(fit.points, 5);
    EXPECT_EQ(plate->photometric_slope, fit.coefficients.slope);
    EXPECT_EQ(plate->photometric_zero_point, fit.coefficients.zero_point);
    EXPECT_EQ(plate->colour_slope, fit.coefficients.color_slope);
    EXPECT_EQ(plate->colour_offset, fit.coefficients.color_offset);
    EXPECT_EQ(plate->nominal_limiting_mag, fit.coefficients.nominal_limit_mag);
    // The faintest catalog magnitude among stars with a pixel sum: star 7 does not count.
    float faintest = 0;
    for (int i = 0; i < plate->star_count; ++i)
        if (plate->stars[i].sum > 0) faintest = std::max(faintest, plate->stars[i].mag);
    EXPECT_EQ(plate->faintest_mag, faintest);
    EXPECT_NEAR(plate->photometric_slope, -2.5f, 0.05f);

    EXPECT_EQ(astro::photometric_rms(*plate), fit.rms_mag);
    float r = 99;
    EXPECT_FALSE(astro::photometric_residual(*plate, plate->stars[7], r));
    ASSERT_TRUE(astro::photometric_residual(*plate, plate->stars[3], r));
    EXPECT_EQ(r, residuals[3]);
    EXPECT_EQ(astro::star_magnitude(*plate, 100.0f),
              astro::star_magnitude(astro::photometric_coefficients(*plate), 100.0f));
}

TEST(PlatePhotometry, OneBinReplacesEarlierCoefficientsWithoutNaN) {
    // A plate calibrated before, then given stars all in one 0.1-mag bin: one point, refused,
    // and nothing of the earlier calibration or any NaN is left in the plate.
    auto plate = astro_test::make_plate();
    astro_test::place_stars(*plate, astro_test::CameraModel{}, 20);
    ASSERT_GE(astro::photometric_calibration(*plate), 5);
    for (int i = 0; i < plate->star_count; ++i) plate->stars[i].mag = 3.02f + 0.003f * i;
    EXPECT_EQ(astro::photometric_calibration(*plate), 1);
    EXPECT_EQ(plate->photometric_slope, 0.0f);
    EXPECT_FLOAT_EQ(plate->photometric_zero_point, 3.05f);
    EXPECT_EQ(plate->colour_slope, 0.0f);
    EXPECT_EQ(plate->colour_offset, 0.0f);
    EXPECT_FLOAT_EQ(plate->faintest_mag, 3.02f + 0.003f * 19);
    EXPECT_TRUE(std::isfinite(plate->nominal_limiting_mag));
    EXPECT_TRUE(std::isfinite(astro::photometric_rms(*plate)));
}

TEST(PlatePhotometry, ReportIsOneMessageALineOfTheSharedText) {
    auto plate = astro_test::make_plate();
    plate->photometric_slope = -2.512f;
    plate->photometric_zero_point = -1.25f;
    plate->colour_slope = 0.125f;
    plate->colour_offset = 0.0625f;
    plate->nominal_limiting_mag = 8.94f;
    astro_test::CollectingSink sink;
    astro::report_photometry(*plate, sink);
    ASSERT_EQ(sink.lines.size(), 3u);
    EXPECT_EQ(sink.lines[0], "Photometric equation    : -2.512 log(pixelsum) - 1.250\n");
    EXPECT_EQ(sink.lines[1], "Color index correction  : 0.125 (B-V) + 0.062\n");
    EXPECT_EQ(sink.lines[2], "Nominal lim. magnitude  : 8.9 mag\n\n");
    char text[300];
    astro::format_photometry_report(astro::photometric_coefficients(*plate), text, sizeof text);
    EXPECT_EQ(sink.all(), text);
}

} // namespace
