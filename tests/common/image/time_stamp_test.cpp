#include "common/image/time_stamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/core/calendar_days.h"
#include "common/platform/drawing.h"

namespace {

image::CurrentTime at(int year, int month, int day, int hour, int minute, float seconds) {
    image::CurrentTime now;
    now.year = year;
    now.month = month;
    now.day = day;
    now.hour = hour;
    now.minute = minute;
    now.seconds = seconds;
    return now;
}

struct StampCase {
    image::CurrentTime now;
    float frame_seconds;
    const char* time_only;
    const char* with_date;
};

TEST(ImageTimeStamp, FrameTimeRollsBackOverMinuteHourDayMonthAndYear) {
    const StampCase cases[] = {
        // Taken in the current minute: no roll-back; one-digit seconds get their leading zero.
        {at(2026, 12, 18, 10, 15, 7.5f), 7.25f, "10:15:07.25", "2026/12/18 10:15:07.25"},
        {at(2026, 12, 18, 10, 15, 7.25f), 7.25f, "10:15:07.25", "2026/12/18 10:15:07.25"},
        // Seconds above the current ones: the minute before.
        {at(2026, 12, 18, 10, 15, 2.0f), 58.0f, "10:14:58.00", "2026/12/18 10:14:58.00"},
        {at(2026, 12, 18, 10, 0, 1.0f), 59.5f, "09:59:59.50", "2026/12/18 09:59:59.50"},
        // Midnight: the day before, the month before, the year before.
        {at(2026, 12, 18, 0, 0, 0.3f), 59.9f, "23:59:59.90", "2026/12/17 23:59:59.90"},
        {at(2027, 1, 1, 0, 0, 0.3f), 59.9f, "23:59:59.90", "2026/12/31 23:59:59.90"},
        {at(2026, 5, 1, 0, 0, 0.3f), 59.9f, "23:59:59.90", "2026/04/30 23:59:59.90"},
        {at(2024, 3, 1, 0, 0, 0.3f), 59.9f, "23:59:59.90", "2024/02/29 23:59:59.90"},
        {at(2023, 3, 1, 0, 0, 0.3f), 59.9f, "23:59:59.90", "2023/02/28 23:59:59.90"},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.with_date);
        core::CivilTime t = image::frame_stamp_time(c.now, c.frame_seconds);
        char text[image::stamp_text_size];
        image::format_time_stamp(text, sizeof text, 1, t);
        EXPECT_STREQ(text, c.time_only);
        image::format_time_stamp(text, sizeof text, 2, t);
        EXPECT_STREQ(text, c.with_date);
    }
    char text[image::stamp_text_size] = "x";
    image::format_time_stamp(text, sizeof text, 0, core::CivilTime{});
    EXPECT_STREQ(text, "");
}

// An image of width x height pixels filled with `fill`.
struct Picture {
    int width, height;
    std::vector<std::uint8_t> pixels;
    Picture(int w, int h, std::uint8_t fill)
        : width(w), height(h), pixels(static_cast<std::size_t>(w * h), fill) {}
    core::GreyView view() { return core::GreyView{pixels.data(), width, height, width}; }
};

// The picture expected after burning `text` at (x, y): the glyph pixels of the font ORed in.
Picture expected_burn(int w, int h, std::uint8_t fill, const char* text, int x, int y) {
    Picture glyphs(w, h, 0);
    platform::draw_text(glyphs.view(), platform::DrawColours{255, 0}, x, y, text);
    Picture result(w, h, fill);
    for (std::size_t i = 0; i < result.pixels.size(); ++i) result.pixels[i] |= glyphs.pixels[i];
    return result;
}

struct PlaceCase {
    int scale;
    int x_position, y_position, text_height;
    int x, y; // expected top-left corner of the text
};

// A frame of the last second of a day seen in the first second of the next one.
TEST(ImageTimeStamp, EveryDayFrom1999To2001RollsBackLikeTheCalendar) {
    calendar_test::for_each_day(1999, 2001, [](core::CivilDate day, core::CivilDate next) {
        const core::CivilTime t =
            image::frame_stamp_time(at(next.year, next.month, next.day, 0, 0, 0.5f), 59.5f);
        ASSERT_TRUE(t.year == day.year && t.month == day.month && t.day == day.day &&
                    t.hour == 23 && t.minute == 59)
            << next.day << "." << next.month << "." << next.year;
    });
}

TEST(ImageTimeStamp, TextIsPlacedByItsLowerRightCornerAndKeptInside) {
    const PlaceCase cases[] = {
        {1, 60, 40, 16, 60 - 16, 40 - 16},      // lower right corner at the position
        {1, 60, 40, 32, 60 - 16, 40 - 32},      // one line higher
        {2, 30, 20, 16, 60 - 16, 40 - 16},      // positions in working pixels, doubled
        {1, -999, -999, 16, 0, 0},              // unset: top left corner
        {1, 5, 5, 16, 0, 0},                    // would stick out at the left and the top
        {1, 1000, 1000, 16, 100 - 16, 60 - 16}, // would stick out at the right and the bottom
        {1, 1000, 1000, 32, 100 - 16, 60 - 32},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.x_position) + "," + std::to_string(c.y_position) +
                     " k=" + std::to_string(c.text_height));
        Picture picture(100, 60, 0x21);
        image::burn_text(picture.view(), "12", c.scale, c.x_position, c.y_position, c.text_height);
        Picture expected = expected_burn(100, 60, 0x21, "12", c.x, c.y);
        EXPECT_EQ(picture.pixels, expected.pixels);
    }
}

TEST(ImageTimeStamp, BurnsTheFrameTimeWithTheConfiguredMode) {
    image::ImageOutputSettings settings;
    settings.time_stamp = 2;
    settings.time_stamp_x = 200;
    settings.time_stamp_y = 50;
    Picture picture(400, 60, 0);
    image::burn_time_stamp(picture.view(), settings, 1, at(2027, 1, 1, 0, 0, 0.3f), 59.9f, 16);
    const char* text = "2026/12/31 23:59:59.90";
    Picture expected = expected_burn(400, 60, 0, text, 200 - 8 * 22, 50 - 16);
    EXPECT_EQ(picture.pixels, expected.pixels);

    settings.time_stamp = 0;
    Picture untouched(400, 60, 7);
    image::burn_time_stamp(untouched.view(), settings, 1, at(2027, 1, 1, 0, 0, 0.3f), 59.9f, 16);
    EXPECT_EQ(untouched.pixels, Picture(400, 60, 7).pixels);
}

} // namespace
