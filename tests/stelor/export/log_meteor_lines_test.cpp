// The night's log lines read back by the export: the meteor line of one and of more points and
// both kinds of shower line, as the run writes them.
#include "stelor/export/log_meteor_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "stelor/meteor/meteor_log_lines.h"

namespace {

using stelor::night_export::LoggedMeteor;

// The buffer and the record m are reused from step to step, so the checks on each parse have to
// stand before the next one.
TEST(LogMeteorLines, TheRunsOwnLinesReadBack) {
    stelor::meteor::MeteorLineValues v;
    v.time_text = "23:59:59";
    v.number = 12;
    v.x0 = 0.25;
    v.points = 14;
    v.duration_s = 0.54;
    v.pixels = 31;
    v.direction_deg = 7.0;
    // 18.25 is exact in binary and lies half way between two one-decimal values; the tie goes to
    // the even digit, so 18.2 is expected back, not 18.3.
    v.velocity_deg_per_s = 18.25;
    v.snr = 6.3;
    char text[260];
    stelor::meteor::format_meteor_line(text, sizeof text, v);
    LoggedMeteor m;
    ASSERT_TRUE(stelor::night_export::parse_meteor_line(text, m)) << text;
    EXPECT_STREQ(m.time_text, "23:59:59");
    EXPECT_EQ(m.number, 12);
    EXPECT_EQ(m.frames, 14);
    EXPECT_EQ(m.pixels, 31);
    EXPECT_DOUBLE_EQ(m.direction_deg, 7.0);
    EXPECT_NEAR(m.velocity_deg_per_s, 18.2, 1e-9); // as printed
    EXPECT_NEAR(m.snr, 6.3, 1e-9);

    // The velocity in v is still 18.25, so the negative value read back comes from the point count
    // alone. A reader of the record has to test the sign before using the velocity.
    v.points = 1;
    stelor::meteor::format_meteor_line(text, sizeof text, v);
    ASSERT_TRUE(stelor::night_export::parse_meteor_line(text, m)) << text;
    EXPECT_EQ(m.frames, 1);
    EXPECT_LT(m.velocity_deg_per_s, 0.0); // "vel=unknown"

    stelor::meteor::ShowerLineValues s;
    s.shower = "PER";
    s.brightest_mag = -1.25;
    s.radiant_distance_deg = 23.4;
    s.expected_velocity_deg_per_s = 31.0;
    s.begin_ra_hours = 2.5;
    s.begin_dec_deg = -5.25;
    s.accuracy_deg = 0.015;
    stelor::meteor::format_shower_line(text, sizeof text, s);
    ASSERT_TRUE(stelor::night_export::parse_shower_line(text, m)) << text;
    EXPECT_STREQ(m.shower, "PER");
    EXPECT_NEAR(m.radiant_distance_deg, 23.4, 1e-9);
    EXPECT_NEAR(m.expected_velocity_deg_per_s, 31.0, 1e-9);
    // The accuracy goes in as degrees and comes back as arcminutes: 0.015 * 60 = 0.9.
    EXPECT_NEAR(m.accuracy_arcmin, 0.9, 1e-9);
    // Only the shower code changes, so the brightness is still -1.25, another exact tie that reads
    // back as -1.2.
    s.shower = "SPO";
    stelor::meteor::format_shower_line(text, sizeof text, s);
    ASSERT_TRUE(stelor::night_export::parse_shower_line(text, m)) << text;
    EXPECT_STREQ(m.shower, "SPO");
    EXPECT_NEAR(m.brightest_mag, -1.2, 1e-9);

    // Both parsers must refuse each of these: another event word, a number that is not numeric, a
    // shower line with different key spellings, and an empty line.
    for (const char* other : {"22:00:13 Flash #1 at (0.5,0.5)", "22:00:13 Meteor #x at",
                              "         Shower=SPO br=0.9mag", ""})
        EXPECT_FALSE(stelor::night_export::parse_meteor_line(other, m) ||
                     stelor::night_export::parse_shower_line(other, m))
            << other;
}

} // namespace

// A log in UTF-8 holds "°" where a CP437 log holds the byte 0xF8: both read the same.
TEST(LogMeteorLines, BothEncodingsOfTheDegreeSignReadTheSame) {
    // A hex escape swallows every hex digit after it, so \xF8 must be followed by something else,
    // here a space, a slash or a parenthesis.
    const char* meteor = "22:01:05 Meteor #3 at (0.100,0.200)->(0.300,0.400) frames=9 dur=0.36s "
                         "pixel=40 dir=45\xF8 vel=12.5\xF8/s snr=4.2";
    const char* shower = "         shower=PER bright=0.5mag raddist=12.0\xF8 exp vel=30.0\xF8/s "
                         "(2.50h,45.0\xF8) -> (2.60h,44.0\xF8) acc=1.5'";
    for (const char* cp437 : {meteor, shower}) {
        std::string utf8;
        // One byte becomes two, so everything after the first degree sign shifts and a parser tied
        // to fixed columns would fail.
        for (const char* p = cp437; *p != '\0'; ++p)
            utf8 += *p == '\xF8' ? std::string("\xC2\xB0") : std::string(1, *p);
        LoggedMeteor from_cp437, from_utf8;
        // Comparing pointers is enough, since the loop copies the pointers themselves.
        const bool is_meteor = cp437 == meteor;
        if (is_meteor) {
            ASSERT_TRUE(stelor::night_export::parse_meteor_line(cp437, from_cp437));
            ASSERT_TRUE(stelor::night_export::parse_meteor_line(utf8.c_str(), from_utf8)) << utf8;
        } else {
            ASSERT_TRUE(stelor::night_export::parse_shower_line(cp437, from_cp437));
            ASSERT_TRUE(stelor::night_export::parse_shower_line(utf8.c_str(), from_utf8)) << utf8;
        }
        // Fields that this kind of line lacks are compared too, so they must hold equal values in
        // both records.
        EXPECT_EQ(from_utf8.number, from_cp437.number) << utf8;
        EXPECT_DOUBLE_EQ(from_utf8.direction_deg, from_cp437.direction_deg) << utf8;
        EXPECT_DOUBLE_EQ(from_utf8.velocity_deg_per_s, from_cp437.velocity_deg_per_s) << utf8;
        EXPECT_DOUBLE_EQ(from_utf8.radiant_distance_deg, from_cp437.radiant_distance_deg) << utf8;
        EXPECT_DOUBLE_EQ(from_utf8.accuracy_arcmin, from_cp437.accuracy_arcmin) << utf8;
    }
}
