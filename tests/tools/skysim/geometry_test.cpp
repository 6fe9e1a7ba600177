// Calendar, sidereal time and the camera projection against published and hand-computed cases.
#include "skysim/sky_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace skysim;

// The hour argument carries the fraction of the day: 0.81 day is passed as 19.44 h, and 1.5 h in
// the last case adds 0.0625 to the .5 of midnight.
TEST(SkyGeometry, JulianDateMatchesMeeusExamples) {
    struct Case {
        int y, m, d;
        double hour, jd;
    } cases[] = {{2000, 1, 1, 12.0, 2451545.0},
                 {1957, 10, 4, 0.81 * 24.0, 2436116.31},
                 {1987, 1, 27, 0.0, 2446822.5},
                 {1988, 6, 19, 12.0, 2447332.0},
                 {2020, 8, 12, 1.5, 2459073.5625}};
    for (const Case& c : cases) EXPECT_NEAR(julian_date(c.y, c.m, c.d, c.hour), c.jd, 1e-6) << c.y;
}

TEST(SkyGeometry, SiderealTimeMatchesMeeusExamples) {
    // Meeus, Astronomical Algorithms, examples 12.a and 12.b (1987 April 10).
    EXPECT_NEAR(gmst_hours(2446895.5), 13.0 + 10.0 / 60 + 46.3668 / 3600, 2e-7);
    // 19.35 h is 19:21 UT. The tolerance of 2e-7 h is about 0.7 ms.
    EXPECT_NEAR(gmst_hours(julian_date(1987, 4, 10, 19.35)), 8.0 + 34.0 / 60 + 57.0896 / 3600,
                2e-7);
}

TEST(SkyGeometry, HorizontalFrameHasZenithAndPoleWhereExpected) {
    const double lat = 48.1, lst = 5.25;
    const Mat3 m = equatorial_to_horizontal(lst, lat);
    double alt = 0, az = 0;
    // A direction whose right ascension is the sidereal time and whose declination is the latitude
    // is the zenith. Azimuth has no meaning there, so only the altitude is checked.
    horizontal_angles(apply(m, equatorial_vector(lst, lat)), alt, az);
    EXPECT_NEAR(alt, 90.0, 1e-9);
    horizontal_angles(apply(m, equatorial_vector(1.0, 90.0)), alt, az);
    EXPECT_NEAR(alt, lat, 1e-9);
    // The pole's azimuth may come out just below 360 instead of 0; the shift folds 359.9999 to
    // -0.0001 so that both pass.
    EXPECT_NEAR(std::fmod(az + 180.0, 360.0) - 180.0, 0.0, 1e-7);
    // A star on the celestial equator six hours east of the meridian rises in the east.
    horizontal_angles(apply(m, equatorial_vector(lst + 6.0, 0.0)), alt, az);
    EXPECT_NEAR(alt, 0.0, 1e-9);
    EXPECT_NEAR(az, 90.0, 1e-9);
}

TEST(SkyGeometry, PictureUpIsTowardsZenithAndRightIsTowardsLargerAzimuth) {
    const CameraOptics o = make_optics(384, 288, 30.0, 0.0, 0.0);
    const Mat3 h2c = horizontal_to_camera(45.0, 90.0);
    // Horizontal vectors have x to the north, y to the east and z up.
    auto pixel = [&](double alt, double az, double& x, double& y) {
        const double a = alt * M_PI / 180, z = az * M_PI / 180;
        const Vec3 h{{std::cos(a) * std::cos(z), std::cos(a) * std::sin(z), std::sin(a)}};
        return camera_to_pixel(o, apply(h2c, h), x, y);
    };
    double x = 0, y = 0;
    ASSERT_TRUE(pixel(45.0, 90.0, x, y));
    // Pixel centres have whole coordinates, so the middle of 384 columns is (384 - 1) / 2 = 191.5.
    EXPECT_NEAR(x, 191.5, 1e-9);
    EXPECT_NEAR(y, 143.5, 1e-9);
    ASSERT_TRUE(pixel(50.0, 90.0, x, y));
    EXPECT_NEAR(x, 191.5, 1e-9);
    // 5 degrees up: f tan(5 deg) pixels with f = 144 / tan(15 deg).
    EXPECT_NEAR(y, 143.5 - 144.0 / std::tan(15 * M_PI / 180) * std::tan(5 * M_PI / 180), 1e-9);
    ASSERT_TRUE(pixel(45.0, 95.0, x, y));
    EXPECT_GT(x, 191.5);
    // This is exactly opposite to the viewing direction, so it lies behind the camera and has no
    // pixel.
    EXPECT_FALSE(pixel(-45.0, 270.0, x, y));
}

TEST(SkyGeometry, PixelAndCameraDirectionAreInverse) {
    const CameraOptics o = make_optics(384, 288, 40.0, 12.0, 0.04);
    // The steps also land between pixel centres, and the lens distortion is switched on, so the
    // inverse must undo it as well.
    for (double y = 0; y < 288; y += 31.5) {
        for (double x = 0; x < 384; x += 47.25) {
            double bx = 0, by = 0;
            ASSERT_TRUE(camera_to_pixel(o, pixel_to_camera(o, x, y), bx, by));
            EXPECT_NEAR(bx, x, 1e-9);
            EXPECT_NEAR(by, y, 1e-9);
        }
    }
}

TEST(SkyGeometry, DistortionMovesOnlyOffAxisPoints) {
    const CameraOptics plain = make_optics(384, 288, 30.0, 0.0, 0.0);
    const CameraOptics bent = make_optics(384, 288, 30.0, 0.0, 0.05);
    const Vec3 axis{{1, 0, 0}};
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    camera_to_pixel(plain, axis, x0, y0);
    camera_to_pixel(bent, axis, x1, y1);
    EXPECT_NEAR(x0, x1, 1e-12);
    // The first component runs along the optical axis, so r = 0.2 / 1 and the factor is 1 + 0.05 *
    // 0.04 = 1.002.
    const Vec3 off{{1, 0.2, 0.0}};
    camera_to_pixel(plain, off, x0, y0);
    camera_to_pixel(bent, off, x1, y1);
    // r' = r (1 + k1 r^2) with r = 0.2.
    EXPECT_NEAR(x1 - 191.5, (x0 - 191.5) * (1 + 0.05 * 0.04), 1e-9);
}

} // namespace
