// The integer steps of the pixel pass, the table of squares and the noise levels, as golden
// values; and the precision they keep at noise below one grey level.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/image/flat_field.h"
#include "stelor/detect/noise_tables.h"
#include "stelor/detect/pixel_update.h"

namespace {

using namespace stelor::detect;

// The tables are filled once for the suite and shared by its tests, which only read them; a test
// that wrote to them would affect those after it.
class Tables : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        tables = std::make_unique<NoiseTables>();
        fill_tables(*tables);
    }
    static std::unique_ptr<NoiseTables> tables;
};
// A static member that is not inline needs this one definition outside the class. SetUpTestSuite
// fills it before the first test of the suite.
std::unique_ptr<NoiseTables> Tables::tables;

constexpr int grey = background_unit; // one grey level in background units

struct BackgroundCase {
    int b, c, m, expected; // b and expected in 1/256 grey level
};

TEST(BackgroundStep, GoldenValues) {
    const BackgroundCase cases[] = {
        {200 * grey, 100, 255, 200 * grey - 3200}, // an eighth of -100 grey levels
        {10 * grey, 13, 255, 10 * grey + 96},      // 3 grey levels: a whole level stood still
        {100 * grey, 96, 255, 100 * grey - 128},   // -4: likewise
        {50 * grey, 50, 255, 50 * grey},
        {50 * grey + 3, 50, 255, 50 * grey + 3}, // (-3 + 4) >> 3 = 0: the last 1/256 rest
        {50 * grey + 5, 50, 255, 50 * grey + 5 - 1},
        {0, 255, 255, 255 * 32},
        {255 * grey, 0, 255, 255 * grey - 255 * 32},
        {200 * grey, 100, 0, 200 * grey}, // a masked pixel keeps its background
        {255 * grey, 255, 0, 255 * grey},
    };
    for (const auto& k : cases)
        EXPECT_EQ(update_background(static_cast<std::uint16_t>(k.b), work_unit * k.c,
                                    static_cast<std::uint8_t>(k.m)),
                  k.expected)
            << k.b << " " << k.c << " " << k.m;
    EXPECT_EQ(background_byte(43 * grey + 127), 43);
    EXPECT_EQ(background_byte(43 * grey + 128), 44);
    EXPECT_EQ(background_byte(255 * grey), 255);
}

// A sky at 20.3 grey levels whose pixels are 20 or 21 (noise well below a grey level): the
// background settles at the mean, where a whole-level background stays where it started.
TEST(BackgroundStep, FollowsASubGreySkyToItsMean) {
    std::uint16_t b = 25 * grey;
    double sum = 0.0;
    for (int i = 0; i < 2000; ++i) {
        b = update_background(b, work_unit * (i % 10 < 3 ? 21 : 20), 255);
        if (i >= 1000) sum += b;
    }
    EXPECT_NEAR(sum / 1000 / grey, 20.3, 0.02);
    EXPECT_EQ(fine_deviation(work_unit * 21, 20 * grey + 77), grey - 77);
    EXPECT_LT(fine_deviation(work_unit * 20, 20 * grey + 77), 0);
    // The quarter grey levels of a grab-scale-2 sum: 81 quarters are 20.25 grey levels.
    EXPECT_EQ(fine_deviation(81, 20 * grey), grey / 4);
}

struct AccumulatorCase {
    int a, deviation, expected; // a in 1/4096 grey level², the deviation in 1/256 grey level
};

constexpr int grey2 = square_unit; // one grey level² in accumulator units

TEST_F(Tables, AccumulatorGoldenValues) {
    const AccumulatorCase cases[] = {
        {0, grey, (grey2 + 16) >> 5},             // one grey level
        {0, 60 * grey, (3600 * grey2 + 16) >> 5}, // 60 grey levels
        {3600 * grey2, 60 * grey, 3600 * grey2},  // the fixed point of a steady 60
        {0, grey / 2, (grey2 / 4 + 16) >> 5},     // half a grey level: 32/64, squared
        {1000, 3, 1000 + ((1 - 1000 + 16) >> 5)}, // below 1/64 grey the square is 1
        {0, 255 * grey, (16320 * 16320 + 16) >> 5},
    };
    for (const auto& k : cases)
        EXPECT_EQ(update_accumulator(static_cast<std::uint32_t>(k.a), k.deviation, *tables),
                  k.expected)
            << k.a << " " << k.deviation;
}

TEST_F(Tables, SquaresAndLevels) {
    EXPECT_EQ(tables->square[0], 1u);
    EXPECT_EQ(tables->square[1], 1u);
    EXPECT_EQ(tables->square[64], 4096u);
    EXPECT_EQ(tables->square[square_entries - 1], 16320u * 16320u);
    // Whole levels as the flat-field files hold them: 3 sqrt(grey level²), 1..255, truncated.
    const std::pair<int, int> bytes[] = {{0, 1},      {1, 3},      {4, 6},      {100, 30},
                                         {45, 20},    {4445, 200}, {7225, 255}, {7226, 255},
                                         {3585, 179}, {3600, 180}, {65025, 255}};
    for (auto [g2, level] : bytes)
        EXPECT_EQ(noise_level_byte(static_cast<std::uint32_t>(grey2 * g2)), level) << g2;
    EXPECT_EQ(noise_level_byte(image::masked_accumulator), 1);
    EXPECT_FLOAT_EQ(noise_level_grey(grey2 * 100, quantisation_floor(1)), 30.0f);
    EXPECT_FLOAT_EQ(noise_level_grey(image::masked_accumulator, quantisation_floor(1)), 1.0f);
}

// The noise levels keep their fraction down to the quantisation floor: 0.5 grey of noise is a
// level of 1.5, not 1; 0.3 is 0.9; a still sky (no deviation) is the floor of 3 / sqrt(12).
TEST_F(Tables, SubGreyNoiseKeepsItsLevel) {
    struct Case {
        double sigma_grey;
        float level;
    };
    const Case cases[] = {
        {0.5, 1.5f}, {0.3, 0.9f}, {1.0, 3.0f}, {0.25, 0.8660254f}, {0.0, 0.8660254f}};
    for (const auto& k : cases) {
        const auto a = static_cast<std::uint32_t>(std::lround(k.sigma_grey * k.sigma_grey * grey2));
        EXPECT_NEAR(noise_level_grey(a, quantisation_floor(1)), k.level, 2e-3) << k.sigma_grey;
    }
    EXPECT_FLOAT_EQ(quantisation_floor(1), 3.0f / std::sqrt(12.0f));
    // The mean of four whole-level pixels has half the rounding noise: 0.25 grey is above it.
    EXPECT_FLOAT_EQ(quantisation_floor(2), 1.5f / std::sqrt(12.0f));
    const auto quarter = static_cast<std::uint32_t>(grey2 / 16);
    EXPECT_FLOAT_EQ(noise_level_grey(quarter, quantisation_floor(2)), 0.75f);
    EXPECT_FLOAT_EQ(noise_level_grey(quarter, quantisation_floor(1)), quantisation_floor(1));
}

// A steady half-grey deviation learnt from zero: the accumulator settles within 2 % of (0.5
// grey)² (the rounding of the step stops it 15 units short), and a
// deviation of 2.5 grey (five times that noise) has ratio 5/3: the precision a meteor of five
// times the noise needs (whole levels made it 1 / 1 or 3 / 3).
TEST_F(Tables, HalfGreyNoiseGivesTheRatioItsDeviation) {
    std::uint32_t a = 0;
    for (int i = 0; i < 2000; ++i) a = update_accumulator(a, grey / 2, *tables);
    EXPECT_EQ(a, static_cast<std::uint32_t>(grey2 / 4 - 15));
    const float level = noise_level_grey(a, quantisation_floor(2));
    EXPECT_NEAR(level, 1.5f, 0.015f); // within 1 %
    EXPECT_NEAR(pixel_ratio(5 * grey / 2, level), 2.5f / 1.5f, 0.02f);
    EXPECT_FLOAT_EQ(pixel_ratio(25 * grey, 10.0f), 2.5f);
    EXPECT_FLOAT_EQ(pixel_ratio(grey / 4, 1.0f), 0.25f);
}

} // namespace
