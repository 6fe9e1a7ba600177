// The catalog format: round trip, and refused files.
#include "skysim/star_catalog.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace skysim;

// The fields are number, magnitude, right ascension in hours, declination in degrees and colour,
// in that order.
TEST(StarCatalog, RecordsRoundTripAndLayoutIsLittleEndian) {
    const std::string dir = skysim_test::make_temp_dir("catalog");
    const std::string path = dir + "/kalibron.tyc";
    const CatalogStar stars[2] = {{1, -0.5f, 6.75f, -16.7f, 0.0f},
                                  {258, 4.25f, 23.5f, 89.0f, 1.5f}};
    char error[256] = {};
    ASSERT_TRUE(write_catalog(path.c_str(), stars, 2, error, sizeof error)) << error;
    const std::string bytes = skysim_test::read_file(path);
    // Two records of 20 bytes with no header, so the second record's number begins at byte 20.
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[20]), 2u); // 258 = 0x0102, low byte first
    EXPECT_EQ(static_cast<unsigned char>(bytes[21]), 1u);
    std::vector<CatalogStar> back;
    ASSERT_TRUE(read_catalog(path.c_str(), back, error, sizeof error)) << error;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].number, 258);
    EXPECT_FLOAT_EQ(back[0].mag, -0.5f);
    EXPECT_FLOAT_EQ(back[0].dec_deg, -16.7f);
    EXPECT_FLOAT_EQ(back[1].ra_hours, 23.5f);
    EXPECT_FLOAT_EQ(back[1].bv, 1.5f);
}

TEST(StarCatalog, TruncatedOrOutOfRangeFilesAreRefused) {
    const std::string dir = skysim_test::make_temp_dir("catalog");
    char error[256] = {};
    std::vector<CatalogStar> back;
    const std::string cut = dir + "/cut.tyc";
    FILE* f = std::fopen(cut.c_str(), "wb");
    // One whole record of 20 bytes and 5 bytes of a second one.
    std::fwrite("0123456789012345678901234", 1, 25, f);
    std::fclose(f);
    EXPECT_FALSE(read_catalog(cut.c_str(), back, error, sizeof error));
    EXPECT_NE(std::string(error).find("ends inside a record"), std::string::npos);
    const std::string bad = dir + "/bad.tyc";
    const CatalogStar wrong = {1, 2.0f, 25.0f, 0.0f, 0.0f}; // right ascension 25 h
    // The writer stores the value without a range check; it is the reader that refuses hours
    // outside the day, so the write has to succeed here.
    ASSERT_TRUE(write_catalog(bad.c_str(), &wrong, 1, error, sizeof error));
    EXPECT_FALSE(read_catalog(bad.c_str(), back, error, sizeof error));
    // A refused file leaves no stars in the vector, not even the record that was read and found
    // wrong.
    EXPECT_TRUE(back.empty());
    // A path that does not exist is reported through the return value too.
    EXPECT_FALSE(read_catalog((dir + "/none.tyc").c_str(), back, error, sizeof error));
}

} // namespace
