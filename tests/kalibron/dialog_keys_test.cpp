/*
 * Presses single keys on the site, date, plate centre and threshold dialogs without a screen. Each
 * key function gets a key code and changes the dialog's value through a reference, so a test can
 * chain presses and check the value after them. The returned bool tells whether the dialog knows
 * the key. Shifted digits stand for the large steps of the cursor keys.
 */
#include "kalibron/dialog_keys.h"

#include <gtest/gtest.h>

#include "common/platform/key_codes.h"

namespace {

using kalibron::Instant;
using namespace platform;

TEST(SiteDialog, MovesWrapAroundTheList) {
    int at = 0;
    EXPECT_TRUE(kalibron::site_key(key_up, 3, at));
    EXPECT_EQ(at, 2);
    at = 0;
    // Five on from entry 0 in a list of three: 5 modulo 3 is 2.
    kalibron::site_key('2', 3, at); // Shift+Down: 5 on
    EXPECT_EQ(at, 2);
    at = 0;
    // Five back is -5, which must wrap to 1; the plain C++ remainder would be -2, an index outside
    // the list.
    kalibron::site_key('8', 3, at); // Shift+Up: 5 back
    EXPECT_EQ(at, 1);
    EXPECT_FALSE(kalibron::site_key('x', 3, at));
    EXPECT_EQ(at, 1);
}

TEST(DateDialog, FieldsWrapWithoutCarry) {
    struct Case {
        Instant from;
        int key;
        Instant to;
    };
    // Small letters count up and capitals down. A field that wraps leaves its neighbours alone,
    // while the year stops at 1990 and 2099. The last day follows the month and leap year, and a
    // day the new month lacks becomes 1: 31 March with 'M' gives 1 February, not 29.
    const Case cases[] = {
        {{2020, 12, 31, 0, 0, 0}, 'y', {2021, 12, 31, 0, 0, 0}}, // years up to 2099
        {{2099, 12, 31, 0, 0, 0}, 'y', {2099, 12, 31, 0, 0, 0}},
        {{1990, 1, 1, 0, 0, 0}, 'Y', {1990, 1, 1, 0, 0, 0}},
        {{2020, 12, 31, 0, 0, 0}, 'd', {2020, 12, 1, 0, 0, 0}},
        {{2020, 12, 31, 0, 0, 0}, 'm', {2020, 1, 31, 0, 0, 0}},
        {{2012, 3, 31, 0, 0, 0}, 'M', {2012, 2, 1, 0, 0, 0}},
        {{2011, 2, 28, 0, 0, 0}, 'd', {2011, 2, 1, 0, 0, 0}},
        {{2012, 2, 28, 0, 0, 0}, 'd', {2012, 2, 29, 0, 0, 0}},
        {{2012, 5, 1, 0, 0, 0}, 'D', {2012, 5, 31, 0, 0, 0}},
        {{2012, 5, 1, 23, 0, 0}, 'h', {2012, 5, 1, 0, 0, 0}},
        {{2012, 5, 1, 0, 0, 0}, 'I', {2012, 5, 1, 0, 59, 0}},
        {{2012, 5, 1, 0, 0, 59}, 's', {2012, 5, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Instant t = c.from;
        // True is expected even where the year is at its limit and nothing moves.
        EXPECT_TRUE(kalibron::date_key(c.key, t));
        EXPECT_EQ(t.year, c.to.year) << char(c.key);
        EXPECT_EQ(t.month, c.to.month) << char(c.key);
        EXPECT_EQ(t.day, c.to.day) << char(c.key);
        EXPECT_EQ(t.hour, c.to.hour) << char(c.key);
        EXPECT_EQ(t.minute, c.to.minute) << char(c.key);
        EXPECT_EQ(t.second, c.to.second) << char(c.key);
    }
    // Today's date stays as it is at the first key (no snap to an old last year).
    Instant today{2026, 6, 15, 22, 0, 0};
    kalibron::date_key('s', today);
    EXPECT_EQ(today.year, 2026);
    EXPECT_FALSE(kalibron::date_key('x', today));
}

TEST(PlateCentreDialog, MovesAndRadius) {
    kalibron::PlateCircle c{100, 100, 15, 0};
    // 15 - 10 = 5 lies below the smallest radius, 10.
    kalibron::plate_centre_key(key_shift_minus, c);
    EXPECT_EQ(c.radius_px, 10.0f); // clamped, not 5
    kalibron::plate_centre_key(key_minus, c);
    EXPECT_EQ(c.radius_px, 10.0f);
    kalibron::plate_centre_key(key_shift_plus, c);
    EXPECT_EQ(c.radius_px, 20.0f);
    kalibron::plate_centre_key(key_page_down, c);
    EXPECT_EQ(c.x_px, 101.0f);
    EXPECT_EQ(c.y_px, 101.0f);
    // Both coordinates drop by the large step: 101 - 10 = 91.
    kalibron::plate_centre_key('7', c); // Shift+Home
    EXPECT_EQ(c.x_px, 91.0f);
    EXPECT_EQ(c.y_px, 91.0f);
    EXPECT_FALSE(kalibron::plate_centre_key('q', c));
}

// Plus lowers the noise level and minus raises it, so plus at 0 stays at 0 and 250 + 10 stops at
// 254.
TEST(ThresholdDialog, LimitsOfTheNoiseLevel) {
    int noise = 0;
    kalibron::threshold_key(key_plus, noise);
    EXPECT_EQ(noise, 0);
    noise = 250;
    kalibron::threshold_key(key_shift_minus, noise);
    EXPECT_EQ(noise, 254);
    kalibron::threshold_key(key_shift_plus, noise);
    EXPECT_EQ(noise, 244);
    kalibron::threshold_key(key_minus, noise);
    EXPECT_EQ(noise, 245);
}

} // namespace
