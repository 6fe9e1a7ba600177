// Shower association: a Perseid pointing back to its radiant in August, the same trail in March,
// trails that head towards the radiant or pass it far off, a radiant below the horizon, slow
// short meteors near a radiant, and ties between showers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "common/astro/plate.h"
#include "stelor/ephem/shower_list.h"
#include "stelor/meteor/shower_association.h"

#include "sphere_vectors.h"

namespace {

namespace mt = stelor::meteor;
namespace ep = stelor::ephem;

using namespace sphere_testing;

struct Messages : core::MessageSink {
    std::string text;
    void message(const char* t) override { text += t; }
};

// Site 50 N 10 E; 01:00 UT on 2025 August 12 the Perseid radiant stands about 54 deg high.
constexpr double kLat = 50.0, kLon = 10.0;

// Local sidereal time in radians at hour h UT of a date (Meeus, Astronomical Algorithms, 12.4).
double lst_rad(int year, int month, int day, double hours) {
    int y = year, m = month;
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    const int a = y / 100, b = 2 - a + a / 4;
    const double jd = std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + day + b -
                      1524.5 + hours / 24.0;
    const double t = (jd - 2451545.0) / 36525.0;
    double deg = 280.46061837 + 360.98564736629 * (jd - 2451545.0) + 0.000387933 * t * t + kLon;
    deg = std::fmod(deg, 360.0);
    if (deg < 0) deg += 360.0;
    return deg * kDeg;
}

double altitude_deg(V3 u, double lst) {
    const double dec = std::asin(u.z), ra = std::atan2(u.y, u.x);
    return std::asin(std::sin(kLat * kDeg) * std::sin(dec) +
                     std::cos(kLat * kDeg) * std::cos(dec) * std::cos(lst - ra)) /
           kDeg;
}

class Association : public ::testing::Test {
  protected:
    void SetUp() override {
        plate_ = std::make_unique<astro::Plate>();
        plate_->latitude_deg = static_cast<float>(kLat);
        plate_->longitude_deg = static_cast<float>(kLon);
        table_ = std::make_unique<ep::ActiveShowerTable>();
    }
    // The shipped list's active showers on a night.
    void read_night(int year, int month, int day) {
        Messages m;
        ASSERT_TRUE(ep::read_shower_list(STELOR_SOURCE_DIR "/data", {day, month, year}, 0.5, false,
                                         *plate_, *table_, m))
            << m.text;
        settings_.lat_deg = kLat;
        settings_.sidereal_time_0h_hours = plate_->sidereal_time_0h_hours;
        settings_.sidereal_date = plate_->sidereal_time_0h_date;
        night_ = {day, month, year};
        settings_.maximum_tilt_deg = 5.0;
        settings_.maximum_shift_deg = 5.0;
    }
    // A trail on a great circle through the radiant R at the angles from_deg..to_deg from it
    // (positive: away from R), tilted by `tilt` from R's hour circle; the side that stands higher
    // in the sky at lst is chosen.
    mt::MeteorForAssociation trail(double ra_rad, double dec_rad, double from_deg, double to_deg,
                                   double tilt_deg, double lst, double omega,
                                   double miss_deg = 0.0) {
        const V3 r = unit_rad(ra_rad, dec_rad);
        const V3 north = norm(comb(1.0, V3{0, 0, 1}, -r.z, r)); // towards the pole, tangent at R
        const V3 east = cross(north, r);
        V3 dir = comb(std::cos(tilt_deg * kDeg), north, std::sin(tilt_deg * kDeg), east);
        const V3 mid_plus = comb(std::cos(30 * kDeg), r, std::sin(30 * kDeg), dir);
        const V3 mid_minus = comb(std::cos(30 * kDeg), r, -std::sin(30 * kDeg), dir);
        if (altitude_deg(mid_minus, lst) > altitude_deg(mid_plus, lst))
            dir = comb(-1.0, dir, 0.0, dir);
        // A circle that passes miss_deg from R: start from the point miss_deg off R sideways.
        const V3 side = cross(r, dir);
        const V3 q = comb(std::cos(miss_deg * kDeg), r, std::sin(miss_deg * kDeg), side);
        last_closest_ = q;
        mt::MeteorForAssociation m;
        to_hours_deg(comb(std::cos(from_deg * kDeg), q, std::sin(from_deg * kDeg), dir),
                     m.begin_ra_hours, m.begin_dec_deg);
        to_hours_deg(comb(std::cos(to_deg * kDeg), q, std::sin(to_deg * kDeg), dir), m.end_ra_hours,
                     m.end_dec_deg);
        m.angular_velocity_deg_per_s = omega;
        m.brightest_mag = 1.0;
        m.date = night_;
        m.hour = 1;
        m.minute = 0;
        m.seconds = 0.0;
        return m;
    }
    const ep::ActiveShower* find(const char* code) const {
        for (int i = 0; i < table_->count; ++i)
            if (std::strcmp(table_->showers[i].code, code) == 0) return &table_->showers[i];
        return nullptr;
    }
    // The expected angular velocity of a meteor from a radiant at distances d1, d2 (deg) of its
    // ends, with V-infinity v, magnitude 1, radiant altitude h_rad and end altitudes h1, h2, over
    // a trail of `length` degrees at omega: the meteor at 79 + 0.48 v + m - h_rad/10 km, 20 km
    // per second of flight above and below, seen at the range of a sphere of 6371 km.
    static double expected_velocity(double v, double d1, double d2, double h_rad, double h1,
                                    double h2, double length, double omega) {
        const double duration = length / omega;
        const double hb = 79.0 + 0.48 * v + 1.0 - h_rad / 10.0;
        auto range = [](double height, double alt_deg) {
            const double s = std::sin(alt_deg * kDeg), re = 6371.0;
            return std::sqrt(re * re * s * s + 2 * re * height + height * height) - re * s;
        };
        const double w1 = v * std::sin(d1 * kDeg) / range(hb + 20 * duration, h1);
        const double w2 = v * std::sin(d2 * kDeg) / range(hb - 20 * duration, h2);
        return (w1 + w2) / 2.0 / kDeg;
    }

    std::unique_ptr<astro::Plate> plate_;
    std::unique_ptr<ep::ActiveShowerTable> table_;
    mt::AssociationSettings settings_;
    core::CivilDate night_; // the date read_night read the list for
    V3 last_closest_{};     // the point of the last trail's circle closest to its radiant
};

TEST_F(Association, SiderealTimeOfTheMeteor) {
    // The clock time turned into sidereal time, plus the sidereal time at 0h UT of the same date.
    const core::CivilDate day{12, 8, 2025};
    const double theta = mt::meteor_sidereal_angle(day, 1, 0, 0.0, 22.0, day);
    EXPECT_NEAR(theta, (22.0 + 1.0 / 0.997269566) * kPi / 12.0, 1e-12);
    // An evening meteor with the sidereal time at 0h of the next day (DateCorrection): one
    // sidereal day (24/0.997269566 h) less.
    EXPECT_NEAR(
        mt::meteor_sidereal_angle(day, 23, 0, 0.0, 5.0, {13, 8, 2025}),
        std::fmod((23.0 / 0.997269566 + 5.0 - 24.0 / 0.997269566) * kPi / 12.0 + 2 * kPi, 2 * kPi),
        1e-9);
    // Whatever the date of the sidereal time at 0h, the meteor's instant decides: against the
    // sidereal time of the instant itself.
    struct Case {
        core::CivilDate meteor;
        double hours;
        core::CivilDate zero; // the date of the sidereal time at 0h UT
    } cases[] = {
        {{12, 8, 2025}, 1.0, {12, 8, 2025}},   // a morning, the night named by the day
        {{12, 8, 2025}, 23.0, {13, 8, 2025}},  // an evening, dated by the next day
        {{1, 1, 2027}, 0.001, {31, 12, 2026}}, // past midnight into a new year, no correction
        {{31, 12, 2026}, 22.5, {1, 1, 2027}},  // New Year's Eve, dated by the next year
        {{29, 2, 2028}, 21.0, {1, 3, 2028}},   // the leap day, dated by the 1st of March
        {{1, 3, 2028}, 3.0, {29, 2, 2028}},    // a morning after it, no correction
    };
    for (const Case& c : cases) {
        const double zero_hours = lst_rad(c.zero.year, c.zero.month, c.zero.day, 0.0) * 12.0 / kPi;
        const int hour = static_cast<int>(c.hours);
        const double seconds = (c.hours - hour) * 3600.0;
        const double got =
            mt::meteor_sidereal_angle(c.meteor, hour, 0, seconds, zero_hours, c.zero);
        const double want = lst_rad(c.meteor.year, c.meteor.month, c.meteor.day, c.hours);
        EXPECT_NEAR(std::remainder(got - want, 2 * kPi), 0.0, 1e-5)
            << c.meteor.year << "-" << c.meteor.month << "-" << c.meteor.day << " " << c.hours
            << " h from 0h of " << c.zero.year << "-" << c.zero.month << "-" << c.zero.day;
    }
}

TEST_F(Association, PerseidInAugustAndTheSameTrailInMarch) {
    read_night(2025, 8, 12);
    const ep::ActiveShower* per = find("PER");
    ASSERT_NE(per, nullptr);
    const double lst = lst_rad(2025, 8, 12, 1.0);
    EXPECT_NEAR(settings_.sidereal_time_0h_hours * 15.0 * kDeg,
                std::fmod(lst_rad(2025, 8, 12, 0.0), 2 * kPi), 0.001);
    // A trail from 25 to 35 degrees from the radiant; the velocity the height model expects.
    const V3 r = unit_rad(per->ra_rad, per->dec_rad);
    mt::MeteorForAssociation m = trail(per->ra_rad, per->dec_rad, 25.0, 35.0, 30.0, lst, 1.0);
    const V3 b = unit_hours_deg(m.begin_ra_hours, m.begin_dec_deg);
    const V3 e = unit_hours_deg(m.end_ra_hours, m.end_dec_deg);
    ASSERT_GT(altitude_deg(b, lst), 20.0);
    ASSERT_GT(altitude_deg(e, lst), 20.0);
    const double omega = expected_velocity(59, 25, 35, altitude_deg(r, lst), altitude_deg(b, lst),
                                           altitude_deg(e, lst), 10.0, 12.0);
    EXPECT_GT(omega, 5.0);
    EXPECT_LT(omega, 40.0);
    m.angular_velocity_deg_per_s = omega;
    mt::ShowerAssociation a = mt::associate_shower(m, settings_, table_->showers, table_->count);
    EXPECT_STREQ(a.code, "PER");
    // The zenith attraction moves the radiant by 0.34 deg at 54 deg altitude.
    EXPECT_LT(a.radiant_distance_deg, 0.4);
    EXPECT_NEAR(a.expected_velocity_deg_per_s, omega, 0.15 * omega);

    // The same trail and time in March: no Perseids, sporadic.
    read_night(2025, 3, 12);
    ASSERT_EQ(find("PER"), nullptr);
    a = mt::associate_shower(m, settings_, table_->showers, table_->count);
    EXPECT_STREQ(a.code, "SPO");
    EXPECT_EQ(a.expected_velocity_deg_per_s, 0.0);
    EXPECT_EQ(a.radiant_distance_deg, 0.0);
}

TEST_F(Association, TrailsThatDoNotPointBackToTheRadiant) {
    read_night(2025, 8, 12);
    const ep::ActiveShower* per = find("PER");
    ASSERT_NE(per, nullptr);
    const double lst = lst_rad(2025, 8, 12, 1.0);
    ep::ActiveShower only = *per;
    struct Case {
        double from, to, miss, omega;
        const char* code;
    } cases[] = {
        {25, 35, 0, 14, "PER"},  // away from the radiant
        {35, 25, 0, 14, "SPO"},  // towards it: the radiant lies ahead
        {25, 35, 20, 14, "SPO"}, // the backward extension misses it by 20 deg
        {25, 35, 2, 14, "PER"},  // within the radiant and the allowed tilt
        {25, 35, 0, 60, "SPO"},  // far too fast
        {25, 35, 0, 1.5, "SPO"}, // far too slow
    };
    for (const Case& c : cases) {
        const mt::MeteorForAssociation m =
            trail(per->ra_rad, per->dec_rad, c.from, c.to, 30.0, lst, c.omega, c.miss);
        EXPECT_STREQ(mt::associate_shower(m, settings_, &only, 1).code, c.code)
            << c.from << " " << c.to << " " << c.miss << " " << c.omega;
    }
    // Along the radiant's hour circle (both ends at one right ascension).
    mt::MeteorForAssociation m = trail(per->ra_rad, per->dec_rad, 25.0, 35.0, 0.0, lst, 14.0);
    m.end_ra_hours = m.begin_ra_hours;
    EXPECT_STREQ(mt::associate_shower(m, settings_, &only, 1).code, "PER");
}

// The largest value of a parameter for which the association still takes `code`: bisection
// between a value that takes it and one that does not.
template <typename Takes> double last_taking(double inside, double outside, Takes takes) {
    for (int i = 0; i < 40; ++i) {
        const double mid = (inside + outside) / 2.0;
        (takes(mid) ? inside : outside) = mid;
    }
    return inside;
}

// The velocity tolerance: a meteor belongs to the shower while its angular velocity differs from
// the expected one by at most a fifth of it plus 2 deg/s, on either side.
TEST_F(Association, VelocityToleranceIsAFifthOfTheExpectedPlusTwo) {
    read_night(2025, 8, 12);
    const ep::ActiveShower* per = find("PER");
    ASSERT_NE(per, nullptr);
    const double lst = lst_rad(2025, 8, 12, 1.0);
    auto meteor = [&](double omega) {
        return trail(per->ra_rad, per->dec_rad, 25.0, 35.0, 30.0, lst, omega);
    };
    auto takes = [&](double omega) {
        return std::strcmp(mt::associate_shower(meteor(omega), settings_, per, 1).code, "PER") == 0;
    };
    ASSERT_TRUE(takes(14.0));
    for (const double outside : {60.0, 2.0}) {
        ASSERT_FALSE(takes(outside));
        const double bound = last_taking(14.0, outside, takes);
        // The expected velocity at the bound (it moves a little with the meteor's duration).
        const double expected =
            mt::associate_shower(meteor(bound), settings_, per, 1).expected_velocity_deg_per_s;
        EXPECT_NEAR(std::fabs(bound - expected), expected / 5.0 + 2.0, 0.01) << outside;
        EXPECT_FALSE(takes(bound + (outside > 14.0 ? 0.02 : -0.02))) << outside;
    }
}

// Without tilt and shift allowances the radiant, with its radius, must touch the meteor's
// circle: the largest distance taken is the radiant's radius (the distance limit of 1.5 times
// the allowed distance lies beyond it and never decides, as the allowed distance is at least the
// radiant's own distance from the circle whenever the tilt and shift test passes).
TEST_F(Association, WithoutTiltOrShiftTheRadiantMustTouchTheCircle) {
    read_night(2025, 8, 12);
    const ep::ActiveShower* per = find("PER");
    ASSERT_NE(per, nullptr);
    settings_.maximum_tilt_deg = 0.0;
    settings_.maximum_shift_deg = 0.0;
    const double lst = lst_rad(2025, 8, 12, 1.0);
    auto association = [&](double miss_deg) {
        const mt::MeteorForAssociation m =
            trail(per->ra_rad, per->dec_rad, 25.0, 35.0, 30.0, lst, 14.0, miss_deg);
        return mt::associate_shower(m, settings_, per, 1);
    };
    auto takes = [&](double miss_deg) {
        return std::strcmp(association(miss_deg).code, "PER") == 0;
    };
    // The zenith attraction moves the radiant by a third of a degree; start inside it.
    double inside = 0.0;
    for (double miss = -2.0; miss <= 2.0 && !takes(inside); miss += 0.05) inside = miss;
    ASSERT_TRUE(takes(inside));
    const double bound = last_taking(inside, inside + 10.0, takes);
    const double radius_deg = per->diameter_deg / 2.0;
    EXPECT_NEAR(association(bound).radiant_distance_deg, radius_deg, 0.01);
}

TEST_F(Association, RadiantBelowTheHorizonIsNeverTaken) {
    read_night(2025, 8, 12);
    ep::ActiveShower below = *find("PER");
    // The same radiant mirrored to the south celestial hemisphere: never above 50 N's horizon.
    below.dec_rad = -below.dec_rad;
    const double lst = lst_rad(2025, 8, 12, 1.0);
    const mt::MeteorForAssociation m =
        trail(below.ra_rad, below.dec_rad, 25.0, 35.0, 30.0, lst, 14.0);
    EXPECT_STREQ(mt::associate_shower(m, settings_, &below, 1).code, "SPO");
    // A slow short meteor at the radiant is not taken either.
    mt::MeteorForAssociation point = m;
    point.begin_ra_hours = point.end_ra_hours = below.ra_rad * 12.0 / kPi;
    point.begin_dec_deg = point.end_dec_deg = below.dec_rad / kDeg;
    EXPECT_STREQ(mt::associate_shower(point, settings_, &below, 1).code, "SPO");
}

TEST_F(Association, SlowShortMeteorNearARadiant) {
    read_night(2025, 8, 12);
    const ep::ActiveShower* per = find("PER");
    ASSERT_NE(per, nullptr);
    const double lst = lst_rad(2025, 8, 12, 1.0);
    // 1 deg long, starting 2 deg from the radiant (radius 2.5 + shift 5), at 1 deg/s.
    mt::MeteorForAssociation m = trail(per->ra_rad, per->dec_rad, 2.0, 3.0, 30.0, lst, 1.0);
    mt::ShowerAssociation a = mt::associate_shower(m, settings_, per, 1);
    EXPECT_STREQ(a.code, "PER");
    EXPECT_EQ(a.expected_velocity_deg_per_s, 1.0);
    EXPECT_NEAR(a.radiant_distance_deg, 3.0, 0.15); // the larger end distance
    // Ends 8 deg away are outside radius plus shift.
    m = trail(per->ra_rad, per->dec_rad, 8.0, 9.0, 30.0, lst, 1.0);
    EXPECT_STREQ(mt::associate_shower(m, settings_, per, 1).code, "SPO");
    // A point meteor (both ends equal) takes the stationary test whatever its velocity; of two
    // passing showers the last one wins.
    m = trail(per->ra_rad, per->dec_rad, 1.0, 1.0, 30.0, lst, 10.0);
    ep::ActiveShower two[2] = {*per, *per};
    std::memcpy(two[1].code, "XPE", 4);
    EXPECT_STREQ(mt::associate_shower(m, settings_, two, 2).code, "XPE");
}

TEST_F(Association, EqualScoresKeepTheEarlierShower) {
    read_night(2025, 8, 12);
    const ep::ActiveShower* per = find("PER");
    ASSERT_NE(per, nullptr);
    const double lst = lst_rad(2025, 8, 12, 1.0);
    ep::ActiveShower two[2] = {*per, *per};
    std::memcpy(two[0].code, "AAA", 4);
    std::memcpy(two[1].code, "BBB", 4);
    const mt::MeteorForAssociation m =
        trail(per->ra_rad, per->dec_rad, 25.0, 35.0, 30.0, lst, 16.0, 1.0);
    EXPECT_STREQ(mt::associate_shower(m, settings_, two, 2).code, "AAA");
    // A shower whose radiant lies on the trail's circle beats one 1.5 deg off, in either order.
    const mt::MeteorForAssociation off =
        trail(per->ra_rad, per->dec_rad, 25.0, 35.0, 30.0, lst, 16.0, 1.5);
    double ra_h = 0, dec_d = 0;
    to_hours_deg(last_closest_, ra_h, dec_d);
    two[1].ra_rad = static_cast<float>(ra_h * kPi / 12.0);
    two[1].dec_rad = static_cast<float>(dec_d * kDeg);
    EXPECT_STREQ(mt::associate_shower(off, settings_, two, 2).code, "BBB");
    std::swap(two[0], two[1]);
    EXPECT_STREQ(mt::associate_shower(off, settings_, two, 2).code, "BBB");
}

} // namespace
