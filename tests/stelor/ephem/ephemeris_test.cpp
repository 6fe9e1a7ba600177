// The Sun and Moon series compared with ERFA, which implements the same published theories
// independently (IAU 1980 nutation, Meeus's lunar series, and a fit to the planetary theory for the
// Earth), plus the file reader's layout rules.
#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "stelor/ephem/angle_reduction.h"
#include "stelor/ephem/earth_position.h"
#include "stelor/ephem/ephemeris_file.h"
#include "stelor/ephem/moon_position.h"
#include "stelor/ephem/multiple_angles.h"
#include "stelor/ephem/nutation.h"
#include "stelor/ephem/topocentric.h"

namespace {

struct Messages : core::MessageSink {
    std::string text;
    void message(const char* t) override { text += t; }
};

// Julian centuries of TD for a few dates across decades (JD TT).
const double julian_dates[] = {2415020.5,  2444239.5,  2451545.0, 2455197.5,
                               2460000.25, 2461392.75, 2469807.5};

double centuries(double jd) {
    return (jd - 2451545.0) / 36525.0;
}

// Mean-of-date ecliptic longitude and latitude of an ICRS-aligned vector: precession-bias matrix
// then the mean obliquity of date.
void to_ecliptic_of_date(double p[3], double jd, bool iau2006, double* lon, double* lat) {
    double rp[3][3], v[3];
    if (iau2006) {
        eraPmat06(jd, 0.0, rp);
    } else {
        eraPmat76(jd, 0.0, rp);
    }
    eraRxp(rp, p, v);
    double eps = iau2006 ? eraObl06(jd, 0.0) : eraObl80(jd, 0.0);
    double y = v[1] * std::cos(eps) + v[2] * std::sin(eps);
    double z = -v[1] * std::sin(eps) + v[2] * std::cos(eps);
    *lon = stelor::ephem::reduce_two_pi(std::atan2(y, v[0]));
    *lat = std::atan2(z, std::hypot(v[0], y));
}

TEST(Nutation, AgreesWithErfaIau1980) {
    // ERFA evaluates all 106 terms of the IAU 1980 series; the program keeps the 63 terms of
    // 0.0003" and more. The 43 dropped terms add up to at most 0.0025" (1.2e-8 rad) over
    // 1968-2028, so 2e-8 rad separates them from a mistyped coefficient of 0.004" or more.
    for (double jd : julian_dates) {
        double dpsi, deps;
        eraNut80(jd, 0.0, &dpsi, &deps);
        stelor::ephem::Nutation n = stelor::ephem::nutation(centuries(jd));
        EXPECT_NEAR(n.dpsi_rad, dpsi, 2e-8) << jd;
        EXPECT_NEAR(n.deps_rad, deps, 2e-8) << jd;
    }
}

class Ephemeris : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        terms_ = new stelor::ephem::EphemerisTerms;
        Messages m;
        ASSERT_TRUE(stelor::ephem::read_ephemeris(STELOR_DATA_DIR, *terms_, m)) << m.text;
    }
    static void TearDownTestSuite() { delete terms_; }
    static stelor::ephem::EphemerisTerms* terms_;
};
stelor::ephem::EphemerisTerms* Ephemeris::terms_ = nullptr;

TEST_F(Ephemeris, EarthAgreesWithErfa) {
    // ERFA's Earth is a fit good to a few milliarcseconds, referred to the ICRS; ours is carried
    // to the ecliptic and equinox of date with Lieske's angles, ERFA's with the IAU 1976 matrix.
    // Frame bias and the two precession forms leave up to 0.11" (5.1e-7 rad) at 1900, so the
    // tolerance is 0.2" (1e-6 rad); 1e-6 au for the radius.
    for (double jd : julian_dates) {
        double pvh[2][3], pvb[2][3];
        eraEpv00(jd, 0.0, pvh, pvb);
        double lon, lat;
        to_ecliptic_of_date(pvh[0], jd, false, &lon, &lat);
        stelor::ephem::EclipticPosition e =
            stelor::ephem::earth_heliocentric(*terms_, centuries(jd));
        EXPECT_NEAR(stelor::ephem::reduce_pi(e.lon_rad - lon), 0.0, 1e-6) << jd;
        EXPECT_NEAR(e.lat_rad, lat, 1e-6) << jd;
        EXPECT_NEAR(e.distance, std::sqrt(eraPdp(pvh[0], pvh[0])), 1e-6) << jd;

        stelor::ephem::EclipticPosition s = stelor::ephem::sun_geocentric(*terms_, centuries(jd));
        EXPECT_NEAR(stelor::ephem::reduce_pi(s.lon_rad - e.lon_rad - stelor::ephem::pi), 0.0,
                    1e-12);
        EXPECT_DOUBLE_EQ(s.lat_rad, -e.lat_rad);
    }
}

TEST(Moon, AgreesWithErfaMoon98) {
    // eraMoon98 evaluates the same truncated series with slightly refined mean arguments and
    // rotates it to the GCRS with the IAU 2006 precession; rotating back leaves up to 0.75"
    // (3.6e-6 rad) over 1900-2100. Tolerance 1" (4.8e-6 rad): a mistyped term of 0.0003 deg or
    // more shows on some of the 400 dates. Distance within 1 km.
    for (int i = 0; i < 400; ++i) {
        double jd = 2415020.5 + i * 182.6 + 0.37 * i;
        double pv[2][3];
        eraMoon98(jd, 0.0, pv);
        double lon, lat;
        to_ecliptic_of_date(pv[0], jd, true, &lon, &lat);
        stelor::ephem::EclipticPosition m = stelor::ephem::moon_geocentric(centuries(jd));
        EXPECT_NEAR(stelor::ephem::reduce_pi(m.lon_rad - lon), 0.0, 4.8e-6) << jd;
        EXPECT_NEAR(m.lat_rad, lat, 4.8e-6) << jd;
        EXPECT_NEAR(m.distance, std::sqrt(eraPdp(pv[0], pv[0])) * (ERFA_DAU) / 1000.0, 1.0) << jd;
    }
}

TEST(Moon, MeeusExample47a) {
    // Meeus, Astronomical Algorithms, example 47.a: 1992 April 12, 0h TD.
    stelor::ephem::EclipticPosition m = stelor::ephem::moon_geocentric(-0.077221081451);
    EXPECT_NEAR(m.lon_rad / stelor::ephem::deg_to_rad, 133.162655, 1e-5);
    EXPECT_NEAR(m.lat_rad / stelor::ephem::deg_to_rad, -3.229126, 1e-5);
    EXPECT_NEAR(m.distance, 368409.7, 0.1);
}

TEST(MultipleAngles, MatchDirectSinesAndCosines) {
    double s[8], c[8];
    stelor::ephem::multiple_angles(7, 0.7, s, c);
    for (int k = 0; k <= 7; ++k) {
        EXPECT_NEAR(s[k], std::sin(k * 0.7), 1e-14);
        EXPECT_NEAR(c[k], std::cos(k * 0.7), 1e-14);
    }
}

TEST(MoonIllumination, QuadratureAndSyzygy) {
    struct Case {
        double elongation_deg;
        double expected;
    } cases[] = {{90, 0.5}, {-90, -0.5}, {179, 1.0}, {-179, -1.0}, {1, 0.0}, {-1, -0.0}};
    for (const Case& c : cases) {
        double sun = 1.0;
        double k = stelor::ephem::moon_illumination(
            sun + c.elongation_deg * stelor::ephem::deg_to_rad, 0.0, 384400.0, sun, 1.0, 0.0);
        EXPECT_NEAR(k, c.expected, 0.005) << c.elongation_deg;
    }
}

TEST(Topocentric, ParallaxLowersTheMoonAtTheHorizon) {
    // A body on the meridian at the zenith of a polar observer keeps its place; one on the
    // horizon is displaced by its parallax.
    stelor::ephem::ObserverTerms pole = stelor::ephem::observer_terms(stelor::ephem::pi / 2, 0.0);
    EXPECT_NEAR(pole.rho_cos_phi, 0.0, 1e-12);
    EXPECT_NEAR(pole.rho_sin_phi, 0.9966471868221031, 1e-12);
    double sin_p = 6378.14 / 384400.0;
    stelor::ephem::TopocentricPosition zenith =
        stelor::ephem::topocentric(sin_p, 1.0, pole, 1.0, stelor::ephem::pi / 2 - 1e-9, 1.0);
    EXPECT_NEAR(zenith.dec_rad, stelor::ephem::pi / 2, 1e-6);
    stelor::ephem::TopocentricPosition horizon =
        stelor::ephem::topocentric(sin_p, 1.0, pole, 1.0, 0.0, 1.0);
    EXPECT_NEAR(horizon.dec_rad, -std::asin(sin_p * 0.9966471868221031), 1e-4);
}

// The installed data folder of this test program: share/stelor/ beside the folder it runs from.
std::string installed_folder() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = '\0';
    return (std::filesystem::path(self).parent_path().parent_path() / "share/stelor/").string();
}

class EphemerisFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("ephem-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void write(const char* name, const std::vector<unsigned char>& bytes) {
        FILE* f = std::fopen((dir_ / name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::filesystem::path dir_;
};

void put16(std::vector<unsigned char>& v, std::size_t at, int x) {
    v[at] = static_cast<unsigned char>(x & 0xff);
    v[at + 1] = static_cast<unsigned char>((x >> 8) & 0xff);
}

void put_record(std::vector<unsigned char>& v, double a, double b, double c) {
    for (double x : {a, b, c}) {
        unsigned char bytes[8];
        std::memcpy(bytes, &x, 8);
        v.insert(v.end(), bytes, bytes + 8);
    }
}

TEST_F(EphemerisFile, TakesOnlyTheEarthsRecordsAmongOtherBodies) {
    // Two records of another body first, the Earth's 18 one-term series from record 2, then
    // records of another body after them.
    std::vector<unsigned char> index(400, 0);
    for (int e = 0; e < 18; ++e) {
        put16(index, 216 + 4 * e, e == 0 ? 2 : 0); // only the first entry's index is used
        put16(index, 216 + 4 * e + 2, 1);
    }
    std::vector<unsigned char> data;
    put_record(data, 9, 9, 9);
    put_record(data, 9, 9, 9);
    for (int e = 0; e < 18; ++e) put_record(data, e + 1, 0.5, 0.25);
    put_record(data, 7, 7, 7);
    write("planets.ndx", index);
    write("planets.dat", data);
    auto terms = std::make_unique<stelor::ephem::EphemerisTerms>();
    Messages m;
    ASSERT_TRUE(stelor::ephem::read_ephemeris(dir_.c_str(), *terms, m));
    EXPECT_EQ(terms->total, 18);
    for (int e = 0; e < 18; ++e) {
        EXPECT_EQ(terms->first[e], e);
        EXPECT_EQ(terms->a[e], e + 1);
    }
}

TEST_F(EphemerisFile, ReportsMissingAndShortFiles) {
    auto terms = std::make_unique<stelor::ephem::EphemerisTerms>();
    Messages m;
    EXPECT_FALSE(stelor::ephem::read_ephemeris(dir_.c_str(), *terms, m));
    // Missing from the folder and from the installed folder beside the program: both are named.
    const std::string places =
        " (neither in '" + dir_.string() + "/' nor in '" + installed_folder() + "')!\n";
    EXPECT_EQ(m.text,
              "\nERROR: Could not open ephemeris index file 'planets.ndx' for read" + places);

    std::vector<unsigned char> index(288, 0);
    put16(index, 218, 5);
    write("planets.ndx", index);
    m.text.clear();
    EXPECT_FALSE(stelor::ephem::read_ephemeris(dir_.c_str(), *terms, m));
    EXPECT_EQ(m.text,
              "\nERROR: Could not open ephemeris data file 'planets.dat' for read" + places);

    std::vector<unsigned char> data;
    put_record(data, 1, 2, 3); // five terms announced, one present
    write("planets.dat", data);
    m.text.clear();
    EXPECT_FALSE(stelor::ephem::read_ephemeris(dir_.c_str(), *terms, m));
    EXPECT_NE(m.text.find("damaged"), std::string::npos);

    write("planets.ndx", std::vector<unsigned char>(100, 0)); // too short for the Earth's block
    m.text.clear();
    EXPECT_FALSE(stelor::ephem::read_ephemeris(dir_.c_str(), *terms, m));
    EXPECT_NE(m.text.find("damaged"), std::string::npos);
}

} // namespace
