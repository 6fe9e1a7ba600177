/*
 * Checks how a binary star catalog, in memory or on disk, is decoded into records with the sine
 * and cosine of each declination. The tests assemble 20-byte records with put_record, then damage,
 * cut or multiply them and compare the result, the star count and the exact error text. One
 * catalog and one message buffer serve all calls within a test, so a later call also shows what it
 * does to the results of an earlier one. The last test reads the real catalog from the data
 * directory.
 */
#include "common/astro/star_catalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Appends one record: number, magnitude, right ascension, declination and B-V, four bytes each.
void put_record(std::vector<std::uint8_t>& bytes, std::int32_t number, float v, float ra, float dec,
                float bv) {
    std::uint8_t r[20];
    const float values[4] = {v, ra, dec, bv};
    std::uint32_t words[5];
    words[0] = static_cast<std::uint32_t>(number);
    // Copies the bit patterns of the floats, so that they can be shifted like the integer. The
    // loop then writes the low byte first whatever the host's byte order: 70000 (0x11170) becomes
    // 70 11 01 00.
    std::memcpy(words + 1, values, sizeof values);
    for (int w = 0; w < 5; ++w)
        for (int b = 0; b < 4; ++b) r[4 * w + b] = static_cast<std::uint8_t>(words[w] >> (8 * b));
    bytes.insert(bytes.end(), r, r + 20);
}

class CatalogTest : public ::testing::Test {
  protected:
    std::unique_ptr<astro::LoadedCatalog> catalog = std::make_unique<astro::LoadedCatalog>();
    // Must stay an array: the tests pass sizeof message as the buffer's capacity.
    char message[260] = "";
};

TEST_F(CatalogTest, DecodesLittleEndianRecordsWithSinAndCosOfDeclination) {
    std::vector<std::uint8_t> bytes;
    put_record(bytes, 1, -1.44f, 6.7525f, -16.716f, 0.01f);
    put_record(bytes, 70000, 0.03f, 18.6156f, 38.784f, 0.0f);
    ASSERT_TRUE(astro::decode_catalog(bytes.data(), bytes.size(), "kalibron.tyc", *catalog, message,
                                      sizeof message));
    ASSERT_EQ(catalog->count, 2);
    // A number above 65535 shows that more than the two low bytes are decoded.
    EXPECT_EQ(catalog->records[1].number, 70000);
    // Exact comparison is right here, since the stored floats are the same bits that were written;
    // only the computed sines and cosines need a tolerance.
    EXPECT_EQ(catalog->records[0].magnitude, -1.44f);
    EXPECT_EQ(catalog->records[0].ra_hours, 6.7525f);
    EXPECT_EQ(catalog->records[0].dec_deg, -16.716f);
    EXPECT_EQ(catalog->records[0].b_v, 0.01f);
    EXPECT_NEAR(catalog->sin_dec[1], std::sin(38.784 * M_PI / 180), 1e-6);
    EXPECT_NEAR(catalog->cos_dec[1], std::cos(38.784 * M_PI / 180), 1e-6);
}

TEST_F(CatalogTest, StarsAtThePolesHaveACosineOfZeroNotBelow) {
    std::vector<std::uint8_t> bytes;
    put_record(bytes, 1, 2.0f, 0.0f, 90.0f, 0.0f);
    put_record(bytes, 2, 2.0f, 12.0f, -90.0f, 0.0f);
    ASSERT_TRUE(astro::decode_catalog(bytes.data(), bytes.size(), "kalibron.tyc", *catalog, message,
                                      sizeof message));
    for (int i = 0; i < 2; ++i) {
        // Rounded to float, 90 degrees in radians lies just above pi / 2, where the cosine is
        // about -4.4e-8. The stored value must not keep that sign.
        EXPECT_GE(catalog->cos_dec[i], 0.0f) << i;
        EXPECT_LT(catalog->cos_dec[i], 1e-6f) << i;
        EXPECT_EQ(std::fabs(catalog->sin_dec[i]), 1.0f) << i;
    }
}

TEST_F(CatalogTest, RefusesBadFilesWithAClearMessage) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float v, ra, dec, bv;
        std::size_t cut; // bytes removed from the end
        const char* message;
    };
    // Each row spoils one thing in an otherwise valid second record. NaN compares false with both
    // ends of a range, so a check that only asks whether a value is too small or too large would
    // let it through.
    const Case cases[] = {
        {"cut record", 1, 1, 1, 0, 1,
         "ERROR: Star catalog 'kalibron.tyc' is corrupt: its length of 39 bytes is not a multiple "
         "of 20!\n"},
        {"RA 24", 1, 24.0f, 1, 0, 0,
         "ERROR: Star catalog 'kalibron.tyc' is corrupt: record 2 is out of range!\n"},
        {"negative RA", 1, -0.1f, 1, 0, 0,
         "ERROR: Star catalog 'kalibron.tyc' is corrupt: record 2 is out of range!\n"},
        {"dec 90.5", 1, 1, 90.5f, 0, 0,
         "ERROR: Star catalog 'kalibron.tyc' is corrupt: record 2 is out of range!\n"},
        {"NaN dec", 1, 1, nan, 0, 0,
         "ERROR: Star catalog 'kalibron.tyc' is corrupt: record 2 is out of range!\n"},
        {"NaN magnitude", nan, 1, 1, 0, 0,
         "ERROR: Star catalog 'kalibron.tyc' is corrupt: record 2 is out of range!\n"},
        {"infinite B-V", 1, 1, 1, std::numeric_limits<float>::infinity(), 0,
         "ERROR: Star catalog 'kalibron.tyc' is corrupt: record 2 is out of range!\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes;
        // The first record sits on permitted limits, right ascension 0 and declination 90, so the
        // message has to name record 2, counted from 1.
        put_record(bytes, 1, 0.0f, 0.0f, 90.0f, 0.0f);
        put_record(bytes, 2, c.v, c.ra, c.dec, c.bv);
        EXPECT_FALSE(astro::decode_catalog(bytes.data(), bytes.size() - c.cut, "kalibron.tyc",
                                           *catalog, message, sizeof message))
            << c.what;
        EXPECT_STREQ(message, c.message) << c.what;
        // Zero, not one: the valid first record must not survive the refusal.
        EXPECT_EQ(catalog->count, 0) << c.what;
    }
}

TEST_F(CatalogTest, HoldsAtMost50000Records) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < astro::kCatalogCapacity; ++i) put_record(bytes, i, 5, 1, 1, 0);
    EXPECT_TRUE(astro::decode_catalog(bytes.data(), bytes.size(), "kalibron.tyc", *catalog, message,
                                      sizeof message));
    EXPECT_EQ(catalog->count, astro::kCatalogCapacity);
    // One whole record more keeps the length a multiple of 20, so that only the capacity can be
    // the reason for refusal.
    put_record(bytes, 0, 5, 1, 1, 0);
    EXPECT_FALSE(astro::decode_catalog(bytes.data(), bytes.size(), "kalibron.tyc", *catalog,
                                       message, sizeof message));
    EXPECT_STREQ(message, "ERROR: Star catalog 'kalibron.tyc' holds more than 50000 stars!\n");
}

TEST_F(CatalogTest, AnEmptyFileIsAnEmptyCatalog) {
    // A null pointer is acceptable with length 0, and zero bytes are a valid multiple of 20.
    EXPECT_TRUE(
        astro::decode_catalog(nullptr, 0, "kalibron.tyc", *catalog, message, sizeof message));
    EXPECT_EQ(catalog->count, 0);
}

TEST_F(CatalogTest, ReadsFilesAndRefusesMissingAndCutOnes) {
    const std::string path = ::testing::TempDir() + "star_catalog_test.tyc";
    std::vector<std::uint8_t> bytes;
    put_record(bytes, 1, 1, 2, 3, 0.5f);
    put_record(bytes, 2, 2, 3, 4, 0.5f);
    // Two whole records, one stray byte after them, and one byte short of a single record. The
    // good length comes first, so the count of 2 has to be reset by the refused reads that follow.
    for (std::size_t length : {std::size_t{40}, std::size_t{41}, std::size_t{19}}) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Drops the padding of the previous round. This restores the records only while the
        // shortest length comes last: after 19, the lost bytes would return as zeros.
        bytes.resize(40);
        bytes.resize(length, 0);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // The file must be closed before it is read, or the bytes could still be in the stream's
        // buffer.
        std::fclose(f);
        const bool ok = astro::read_catalog_file(path.c_str(), *catalog, message, sizeof message);
        EXPECT_EQ(ok, length == 40) << length;
        EXPECT_EQ(catalog->count, length == 40 ? 2 : 0) << length;
        if (length != 40) {
            EXPECT_NE(std::strstr(message, "is not a multiple of 20"), nullptr) << message;
        }
    }
    // Deleting the file turns the same path into the missing-file case.
    std::remove(path.c_str());
    EXPECT_FALSE(astro::read_catalog_file(path.c_str(), *catalog, message, sizeof message));
    EXPECT_EQ(std::string(message),
              "ERROR: Could not open star catalog '" + path + "' for read!\n");
}

TEST_F(CatalogTest, ReadsTheBuiltCatalog) {
    // The macro has to be a string literal, as it is joined to the file name at compile time.
    ASSERT_TRUE(astro::read_catalog_file(STELOR_DATA_DIR "/kalibron.tyc", *catalog, message,
                                         sizeof message))
        << message;
    // An exact count: a catalog built with another number of stars needs a new value here.
    EXPECT_EQ(catalog->count, 46000);
    EXPECT_NEAR(catalog->records[0].ra_hours, 6.7525f, 0.001f); // Sirius
}

} // namespace
