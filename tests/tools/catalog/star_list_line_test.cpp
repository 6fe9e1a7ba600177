/*
 * Checks the parser for fixed-column star lines and the encoder for binary catalog records; both
 * work on a StarListEntry. The refusal and edge cases overwrite columns of the valid Sirius line
 * in place, so its length stays the same and the changed field decides the result. The record test
 * fills an entry by hand and looks at the encoded bytes, so it does not depend on the parser.
 */
#include "star_list_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Sirius and Vega as the kstars-data star list has them.
const char* const kSirius = "064508.92 -164258.0 -000546.0-001223.100379.2 -1.4400.01A0 1         "
                            "   , alp CMa, Sirius";
// Magnitude (columns 45 to 50) and colour (51 to 55) touch, as in 00.03-0.00, so they can only be
// split by column.
const char* const kVega = "183656.34 +384701.3 +000201.0+000287.500128.9 00.03-0.00A0 0         "
                          "   , alp Lyr, Vega";

TEST(StarListLine, ReadsPositionMagnitudeAndColour) {
    starlist::StarListEntry e;
    ASSERT_TRUE(starlist::parse_star_list_line(kSirius, e));
    EXPECT_NEAR(e.ra_hours, 6 + 45 / 60.0 + 8.92 / 3600.0, 1e-12);
    EXPECT_NEAR(e.dec_deg, -(16 + 42 / 60.0 + 58.0 / 3600.0), 1e-12);
    EXPECT_FLOAT_EQ(e.v_mag, -1.44f);
    EXPECT_FLOAT_EQ(e.b_v, 0.01f);

    ASSERT_TRUE(starlist::parse_star_list_line(kVega, e));
    EXPECT_NEAR(e.dec_deg, 38 + 47 / 60.0 + 1.3 / 3600.0, 1e-12);
    EXPECT_FLOAT_EQ(e.v_mag, 0.03f);
    EXPECT_FLOAT_EQ(e.b_v, 0.0f);
}

TEST(StarListLine, SixtySecondsAreTheNextMinute) {
    std::string line = kSirius;
    line.replace(0, 9, "003260.00");
    starlist::StarListEntry e;
    ASSERT_TRUE(starlist::parse_star_list_line(line, e));
    EXPECT_NEAR(e.ra_hours, 33 / 60.0, 1e-12);
    line.replace(0, 9, "003260.01");
    EXPECT_FALSE(starlist::parse_star_list_line(line, e));
}

// The degrees -00 are zero as a number, so the sign has to come from the character in column 10.
TEST(StarListLine, NegativeZeroDegreesKeepsItsSign) {
    std::string line = kSirius;
    line.replace(10, 9, "-003000.0");
    starlist::StarListEntry e;
    ASSERT_TRUE(starlist::parse_star_list_line(line, e));
    EXPECT_DOUBLE_EQ(e.dec_deg, -0.5);
}

TEST(StarListLine, RefusesMalformedFields) {
    struct Case {
        const char* what;
        std::size_t pos;
        const char* text;
    };
    // Each text replaces as many characters as it has, starting at its column.
    const Case cases[] = {
        {"hours 24", 0, "24"},
        {"minutes 60", 2, "60"},
        {"letter in RA", 3, "x"},
        {"no RA point", 6, "0"},
        {"no dec sign", 10, " "},
        {"dec above 90", 10, "+910000.0"},
        {"dec seconds 60.1", 15, "60.1"},
        {"blank magnitude", 45, "      "},
        {"magnitude junk", 48, "x"},
        {"colour junk", 51, "0a.01"},
        {"colour 9", 51, "09.00"},
    };
    for (const Case& c : cases) {
        std::string line = kSirius;
        line.replace(c.pos, std::strlen(c.text), c.text);
        starlist::StarListEntry e;
        EXPECT_FALSE(starlist::parse_star_list_line(line, e)) << c.what << ": " << line;
    }
    starlist::StarListEntry e;
    EXPECT_FALSE(starlist::parse_star_list_line("# comment line", e));
    // Fifty characters cut off the magnitude's last digit and the whole colour.
    EXPECT_FALSE(starlist::parse_star_list_line(std::string(kSirius).substr(0, 50), e));
}

TEST(CatalogRecord, IsLittleEndianAndKeepsRaBelow24) {
    starlist::StarListEntry e;
    // This is about 2.8e-6 h short of 24, while floats just below 24 lie about 1.9e-6 apart.
    e.ra_hours = 23.0 + 59 / 60.0 + 59.99 / 3600.0;
    e.dec_deg = -1.5;
    e.v_mag = 1.0f;
    e.b_v = -0.25f;
    std::uint8_t r[starlist::kCatalogRecordBytes];
    starlist::encode_catalog_record(0x01020304, e, r);
    EXPECT_EQ(r[0], 0x04);
    EXPECT_EQ(r[3], 0x01);
    // 1.0f is 0x3f800000.
    EXPECT_EQ(r[4], 0x00);
    EXPECT_EQ(r[7], 0x3f);
    float ra = 0;
    std::memcpy(&ra, r + 8, 4);
    EXPECT_LT(ra, 24.0f);
    EXPECT_GT(ra, 23.9999f);
    float dec = 0, bv = 0;
    std::memcpy(&dec, r + 12, 4);
    std::memcpy(&bv, r + 16, 4);
    EXPECT_EQ(dec, -1.5f);
    EXPECT_EQ(bv, -0.25f);
}

} // namespace
