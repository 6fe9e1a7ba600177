// Reads the star catalog that the build made from the kstars-data star list and checks it against
// well-known stars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Loads the star catalog file from the build's data directory and checks its order, its value
// ranges and a few bright stars. The file is a plain sequence of 20-byte records, each with five
// little-endian 32-bit values in the order of the fields of Record. The fixture loads it once for
// the whole suite, and the tests share the result and just read it. Star lookups rely on the
// records being sorted from bright to faint, which the first test verifies.
struct Record {
    std::int32_t number;
    float v_mag, ra_hours, dec_deg, b_v;
};

std::vector<Record> load_built_catalog() {
    std::ifstream in(STELOR_DATA_DIR "/kalibron.tyc", std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    // The division drops an incomplete record at the end. A file that cannot be opened gives no
    // bytes and so no records, which shows up as a failed size check or a star not found.
    std::vector<Record> records(bytes.size() / 20);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const unsigned char* p = bytes.data() + i * 20;
        // Putting the words together byte by byte makes the result independent of the host's byte
        // order. The top byte is cast to unsigned first, as shifting it by 24 as an int could
        // reach the sign bit.
        std::uint32_t w[5];
        for (int k = 0; k < 5; ++k)
            w[k] = p[4 * k] | (p[4 * k + 1] << 8) | (p[4 * k + 2] << 16) |
                   (static_cast<std::uint32_t>(p[4 * k + 3]) << 24);
        // Copies the bit patterns unchanged, the first word as an integer and the other four as
        // floats. This needs Record to be exactly 20 bytes without padding.
        std::memcpy(&records[i], w, sizeof w);
    }
    return records;
}

// The brightest star within 0.1 degree of the position.
const Record* find_star(const std::vector<Record>& records, double ra_hours, double dec_deg) {
    constexpr double kRad = 3.141592653589793 / 180.0;
    // Returns the first hit, which is the brightest one because the records are in magnitude
    // order. The pointer refers into the vector and is valid as long as that is unchanged.
    for (const Record& r : records) {
        // Cosine of the angle between the two directions; one hour of right ascension is 15
        // degrees.
        const double c = std::sin(r.dec_deg * kRad) * std::sin(dec_deg * kRad) +
                         std::cos(r.dec_deg * kRad) * std::cos(dec_deg * kRad) *
                             std::cos((r.ra_hours - ra_hours) * 15 * kRad);
        // Rounding can lift the cosine slightly above 1 for a near-perfect hit; acos would then
        // give NaN and the star would be missed.
        if (std::acos(std::min(1.0, c)) / kRad < 0.1) return &r;
    }
    return nullptr;
}

class BuiltCatalog : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { records_ = new std::vector<Record>(load_built_catalog()); }
    static void TearDownTestSuite() { delete records_; }
    static std::vector<Record>* records_;
};
std::vector<Record>* BuiltCatalog::records_ = nullptr;

TEST_F(BuiltCatalog, HoldsTheBrightest46000StarsInMagnitudeOrder) {
    const std::vector<Record>& r = *records_;
    // Has to stop the test on failure, as front() and back() below need a non-empty vector.
    ASSERT_EQ(r.size(), 46000u);
    for (std::size_t i = 0; i < r.size(); ++i) {
        ASSERT_GE(r[i].ra_hours, 0.0f) << i;
        ASSERT_LT(r[i].ra_hours, 24.0f) << i;
        ASSERT_LE(std::fabs(r[i].dec_deg), 90.0f) << i;
        ASSERT_GT(r[i].b_v, -1.0f) << i;
        ASSERT_LT(r[i].b_v, 6.0f) << i;
        if (i > 0) {
            // Smaller magnitudes are brighter, so the values may not fall along the list; equal
            // neighbours are allowed.
            ASSERT_LE(r[i - 1].v_mag, r[i].v_mag) << i;
        }
    }
    EXPECT_LT(r.front().v_mag, -1.0f);
    // A catalog complete to about V 8: the faintest kept star lies between 7.5 and 9.
    EXPECT_GT(r.back().v_mag, 7.5f);
    EXPECT_LT(r.back().v_mag, 9.0f);
}

TEST_F(BuiltCatalog, WellKnownStarsHaveTheirPublishedValues) {
    struct Star {
        const char* name;
        double ra_hours, dec_deg, v_mag, b_v;
    };
    // J2000 positions, V and B-V as published (Hipparcos main catalogue / Yale Bright Star).
    const Star stars[] = {
        {"Sirius", 6.7525, -16.716, -1.46, 0.00},  {"Vega", 18.6156, 38.784, 0.03, 0.00},
        {"Polaris", 2.5303, 89.264, 1.98, 0.60},   {"Betelgeuse", 5.9195, 7.407, 0.45, 1.50},
        {"Canopus", 6.3992, -52.696, -0.72, 0.15}, {"Rigel", 5.2423, -8.202, 0.13, -0.03},
        {"Acrux", 12.4433, -63.099, 0.77, -0.24},  {"Deneb", 20.6905, 45.280, 1.25, 0.09},
    };
    for (const Star& s : stars) {
        const Record* r = find_star(*records_, s.ra_hours, s.dec_deg);
        ASSERT_NE(r, nullptr) << s.name;
        // 0.001 hours are 0.015 degrees, a much narrower limit than the 0.1 degree search radius.
        EXPECT_NEAR(r->ra_hours, s.ra_hours, 0.001) << s.name;
        EXPECT_NEAR(r->dec_deg, s.dec_deg, 0.01) << s.name;
        EXPECT_NEAR(r->v_mag, s.v_mag, 0.1) << s.name;
        EXPECT_NEAR(r->b_v, s.b_v, 0.06) << s.name;
    }
    const Record* sirius = find_star(*records_, 6.7525, -16.716);
    ASSERT_NE(sirius, nullptr);
    // Compares addresses: the star found must be the very first record, not merely one with equal
    // values.
    EXPECT_EQ(sirius, &records_->front());
    EXPECT_EQ(sirius->number, 1);
}

} // namespace
