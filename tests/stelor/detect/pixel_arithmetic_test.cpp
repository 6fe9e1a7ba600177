// The integer steps of the pixel pass and the lookup tables, as golden values.
#include <gtest/gtest.h>

#include <memory>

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

// With a mask of 255, expected is b + ((c - b + 4) >> 3). Differences from -4 to 3 cause no step,
// so a rise starts at 4 but a fall only at -5.
struct BackgroundCase {
    int b, c, m, expected;
};

TEST(BackgroundStep, GoldenValues) {
    const BackgroundCase cases[] = {
        {200, 100, 255, 188}, // 200 + ((-100 + 4) >> 3)
        {10, 13, 255, 10},    // (3 + 4) >> 3 = 0: no step below a difference of 4
        {10, 14, 255, 11},    {100, 96, 255, 100}, // (-4 + 4) >> 3 = 0
        {100, 95, 255, 99},                        // (-5 + 4) >> 3 = -1: the shift rounds down
        {50, 50, 255, 50},    {0, 255, 255, 32},   {255, 0, 255, 223}, // (-255 + 4) >> 3 = -32
        {200, 100, 0, 200}, // a masked pixel keeps its background
        {255, 255, 0, 255},
    };
    for (const auto& k : cases)
        EXPECT_EQ(update_background(static_cast<std::uint8_t>(k.b), static_cast<std::uint8_t>(k.c),
                                    static_cast<std::uint8_t>(k.m)),
                  k.expected)
            << k.b << " " << k.c << " " << k.m;
}

// expected is a + ((square[d] - a + 16) >> 5), so each step closes about 1/32 of the gap.
struct AccumulatorCase {
    int a, d, expected;
};

TEST_F(Tables, AccumulatorGoldenValues) {
    const AccumulatorCase cases[] = {
        {0, 1, 0},                              // (1 + 16) >> 5
        {0, 60, 113},                           // 3616 >> 5
        {3584, 60, 3585},    {3585, 60, 3585},  // the fixed point of a steady deviation of 60
        {1000, 1, 969},                         // (1 - 1000 + 16) >> 5 = -31
        {0, 255, 2032},                         // 65041 >> 5
        {65025, 255, 65025}, {65535, 1, 63487}, // (1 - 65535 + 16) >> 5 = -2048
    };
    for (const auto& k : cases)
        EXPECT_EQ(update_accumulator(static_cast<std::uint16_t>(k.a), k.d, *tables), k.expected)
            << k.a << " " << k.d;
}

TEST_F(Tables, SteadyDeviationOfSixtySettlesAtLevel179) {
    std::uint16_t a = 0;
    // From below, the climb stops at 3585: 3600 - 3585 + 16 = 31, and 31 >> 5 is 0. Coming from
    // above it would stop at 3616 instead, so the resting value depends on the starting side.
    for (int i = 0; i < 2000; ++i) a = update_accumulator(a, 60, *tables);
    EXPECT_EQ(a, 3585);
    EXPECT_EQ(tables->level[a], 179); // 3 * sqrt(3585) = 179.6; exactly 3600 would give 180
    EXPECT_EQ(tables->level[3600], 180);
}

TEST_F(Tables, SquareLevelAndDivisionTables) {
    // The entry for 0 is 1, not the true square.
    EXPECT_EQ(tables->square[0], 1);
    EXPECT_EQ(tables->square[1], 1);
    EXPECT_EQ(tables->square[2], 4);
    EXPECT_EQ(tables->square[255], 65025);
    // Levels are 3 * sqrt(v) cut to an integer, at least 1 and at most 255, which 7225 = 85 * 85
    // just reaches. 45 and 4445 are the smallest values that give 20 and 200. 65535 stands apart
    // as the mark of a masked pixel.
    const std::pair<int, int> levels[] = {{0, 1},      {1, 3},      {4, 6},       {100, 30},
                                          {7225, 255}, {7226, 255}, {65534, 255}, {65535, 1},
                                          {45, 20},    {4445, 200}};
    for (auto [v, level] : levels) EXPECT_EQ(tables->level[v], level) << v;
    EXPECT_FLOAT_EQ(pixel_ratio(25, 10, *tables), 2.5f);
    // A level of 0 gives a ratio of 0 and no division by zero.
    EXPECT_EQ(pixel_ratio(25, 0, *tables), 0.0f);
    EXPECT_EQ(pixel_ratio(1, 3, *tables), 1.0f / 3.0f);
    EXPECT_EQ(pixel_ratio(0, 7, *tables), 0.0f);
}

} // namespace
