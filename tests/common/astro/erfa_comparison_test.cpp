// The time and coordinate routines against ERFA, the IAU's SOFA routines in C, on grids of dates,
// sites and positions. Tolerances are those that the formulas themselves reach, not those of the
// test: each is explained where it is set.
#include "common/astro/angular_separation.h"
#include "common/astro/astro_constants.h"
#include "common/astro/ecliptic_to_equatorial.h"
#include "common/astro/equatorial_to_horizontal.h"
#include "common/astro/horizontal_of_j2000.h"
#include "common/astro/julian_date.h"
#include "common/astro/julian_day_number.h"
#include "common/astro/local_sidereal_time.h"
#include "common/astro/mean_obliquity.h"
#include "common/astro/precess_equatorial.h"
#include "common/astro/precession_matrix.h"
#include "common/astro/sidereal_angle.h"
#include "common/astro/sky_turn.h"
#include "common/astro/vector_to_angles.h"

#include <erfa.h>
#include <erfam.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

constexpr double seconds_per_radian = 86400.0 / (2.0 * ERFA_DPI);

// Julian Date at 0h UT of a Gregorian date, from ERFA.
double erfa_jd0(int year, int month, int day) {
    double djm0 = 0, djm = 0;
    EXPECT_EQ(eraCal2jd(year, month, day, &djm0, &djm), 0);
    return djm0 + djm;
}

struct Date {
    int year, month, day;
};

// Every 7th year from 1601 to 2399, every month, three days of the month.
template <typename F> void for_each_date(F f) {
    for (int year = 1601; year <= 2399; year += 7)
        for (int month = 1; month <= 12; ++month)
            for (int day : {1, 15, 28}) f(Date{year, month, day});
}

TEST(ErfaComparison, JulianDayNumberMatchesGregorianCalendar) {
    // Integer arithmetic: exact.
    for_each_date([](Date d) {
        const double jdn = erfa_jd0(d.year, d.month, d.day) + 0.5;
        EXPECT_EQ(astro::julian_day_number(d.year, d.month, d.day), jdn)
            << d.year << "-" << d.month << "-" << d.day;
    });
}

TEST(ErfaComparison, JulianDateMatchesWithFractionOfDay) {
    // The same sums in double precision: exact up to the rounding of the fraction added to a
    // number near 2.4e6 (ulp 4.7e-10 days).
    for_each_date([](Date d) {
        for (double fraction : {0.0, 0.25, 0.5, 0.987654321}) {
            EXPECT_NEAR(astro::julian_date(d.day + fraction, d.year, d.month),
                        erfa_jd0(d.year, d.month, d.day) + fraction, 1e-9);
        }
    });
}

TEST(ErfaComparison, SiderealAngleMatchesGmst1982) {
    // Both are the IAU 1982 mean sidereal time; this one is referred to the instant with rounded
    // coefficients. Measured agreement 1900..2100: 3.7e-9 rad (5e-5 s of time); allowed 1e-8 rad.
    for (int year = 1900; year <= 2100; year += 3)
        for (int month = 1; month <= 12; month += 1)
            for (double fraction = 0.0; fraction < 1.0; fraction += 0.173) {
                const double jd = erfa_jd0(year, month, 10) + fraction;
                const double t = (jd - 2451545.0) / 36525.0;
                const double ours = astro::sidereal_angle(t);
                ASSERT_GE(ours, 0.0);
                ASSERT_LT(ours, 2.0 * astro::pi);
                EXPECT_NEAR(eraAnpm(ours - eraGmst82(jd, 0.0)), 0.0, 1e-8) << jd;
            }
}

TEST(ErfaComparison, LocalSiderealTimeAtZeroHoursMatchesGmst1982) {
    // Newcomb's expression (centuries from 1900) against IAU 1982: they drift apart slowly, by 0.15
    // s of time at the ends of 1900..2100; allowed 0.2 s. The float result adds at most 1e-6 h.
    for (int year = 1900; year <= 2100; year += 3)
        for (int month = 1; month <= 12; ++month)
            for (int day : {1, 17})
                for (float longitude : {-180.0f, -71.5f, -0.001f, 0.0f, 13.4f, 179.99f, 180.0f}) {
                    const float ours = astro::local_sidereal_time_0h(day, month, year, longitude);
                    ASSERT_GE(ours, 0.0f);
                    ASSERT_LT(ours, 24.0f);
                    const double jd0 = erfa_jd0(year, month, day);
                    const double reference =
                        eraAnp(eraGmst82(jd0, 0.0) + longitude * ERFA_DD2R) * 12.0 / ERFA_DPI;
                    double diff_hours = std::fabs(ours - reference);
                    diff_hours = std::min(diff_hours, 24.0 - diff_hours);
                    EXPECT_LT(diff_hours * 3600.0, 0.2) << year << "-" << month << "-" << day;
                }
}

TEST(ErfaComparison, MeanObliquityMatchesIau1980) {
    // Laskar's polynomial against the IAU 1980 cubic: they differ in the cubic term only, by
    // 0.006" at the ends of 1900..2100; allowed 0.01" (4.8e-8 rad).
    for (int year = 1900; year <= 2100; year += 2) {
        const double jd = erfa_jd0(year, 6, 1);
        const double t = (jd - 2451545.0) / 36525.0;
        EXPECT_NEAR(astro::mean_obliquity(t), eraObl80(jd, 0.0), 0.01 * ERFA_DAS2R) << year;
    }
}

TEST(ErfaComparison, EclipticToEquatorialMatchesRotation) {
    // The same rotation as ERFA's matrix product, both in double: agreement to rounding.
    for (double epsilon : {0.4090928, 0.40, 0.42})
        for (double lambda = 0.0; lambda < 6.28; lambda += 0.13)
            for (double beta = -1.5; beta <= 1.5; beta += 0.13) {
                double dec = 0, ra = 0;
                astro::ecliptic_to_equatorial(lambda, beta, epsilon, dec, ra);
                ASSERT_GE(ra, 0.0);
                ASSERT_LT(ra, 2.0 * astro::pi);
                double r[3][3], p[3], q[3], theta = 0, phi = 0;
                eraIr(r);
                eraRx(-epsilon, r);
                eraS2c(lambda, beta, p);
                eraRxp(r, p, q);
                eraC2s(q, &theta, &phi);
                EXPECT_LT(eraSeps(ra, dec, theta, phi), 1e-12);
            }
}

// Grid of sites and positions for the horizontal conversions; positions within 1 degree of the
// zenith are left out, where the azimuth is ill-defined.
template <typename F> void for_each_horizontal_case(F f) {
    for (float latitude = -89.0f; latitude <= 89.0f; latitude += 11.3f)
        for (float dec = -88.0f; dec <= 88.0f; dec += 7.7f)
            for (float hour_angle = -11.9f; hour_angle < 12.0f; hour_angle += 0.77f) {
                const float lst = 5.0f + hour_angle;
                const double ha_rad = (static_cast<double>(lst) - 5.0) * ERFA_DPI / 12.0;
                double az = 0, el = 0;
                eraHd2ae(ha_rad, dec * ERFA_DD2R, latitude * ERFA_DD2R, &az, &el);
                if (el > 89.0 * ERFA_DD2R) continue;
                f(latitude, dec, lst, ha_rad, az, el);
            }
}

TEST(ErfaComparison, EquatorialToHorizontalDegreesMatches) {
    // Computed in double, returned in float: the error is the rounding of the result, at most
    // half an ulp of 360 degrees (1.5e-5 deg) in azimuth. Measured 3.8e-6 deg in altitude and
    // 1.5e-5 deg in azimuth times cos(altitude); allowed 1e-5 and 3e-5 deg.
    for_each_horizontal_case(
        [](float latitude, float dec, float lst, double, double az_north, double el) {
            float az = 0, alt = 0;
            astro::equatorial_to_horizontal(5.0f, dec, lst, latitude, az, alt);
            ASSERT_GE(az, 0.0f);
            ASSERT_LT(az, 360.0f);
            EXPECT_NEAR(alt, el / ERFA_DD2R, 1e-5);
            EXPECT_NEAR(eraAnpm(az * ERFA_DD2R - az_north) / ERFA_DD2R * std::cos(el), 0.0, 3e-5)
                << latitude << " " << dec << " " << lst;
        });
}

TEST(ErfaComparison, EquatorialToHorizontalRadiansMatches) {
    // Double throughout: agreement to rounding; the azimuth is counted from the south.
    for_each_horizontal_case(
        [](float latitude, float dec, float, double ha_rad, double az_north, double el) {
            double alt = 0, az = 0;
            astro::equatorial_to_horizontal_rad(0.3, dec * ERFA_DD2R, 0.3 + ha_rad,
                                                latitude * ERFA_DD2R, alt, az);
            ASSERT_GE(az, 0.0);
            ASSERT_LT(az, 2.0 * astro::pi);
            EXPECT_NEAR(alt, el, 1e-12);
            EXPECT_NEAR(eraAnpm(az + ERFA_DPI - az_north) * std::cos(el), 0.0, 1e-12);
        });
}

TEST(ErfaComparison, HorizontalPositionOfStarsAtSitesAndDates) {
    // The chain the calibration report uses: sidereal time at 0h of the date, plus the elapsed
    // sidereal time of the clock time, then the horizontal position, against ERFA's IAU 1982
    // sidereal time and its own conversion. The sidereal time differs by up to 0.2 s of time
    // (3" of hour angle, see above): measured up to 0.0006 degrees; allowed 0.002 degrees.
    struct Site {
        float longitude_deg, latitude_deg;
    };
    const Site sites[] = {
        {13.5f, 52.25f}, {-71.5f, -33.4f}, {-180.0f, 0.0f}, {151.2f, -70.0f}, {0.0f, 78.0f}};
    for (int year = 1990; year <= 2099; year += 11)
        for (int month = 1; month <= 12; month += 5)
            for (double clock_hours : {0.0, 5.25, 19.9, 23.99})
                for (const Site& site : sites)
                    for (float ra = 0.5f; ra < 24.0f; ra += 3.1f)
                        for (float dec = -80.0f; dec <= 80.0f; dec += 32.0f) {
                            const float lst = static_cast<float>(
                                astro::local_sidereal_time_0h(9, month, year, site.longitude_deg) +
                                astro::sidereal_hours_elapsed(clock_hours / 24));
                            float az = 0, alt = 0;
                            astro::equatorial_to_horizontal(ra, dec, lst, site.latitude_deg, az,
                                                            alt);
                            const double jd = erfa_jd0(year, month, 9) + clock_hours / 24.0;
                            const double last = eraGmst82(jd, 0.0) + site.longitude_deg * ERFA_DD2R;
                            double e_az = 0, e_el = 0;
                            eraHd2ae(last - ra * ERFA_DPI / 12.0, dec * ERFA_DD2R,
                                     site.latitude_deg * ERFA_DD2R, &e_az, &e_el);
                            if (e_el > 89.0 * ERFA_DD2R) continue;
                            EXPECT_NEAR(alt, e_el / ERFA_DD2R, 0.002);
                            EXPECT_NEAR(eraAnpm(az * ERFA_DD2R - e_az) / ERFA_DD2R * std::cos(e_el),
                                        0.0, 0.002);
                        }
}

TEST(ErfaComparison, AngularSeparationMatches) {
    // The cosine is formed in single precision, so the error in the angle is about
    // FLT_EPSILON / sin(angle): measured max |error|*sin = 2.3e-7; allowed 4e-7/sin, and 4e-4 rad
    // within 1e-3 rad of 0 or pi, where acos of a float cosine cannot resolve more.
    for (float ra1 = 0.1f; ra1 < 6.2f; ra1 += 0.93f)
        for (float dec1 = -1.5f; dec1 < 1.5f; dec1 += 0.41f)
            for (float ra2 = 0.05f; ra2 < 6.2f; ra2 += 0.71f)
                for (float dec2 = -1.5f; dec2 < 1.5f; dec2 += 0.37f) {
                    const float ours = astro::angular_separation(
                        std::cos(ra1), std::sin(ra1), std::sin(dec1), std::cos(dec1), std::cos(ra2),
                        std::sin(ra2), std::sin(dec2), std::cos(dec2));
                    const double reference = eraSeps(ra1, dec1, ra2, dec2);
                    EXPECT_NEAR(ours, reference, 4e-7 / std::max(std::sin(reference), 1e-3));
                }
    // Close pairs, where the float cosine limits the result.
    for (float step : {1e-2f, 1e-3f, 1e-4f}) {
        const float ours = astro::angular_separation(1.0f, 0.0f, std::sin(step), std::cos(step),
                                                     1.0f, 0.0f, 0.0f, 1.0f);
        EXPECT_NEAR(ours, step, 4e-7 / std::max(std::sin(step), 1e-3f));
    }
}

TEST(ErfaComparison, VectorToAnglesMatches) {
    // Float input: a float z carries 6e-8 of rounding, which moves the declination by
    // 6e-8/cos(dec); measured 3e-7 rad up to 80 degrees. Allowed 1e-6 rad there and 5e-4 rad
    // nearer the poles (where the error grows to sqrt(2*FLT_EPSILON)).
    for (double ra = 0.0; ra < 2.0 * ERFA_DPI; ra += 0.1)
        for (double dec = -1.57; dec < 1.57; dec += 0.1) {
            double p[3];
            eraS2c(ra, dec, p);
            float dec_out = 0, ra_out = 0;
            astro::vector_to_angles(static_cast<float>(p[0]), static_cast<float>(p[1]),
                                    static_cast<float>(p[2]), dec_out, ra_out);
            ASSERT_GE(ra_out, 0.0f);
            ASSERT_LT(ra_out, 2.0f * astro::pi_float);
            const double tolerance = std::fabs(dec) < 80.0 * ERFA_DD2R ? 1e-6 : 5e-4;
            EXPECT_LT(eraSeps(ra_out, dec_out, ra, dec), tolerance) << ra << " " << dec;
        }
}

TEST(ErfaComparison, PrecessionMatchesIau1976BetweenAnyEpochs) {
    // The same angles and rotations as eraPrec76; only the order of the double-precision
    // operations differs. Measured agreement 1800..2200, also next to the poles: 1.1e-15 rad;
    // allowed 1e-12 rad (0.2 microarcseconds). The round trip J2000 -> date -> J2000 returns the
    // position to the same rounding (measured 1.7e-15 rad).
    for (double from_year : {1850.0, 2000.0, 2026.5})
        for (double to_year : {1800.0, 1950.0, 2000.0, 2020.6, 2200.0})
            for (double dec_deg = -89.9; dec_deg <= 89.9; dec_deg += 14.98)
                for (double ra_deg = 0.0; ra_deg < 360.0; ra_deg += 37.0) {
                    const double from_cent = (from_year - 2000.0) / 100.0;
                    const double to_cent = (to_year - 2000.0) / 100.0;
                    double zeta = 0, z = 0, theta = 0;
                    eraPrec76(ERFA_DJ00, from_cent * 36525.0, ERFA_DJ00, to_cent * 36525.0, &zeta,
                              &z, &theta);
                    double r[3][3], p[3], q[3];
                    eraIr(r);
                    eraRz(-zeta, r);
                    eraRy(theta, r);
                    eraRz(-z, r);
                    const double ra = ra_deg * ERFA_DD2R, dec = dec_deg * ERFA_DD2R;
                    eraS2c(ra, dec, p);
                    eraRxp(r, p, q);
                    double ra_erfa = 0, dec_erfa = 0;
                    eraC2s(q, &ra_erfa, &dec_erfa);
                    double ra_out = 0, dec_out = 0;
                    astro::precess_equatorial(ra, dec, from_cent, to_cent, ra_out, dec_out);
                    ASSERT_GE(ra_out, 0.0);
                    ASSERT_LT(ra_out, 2.0 * astro::pi);
                    EXPECT_LT(eraSeps(ra_out, dec_out, ra_erfa, dec_erfa), 1e-12)
                        << from_year << " " << to_year << " " << ra_deg << " " << dec_deg;
                    double ra_back = 0, dec_back = 0;
                    astro::precess_equatorial(ra_out, dec_out, to_cent, from_cent, ra_back,
                                              dec_back);
                    EXPECT_LT(eraSeps(ra_back, dec_back, ra, dec), 1e-12);
                }
    // J2000 to 2020.6 with ERFA's own matrix (eraPmat76), as the exchange files use it.
    double r[3][3], p[3], q[3], ra_erfa = 0, dec_erfa = 0, ra_out = 0, dec_out = 0;
    const double jd = ERFA_DJ00 + 20.6 * 365.25;
    eraPmat76(jd, 0.0, r);
    eraS2c(1.0, 0.5, p);
    eraRxp(r, p, q);
    eraC2s(q, &ra_erfa, &dec_erfa);
    astro::precess_equatorial(1.0, 0.5, 0.0, (jd - ERFA_DJ00) / 36525.0, ra_out, dec_out);
    EXPECT_LT(eraSeps(ra_out, dec_out, ra_erfa, dec_erfa), 1e-12);
    EXPECT_GT(eraSeps(1.0, 0.5, ra_erfa, dec_erfa), 1e-3); // about 17 arcminutes in 20 years
}

TEST(ErfaComparison, PrecessionMatrixMatchesPmat76) {
    // The same IAU 1976 angles and rotations: rounding only.
    for (double year = 1900.0; year <= 2100.0; year += 12.5) {
        const double t_cent = (year - 2000.0) / 100.0;
        double ours[3][3], erfa[3][3];
        astro::precession_matrix(0.0, t_cent, ours);
        eraPmat76(ERFA_DJ00, t_cent * 36525.0, erfa);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(ours[i][j], erfa[i][j], 1e-14) << year;
    }
}

TEST(ErfaComparison, SkyTurnFollowsAGroundFixedDirectionAllNight) {
    // A camera fixed to the ground sees at the frame time t the J2000 position
    //    p(t) = Pmat76(t)^T R_z(-GMST(t)) R_z(GMST(t0)) Pmat76(t0) p(t0),
    // (ERFA's sidereal time and precession; nutation cancels to 0.01" in a night). The turn by
    // the elapsed sidereal time about the pole of the frame's date follows it to 0.02" over
    // 8 hours, for plates from 2000 to 2050; the turn about the J2000 pole of old was 10' off.
    double worst_arcsec = 0.0, old_worst_arcsec = 0.0;
    for (int year : {2000, 2026, 2050}) {
        const double jd0 = erfa_jd0(year, 12, 18) + 21.0 / 24.0;
        for (double hours : {1.0, 2.0, 4.0, 8.0})
            for (double dec_deg = -80.0; dec_deg <= 80.0; dec_deg += 20.0)
                for (double ra_deg = 0.0; ra_deg < 360.0; ra_deg += 45.0) {
                    const double jd = jd0 + hours / 24.0;
                    double p0[3], earth[3], r0[3][3], r[3][3], q[3], p[3];
                    eraS2c(ra_deg * ERFA_DD2R, dec_deg * ERFA_DD2R, p0);
                    eraPmat76(jd0, 0.0, r0);
                    eraRz(eraGmst82(jd0, 0.0), r0);
                    eraRxp(r0, p0, earth);
                    eraPmat76(jd, 0.0, r);
                    eraRz(eraGmst82(jd, 0.0), r);
                    eraTrxp(r, earth, p);
                    double ra_erfa = 0, dec_erfa = 0;
                    eraC2s(p, &ra_erfa, &dec_erfa);
                    const double elapsed = astro::sidereal_hours_elapsed(hours / 24.0);
                    double m[3][3];
                    astro::sky_turn_matrix((jd - ERFA_DJ00) / 36525.0, elapsed, m);
                    eraRxp(m, p0, q);
                    double ra_ours = 0, dec_ours = 0;
                    eraC2s(q, &ra_ours, &dec_ours);
                    worst_arcsec = std::max(
                        worst_arcsec, eraSeps(ra_ours, dec_ours, ra_erfa, dec_erfa) * ERFA_DR2AS);
                    const double ra_old = ra_deg * ERFA_DD2R + elapsed * astro::radians_per_hour;
                    old_worst_arcsec = std::max(
                        old_worst_arcsec,
                        eraSeps(ra_old, dec_deg * ERFA_DD2R, ra_erfa, dec_erfa) * ERFA_DR2AS);
                }
    }
    EXPECT_LT(worst_arcsec, 0.05);
    EXPECT_GT(old_worst_arcsec, 300.0);
    std::printf("sky turn against ERFA: worst %.4f\" (about the J2000 pole: %.1f\")\n",
                worst_arcsec, old_worst_arcsec);
}

TEST(ErfaComparison, HorizontalOfJ2000MatchesPrecessionSiderealTimeAndHd2ae) {
    // ERFA's chain for the same model: eraPmat76 to the mean equinox of date, eraGmst82 plus the
    // longitude, eraHd2ae. The only difference is the sidereal angle's rounded coefficients
    // (up to 4e-9 rad, see SiderealAngleMatchesGmst1982). Measured over a century at three
    // sites: elevation 7.4e-8 degrees, azimuth 2.9e-9 rad; allowed 3e-7 degrees and 2e-8 rad.
    for (double lat_deg : {-33.9, 0.0, 48.1})
        for (int year = 1960; year <= 2060; year += 25)
            for (double ra_deg = 5.0; ra_deg < 360.0; ra_deg += 71.0)
                for (double dec_deg = -60.0; dec_deg <= 80.0; dec_deg += 35.0) {
                    const double lon_deg = 11.6;
                    const double jd = erfa_jd0(year, 8, 12) + 0.917;
                    double r[3][3], p[3], q[3], ra = 0, dec = 0, az = 0, el = 0;
                    eraPmat76(jd, 0.0, r);
                    eraS2c(ra_deg * ERFA_DD2R, dec_deg * ERFA_DD2R, p);
                    eraRxp(r, p, q);
                    eraC2s(q, &ra, &dec);
                    const double ha = eraGmst82(jd, 0.0) + lon_deg * ERFA_DD2R - ra;
                    eraHd2ae(ha, dec, lat_deg * ERFA_DD2R, &az, &el);
                    double our_az = 0, our_el = 0;
                    astro::horizontal_of_j2000(ra_deg, dec_deg, jd, lat_deg, lon_deg, our_az,
                                               our_el);
                    EXPECT_NEAR(our_el, el * ERFA_DR2D, 3e-7);
                    EXPECT_NEAR(eraAnpm((our_az - az * ERFA_DR2D) * ERFA_DD2R), 0.0, 2e-8)
                        << year << " " << ra_deg << " " << dec_deg;
                }
}

} // namespace
