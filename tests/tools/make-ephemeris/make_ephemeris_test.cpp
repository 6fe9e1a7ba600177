// Reads the built ephemeris files back with an independent little reader and checks the layout and
// the Earth's heliocentric position at J2000.0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<unsigned char> load(const char* name) {
    std::ifstream in(std::string(STELOR_DATA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int le16(const unsigned char* p) {
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

double le_double(const unsigned char* p) {
    std::uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

struct Ephemeris {
    std::vector<unsigned char> index = load("planets.ndx");
    std::vector<unsigned char> data = load("planets.dat");
    int first(int entry) const { return le16(&index[216 + 4 * entry]); }
    int terms(int entry) const { return le16(&index[216 + 4 * entry + 2]); }
    // Sum over the series of one coordinate (0 L, 1 B, 2 R) at tau Julian millennia.
    double coordinate(int c, double tau) const {
        double value = 0, power = 1;
        for (int alpha = 0; alpha <= 5; ++alpha, power *= tau) {
            int e = 6 * c + alpha;
            double sum = 0;
            for (int k = 0; k < terms(e); ++k) {
                const unsigned char* r = &data[24 * (first(e) + k)];
                sum += le_double(r) * std::cos(le_double(r + 8) + le_double(r + 16) * tau);
            }
            value += power * sum;
        }
        return value;
    }
};

TEST(MakeEphemeris, SeriesFollowEachOtherInEntryOrder) {
    Ephemeris e;
    ASSERT_EQ(e.index.size(), 216u + 72u);
    int expected_first = 0;
    for (int entry = 0; entry < 18; ++entry) {
        EXPECT_EQ(e.first(entry), expected_first) << entry;
        EXPECT_GT(e.terms(entry), 0) << entry;
        expected_first += e.terms(entry);
    }
    EXPECT_EQ(e.data.size(), 24u * expected_first);
    EXPECT_LE(expected_first, 2636);
    EXPECT_DOUBLE_EQ(le_double(&e.data[0]), 1.75347045673); // L0's constant term
}

TEST(MakeEphemeris, EarthAtJ2000) {
    // Heliocentric ecliptic coordinates of the Earth at 2000 January 1.5 TT from ERFA's eraEpv00
    // (rotated from the ICRS onto the ecliptic with the mean obliquity): L = 100.377821 deg,
    // B = -0.000239 deg, R = 0.9833277 au. The frame bias between the two frames is about 0.02".
    Ephemeris e;
    const double pi = 3.14159265358979323846;
    EXPECT_NEAR(std::fmod(e.coordinate(0, 0.0), 2 * pi) * 180 / pi, 100.377821, 0.0001);
    EXPECT_NEAR(e.coordinate(1, 0.0) * 180 / pi, -0.000239, 0.00005);
    EXPECT_NEAR(e.coordinate(2, 0.0), 0.9833277, 0.000001);
}

} // namespace
