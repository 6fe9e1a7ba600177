/*
 * Checks the fit that turns a star's pixel sum into a magnitude, from the bare least-squares line
 * up to the printed report. The calibration tests build stars from a known equation, m + C (B-V) +
 * D = A log10(s) + B, and expect the fit to return its terms. Stars are gathered into 0.1-mag bins
 * first, so the expected values allow for bin centres and for the bins trimmed at both ends. The
 * remaining tests cover degenerate input, which must give finite results, and the text made from
 * the coefficients.
 */
#include "common/astro/photometry_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The points lie on y = 2 - 2.5 x: x = 1 gives -0.5 and x = 5 gives -10.5.
TEST(LinearFit, RecoversAnExactLine) {
    const float x[] = {1, 2, 3, 4, 5};
    const float y[] = {-0.5f, -3, -5.5f, -8, -10.5f};
    const astro::LinearFitResult r = astro::linear_fit(5, x, y);
    EXPECT_TRUE(r.determined);
    EXPECT_FLOAT_EQ(r.slope, -2.5f);
    EXPECT_FLOAT_EQ(r.intercept, 2.0f);
}

TEST(LinearFit, UndeterminedLineGivesZeroSlopeAndTheMean) {
    const float x[] = {2, 2, 2};
    const float y[] = {1, 2, 6};
    struct Case {
        int n;
        float intercept;
    };
    // No points give 0, one point gives its own y, and three points at the same x give their mean,
    // (1 + 2 + 6) / 3 = 3. In none of these cases does x vary, so a slope would divide by zero.
    for (const Case c : {Case{0, 0.0f}, Case{1, 1.0f}, Case{3, 3.0f}}) {
        const astro::LinearFitResult r = astro::linear_fit(c.n, x, y);
        EXPECT_FALSE(r.determined) << c.n;
        EXPECT_EQ(r.slope, 0.0f) << c.n;
        EXPECT_FLOAT_EQ(r.intercept, c.intercept) << c.n;
    }
}

TEST(LinearFit, SumsKeepPrecisionForLargeOffsets) {
    // Points far from the origin: single-precision sums would lose the slope.
    std::vector<float> x, y;
    // The sum of x squared reaches about 9e9, where neighbouring floats are 1024 apart, while the
    // spread about the mean that determines the slope is only about 8300.
    for (int i = 0; i < 1000; ++i) {
        x.push_back(3000.0f + 0.01f * i);
        y.push_back(0.5f * x.back() + 1.0f);
    }
    const astro::LinearFitResult r = astro::linear_fit(1000, x.data(), y.data());
    EXPECT_NEAR(r.slope, 0.5f, 1e-3f);
}

// Stars that obey m + 0.12 (B-V) - 0.05 = -2.5 log10(s) + 21 exactly, spread over 2..7 mag.
std::vector<astro::PhotometryStar> model_stars() {
    std::vector<astro::PhotometryStar> stars;
    for (int i = 0; i < 200; ++i) {
        const float m = 2.0f + 0.025f * i;
        // 37 and 120 share no factor, so the colours step through all 120 values from -0.2 to
        // about 1.35 in scattered order. A colour that grew with magnitude could not be told apart
        // from the slope.
        const float bv = -0.2f + 0.013f * ((i * 37) % 120);
        const float instrumental = m + 0.12f * bv - 0.05f;
        // Solves the model for s. Star 0 has m = 2 and B-V = -0.2, so the left side is 1.926 and s
        // = 10^7.63, about 4.3e7.
        stars.push_back({m, bv, std::pow(10.0f, (21.0f - instrumental) / 2.5f)});
    }
    return stars;
}

TEST(PhotometricCalibration, RecoversTheInstrumentAndColourTerms) {
    std::vector<astro::PhotometryStar> stars = model_stars();
    std::vector<float> residuals(stars.size());
    const astro::PhotometryFit fit = astro::photometric_calibration(
        stars.data(), static_cast<int>(stars.size()), residuals.data());
    const astro::PhotometricCoefficients& k = fit.coefficients;
    // About 50 occupied bins, trimmed by a tenth of the range at each end.
    EXPECT_GE(fit.points, 38);
    EXPECT_LE(fit.points, 44);
    EXPECT_NEAR(k.slope, -2.5f, 0.03f);
    EXPECT_NEAR(k.color_slope, 0.12f, 0.02f);
    // Only B - D is determined: m + C (B-V) + D = A log10(s) + B.
    EXPECT_NEAR(k.zero_point - k.color_offset, 21.0f + 0.05f, 0.05f);
    EXPECT_LT(fit.rms_mag, 0.03f);
    // The last star is the faintest at 6.975 mag. It counts although its bin lies in the trimmed
    // end.
    EXPECT_FLOAT_EQ(k.faintest_mag, stars.back().magnitude);
    EXPECT_NEAR(k.nominal_limit_mag, k.slope * std::log10(15.0f) + k.zero_point, 1e-5f);
    // The rms is taken over the individual stars, not over the fitted bins.
    double squares = 0;
    for (float r : residuals) squares += r * r;
    EXPECT_NEAR(std::sqrt(squares / stars.size()), fit.rms_mag, 1e-5);
    // The magnitude from the pixel sum is the instrumental one, so the catalog value needs its
    // colour terms added before the two compare.
    EXPECT_NEAR(astro::star_magnitude(k, stars[50].pixel_sum),
                stars[50].magnitude + k.color_slope * stars[50].b_v + k.color_offset, 0.05f);
}

TEST(PhotometricCalibration, StarsInOneBinGiveOnePointAndAreRefused) {
    std::vector<astro::PhotometryStar> stars;
    // The magnitudes run from 3.01 to 3.086, all inside the bin from 3.0 to 3.1.
    for (int i = 0; i < 20; ++i) stars.push_back({3.01f + 0.004f * i, 0.1f * (i % 5), 500.0f + i});
    const astro::PhotometryFit fit =
        astro::photometric_calibration(stars.data(), static_cast<int>(stars.size()), nullptr);
    EXPECT_EQ(fit.points, 1);
    EXPECT_LT(fit.points, 5); // the reference star file is refused
    EXPECT_TRUE(std::isfinite(fit.coefficients.slope));
    EXPECT_TRUE(std::isfinite(fit.coefficients.zero_point));
    EXPECT_TRUE(std::isfinite(fit.rms_mag));
}

TEST(PhotometricCalibration, MagnitudesInTenthsFallIntoTheirOwnBin) {
    // Catalog magnitudes such as 1.4 or 2.8 are stored a little below the tenth (1.4f is
    // 1.39999998); each still belongs to the bin that starts at its tenth, whose centre lies
    // 0.05 mag fainter. A star put one bin too bright would pull B below 12.05.
    std::vector<astro::PhotometryStar> stars;
    for (int tenth = 10; tenth <= 60; ++tenth) {
        const float m = tenth / 10.0f;
        stars.push_back({m, 0.0f, std::pow(10.0f, (12.0f - m) / 2.5f)});
    }
    const astro::PhotometryFit fit =
        astro::photometric_calibration(stars.data(), static_cast<int>(stars.size()), nullptr);
    EXPECT_NEAR(fit.coefficients.slope, -2.5f, 2e-3f);
    // The colour fit takes up the 0.05 mag of the bin centres as its offset.
    EXPECT_NEAR(fit.coefficients.zero_point, 12.05f, 5e-3f);
    EXPECT_NEAR(fit.coefficients.color_offset, 0.05f, 5e-3f);
    // With every B-V zero the residual is (m + 0.05) - (m + 0.05), so the shift of the bin centres
    // cancels.
    EXPECT_LT(fit.rms_mag, 0.01f);
}

TEST(PhotometricCalibration, StarsWithoutPixelSumTakeNoPart) {
    std::vector<astro::PhotometryStar> stars = model_stars();
    const astro::PhotometryFit reference =
        astro::photometric_calibration(stars.data(), static_cast<int>(stars.size()), nullptr);
    // At 9.5 mag this star would become the faintest if it counted; the one at 1.5 mag would widen
    // the range of bins at the bright end.
    stars.insert(stars.begin() + 10, {9.5f, 1.0f, 0.0f});
    stars.push_back({1.5f, 0.0f, -3.0f});
    // The 99 shows that a skipped star's residual is written as 0, not left untouched.
    std::vector<float> residuals(stars.size(), 99.0f);
    const astro::PhotometryFit fit = astro::photometric_calibration(
        stars.data(), static_cast<int>(stars.size()), residuals.data());
    EXPECT_EQ(residuals[10], 0.0f);
    EXPECT_EQ(residuals.back(), 0.0f);
    EXPECT_EQ(fit.points, reference.points);
    // Exact equality holds because the same stars enter the sums in the same order, and skipped
    // stars must not raise the count the rms divides by.
    EXPECT_EQ(fit.rms_mag, reference.rms_mag);
    EXPECT_EQ(fit.coefficients.slope, reference.coefficients.slope);
    EXPECT_EQ(fit.coefficients.faintest_mag, reference.coefficients.faintest_mag);
}

// Null pointers are accepted with a count of zero, and the rms is 0 instead of 0/0.
TEST(PhotometricCalibration, NoStarsGiveNoPoints) {
    const astro::PhotometryFit fit = astro::photometric_calibration(nullptr, 0, nullptr);
    EXPECT_EQ(fit.points, 0);
    EXPECT_EQ(fit.rms_mag, 0.0f);
    EXPECT_EQ(fit.coefficients.faintest_mag, 0.0f);
}

TEST(StarMagnitude, IsTheLinearEquationInLog10OfTheSum) {
    astro::PhotometricCoefficients k;
    k.slope = -2.5f;
    k.zero_point = 20.0f;
    // log10(100) = 2, so -2.5 * 2 + 20 = 15; a sum of 1 has logarithm 0 and gives the zero point
    // itself.
    EXPECT_FLOAT_EQ(astro::star_magnitude(k, 100.0f), 15.0f);
    EXPECT_FLOAT_EQ(astro::star_magnitude(k, 1.0f), 20.0f);
}

TEST(PhotometryReport, PrintsTheThreeLinesWithSignedTerms) {
    struct Case {
        float a, b, c, d, limit;
        const char* text;
    };
    // The second term's sign is printed apart from its digits: -1.5 becomes "- 1.500", and
    // negative zero must read "+ 0.000". The value -0.0625 is an exact tie and rounds to the even
    // digit, 0.062.
    const Case cases[] = {
        {-2.512f, 14.25f, 0.1234f, 0.05f, 11.31f,
         "Photometric equation    : -2.512 log(pixelsum) + 14.250\n"
         "Color index correction  : 0.123 (B-V) + 0.050\n"
         "Nominal lim. magnitude  : 11.3 mag\n\n"},
        {-2.4f, -1.5f, -0.2f, -0.0625f, 4.0f,
         "Photometric equation    : -2.400 log(pixelsum) - 1.500\n"
         "Color index correction  : -0.200 (B-V) - 0.062\n"
         "Nominal lim. magnitude  : 4.0 mag\n\n"},
        {0, 0, 0, 0, 0,
         "Photometric equation    : 0.000 log(pixelsum) + 0.000\n"
         "Color index correction  : 0.000 (B-V) + 0.000\n"
         "Nominal lim. magnitude  : 0.0 mag\n\n"},
        {-2.5f, -0.0f, 0.01f, -0.0f, 9.0f,
         "Photometric equation    : -2.500 log(pixelsum) + 0.000\n"
         "Color index correction  : 0.010 (B-V) + 0.000\n"
         "Nominal lim. magnitude  : 9.0 mag\n\n"},
    };
    for (const Case& c : cases) {
        astro::PhotometricCoefficients k;
        k.slope = c.a;
        k.zero_point = c.b;
        k.color_slope = c.c;
        k.color_offset = c.d;
        k.nominal_limit_mag = c.limit;
        char text[300];
        astro::format_photometry_report(k, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        std::string lines;
        // The single lines joined must equal the whole report, so the closing blank line belongs
        // to the third one.
        for (int line = 0; line < astro::kPhotometryReportLines; ++line) {
            char one[100];
            astro::format_photometry_report_line(k, line, one, sizeof one);
            EXPECT_EQ(std::string(one).back(), '\n');
            lines += one;
        }
        EXPECT_EQ(lines, c.text);
    }
}

} // namespace
