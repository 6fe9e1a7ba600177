// The log lines of an accepted meteor, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "stelor/meteor/meteor_log_lines.h"

namespace {

namespace mt = stelor::meteor;

// The byte \370 is the degree sign of code page 437. The texts are compared as bytes, so writing
// it in another encoding such as UTF-8 would fail here.
TEST(MeteorLogLines, MeteorLine) {
    char text[260];
    mt::MeteorLineValues v;
    v.time_text = "01:23:45";
    v.number = 17;
    v.x0 = 0.1234;
    v.y0 = 0.5;
    v.x1 = 1.0;
    v.y1 = 0.0;
    v.points = 12;
    v.duration_s = 0.46;
    v.pixels = 7;
    v.direction_deg = 45.4;
    v.velocity_deg_per_s = 12.34;
    v.snr = 4.56;
    mt::format_meteor_line(text, sizeof text, v);
    EXPECT_EQ(std::string(text), "01:23:45 Meteor #17 at (0.123,0.500)->(1.000,0.000) frames=12 "
                                 "dur=0.46s pixel=7 dir= 45\370 vel=12.3\370/s snr=4.6\n");
    // With a single point the duration and velocity still set in v are not printed: 0.46 s gives
    // way to 0.02 s and 12.34 to "unknown", and "dir~" marks the direction as approximate.
    v.points = 1;
    v.direction_deg = 270.0;
    mt::format_meteor_line(text, sizeof text, v);
    EXPECT_EQ(std::string(text), "01:23:45 Meteor #17 at (0.123,0.500)->(1.000,0.000) frames=1 "
                                 "dur=0.02s pixel=7 dir~270\370 vel=unknown snr=4.6\n");
}

TEST(MeteorLogLines, ShowerLines) {
    char text[260];
    mt::ShowerLineValues v;
    v.shower = "SPO";
    // -1.25 is exact in binary, so one decimal rounds the tie to the even digit and prints -1.2,
    // not -1.3.
    v.brightest_mag = -1.25;
    v.begin_ra_hours = 3.2;
    v.begin_dec_deg = 40.123;
    v.end_ra_hours = 3.9876;
    v.end_dec_deg = -5.5;
    // The accuracy is given in degrees but printed in arc minutes: 0.0125 * 60 = 0.75, shown as
    // 0.8'.
    v.accuracy_deg = 0.0125;
    mt::format_shower_line(text, sizeof text, v);
    EXPECT_EQ(std::string(text), "         shower=SPO bright=-1.2mag (3.200h,40.12\370) -> "
                                 "(3.988h,-5.50\370) acc=0.8'\n");
    // Any change of spacing shows up here: the line with a radiant distance and expected velocity
    // ends in a blank before the newline, the sporadic one does not.
    v.shower = "PER";
    v.radiant_distance_deg = 1.26;
    v.expected_velocity_deg_per_s = 14.04;
    mt::format_shower_line(text, sizeof text, v);
    EXPECT_EQ(std::string(text), "         shower=PER bright=-1.2mag raddist=1.3\370 exp "
                                 "vel=14.0\370/s (3.200h,40.12\370) -> (3.988h,-5.50\370) "
                                 "acc=0.8' \n");
    mt::format_meteor_plot_warning(text, sizeof text, "23:59:59");
    EXPECT_EQ(std::string(text), "23:59:59 WARNING: Could not update meteor plot!\n");
}

} // namespace
