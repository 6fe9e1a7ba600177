// The digit classifier on single patches.
#include "stelor/time/digit_classifier.h"

#include <cstring>
#include <gtest/gtest.h>

namespace stelor::time {
namespace {

// Draws the classifier's own digit templates into small grey patches, shifted or damaged in a
// known way, and checks the digit, offset and quality that recognise_digit returns. The tests
// follow its search from the centre to the neighbours one pixel away and on to the outer ring at
// two pixels. One classifier is built before the first test of the suite and shared by the tests.
class DigitClassifierTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { build_digit_classifier(classifier); }

    // A 20 x 20 patch with the digit drawn at the centre position moved by (dx, dy).
    static void draw(std::uint8_t* patch, int digit, int dx, int dy) {
        std::memset(patch, 20, digit_patch_pixels);
        for (int r = 0; r < digit_template_size; ++r) {
            for (int c = 0; c < digit_template_size; ++c) {
                // The 16 pixel template has a margin of 2 in the 20 pixel patch: unshifted it
                // covers 2 to 17, and a shift of two still fits, as 0 to 15 or 4 to 19.
                const int x = 2 + dx + c;
                const int y = 2 + dy + r;
                if (x < 0 || y < 0 || x >= digit_patch_size || y >= digit_patch_size) continue;
                // The highest bit of a row is its leftmost column: c = 0 tests bit 15.
                if ((digit_templates[digit][r] >> (15 - c)) & 1u) {
                    patch[y * digit_patch_size + x] = 200;
                }
            }
        }
    }

    static DigitClassifier classifier;
};

DigitClassifier DigitClassifierTest::classifier;

// A row of 16 weights is split into two tables indexed by eight pixels each, so two lookups give
// the weight sum of any row pattern. Index 0x80 of the high table is column 0 alone, 0x01 of the
// low table is column 15 alone, and 0xFF in both is the whole row.
TEST_F(DigitClassifierTest, WeightsSumTo256AndTablesAddThem) {
    double sum = 0.0;
    for (const auto& row : classifier.weights) {
        for (float w : row) sum += w;
    }
    EXPECT_NEAR(sum, 256.0, 1e-3);
    for (int r = 0; r < digit_template_size; ++r) {
        double row_sum = 0.0;
        for (int c = 0; c < digit_template_size; ++c) row_sum += classifier.weights[r][c];
        EXPECT_NEAR(classifier.table_high[r][0xFF] + classifier.table_low[r][0xFF], row_sum, 1e-4);
        EXPECT_FLOAT_EQ(classifier.table_high[r][0x80], classifier.weights[r][0]);
        EXPECT_FLOAT_EQ(classifier.table_low[r][0x01], classifier.weights[r][15]);
    }
}

TEST_F(DigitClassifierTest, CleanDigitAtTheCentreHasQualityOne) {
    std::uint8_t patch[digit_patch_pixels];
    for (int digit = 0; digit < 10; ++digit) {
        draw(patch, digit, 0, 0);
        const DigitMatch m = recognise_digit(classifier, patch);
        EXPECT_EQ(m.digit, digit);
        EXPECT_FLOAT_EQ(m.quality, 1.0f);
        EXPECT_EQ(m.row_offset, 0);
        EXPECT_EQ(m.column_offset, 0);
        EXPECT_FALSE(m.outer_ring);
    }
}

TEST_F(DigitClassifierTest, OnePixelShiftIsFoundAmongTheNeighbours) {
    std::uint8_t patch[digit_patch_pixels];
    // The pairs are (dx, dy), so the first is compared with the column offset and the second with
    // the row offset.
    const int shifts[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int digit = 0; digit < 10; ++digit) {
        for (const auto& s : shifts) {
            draw(patch, digit, s[0], s[1]);
            const DigitMatch m = recognise_digit(classifier, patch);
            EXPECT_EQ(m.digit, digit);
            EXPECT_FLOAT_EQ(m.quality, 1.0f);
            EXPECT_EQ(m.column_offset, s[0]) << digit;
            EXPECT_EQ(m.row_offset, s[1]) << digit;
            EXPECT_FALSE(m.outer_ring);
        }
    }
}

TEST_F(DigitClassifierTest, TwoPixelShiftEndsOnTheOuterRing) {
    std::uint8_t patch[digit_patch_pixels];
    // Each pair has a coordinate of two, out of reach of the one-pixel neighbours, so a match here
    // proves that the second stage ran.
    const int shifts[][2] = {{2, 0}, {-2, 0}, {2, 1}, {-2, -1}, {1, 2}, {-1, -2}};
    for (int digit = 0; digit < 10; ++digit) {
        for (const auto& s : shifts) {
            draw(patch, digit, s[0], s[1]);
            const DigitMatch m = recognise_digit(classifier, patch);
            EXPECT_TRUE(m.outer_ring) << digit << " " << s[0] << "," << s[1];
            EXPECT_EQ(m.digit, digit);
            EXPECT_EQ(m.column_offset, s[0]);
            EXPECT_EQ(m.row_offset, s[1]);
        }
    }
}

// The outer ring is searched only when a neighbour beat the centre; a 6 moved up by two rows looks
// enough like a 5 at the centre that the search stops there, with a poor quality.
TEST_F(DigitClassifierTest, OuterRingIsSearchedOnlyAfterANeighbourImproved) {
    std::uint8_t patch[digit_patch_pixels];
    draw(patch, 6, 0, -2);
    const DigitMatch m = recognise_digit(classifier, patch);
    EXPECT_FALSE(m.outer_ring);
    EXPECT_EQ(m.row_offset, 0);
    EXPECT_EQ(m.column_offset, 0);
    EXPECT_EQ(m.digit, 5);
    // The limit is the one that a digit with a few wrong pixels stays above in the last test, so
    // the quality tells a search that stopped early from a slightly damaged digit.
    EXPECT_LT(m.quality, 0.8f);
}

TEST_F(DigitClassifierTest, ThresholdFollowsTheContrastOfThePatch) {
    std::uint8_t patch[digit_patch_pixels];
    draw(patch, 7, 0, 0);
    // Both levels lie below 110, the middle of the usual 20 and 200, so a threshold fixed there
    // would see no stroke at all.
    for (auto& p : patch) p = p == 200 ? 90 : 70; // faint stamp on a bright sky
    const DigitMatch m = recognise_digit(classifier, patch);
    EXPECT_EQ(m.digit, 7);
    EXPECT_FLOAT_EQ(m.quality, 1.0f);
}

TEST_F(DigitClassifierTest, AFewWrongPixelsLowerTheQualityButKeepTheDigit) {
    std::uint8_t patch[digit_patch_pixels];
    for (int digit = 0; digit < 10; ++digit) {
        draw(patch, digit, 0, 0);
        // Inverts six pixels on a diagonal, from row 4, column 3 to row 14, column 13. They lie
        // inside the template area, so they count in the match, and strokes can be lost as well as
        // added.
        for (int i = 0; i < 6; ++i) {
            std::uint8_t& p = patch[(4 + 2 * i) * digit_patch_size + 3 + 2 * i];
            p = p == 200 ? 20 : 200;
        }
        const DigitMatch m = recognise_digit(classifier, patch);
        EXPECT_EQ(m.digit, digit);
        EXPECT_LT(m.quality, 1.0f);
        EXPECT_GT(m.quality, 0.8f);
    }
}

} // namespace
} // namespace stelor::time
