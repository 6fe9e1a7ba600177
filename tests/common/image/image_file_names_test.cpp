/*
 * Checks the names given to a meteor's image and data files, and to flash, background and
 * screenshot images, by comparing whole strings. Rule 1 builds the stem from the meteor number and
 * rule 2 from the digits of the time; frame number, suffix and extension are then added to it. The
 * suffix search is run against made-up sets of held names, so no files are needed. Input that
 * cannot give a name must be reported through the return value, as must a buffer that is too
 * small.
 */
#include "common/image/image_file_names.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// One input with its three expected names. Rule 1 ignores time_text and rule 2 ignores number, but
// each row fills in both.
struct NameCase {
    int rule;
    int number;
    const char* time_text;
    int frame;
    const char* single;
    const char* band;
    const char* sum;
};

TEST(ImageFileNames, MeteorFilesByNumberAndByTime) {
    // The frame takes two characters: its tens, going on from 9 to A, and its units. Frame 100 has
    // 10 tens and gives A0, 123 gives C3, 300 gives U0, and 359 gives Z9, the last one possible.
    // The meteor number is padded to three digits but not cut, so 1234 stays whole.
    const NameCase cases[] = {
        {1, 7, "01:02:03", 1, "me007_01.bmp", "me007.bnd", "me007.bmp"},
        {1, 7, "01:02:03", 99, "me007_99.bmp", "me007.bnd", "me007.bmp"},
        {1, 7, "01:02:03", 100, "me007_A0.bmp", "me007.bnd", "me007.bmp"},
        {1, 7, "01:02:03", 123, "me007_C3.bmp", "me007.bnd", "me007.bmp"},
        {1, 1234, "01:02:03", 300, "me1234_U0.bmp", "me1234.bnd", "me1234.bmp"},
        {2, 7, "23:59:59", 1, "23595901.bmp", "235959.bnd", "235959.bmp"},
        {2, 7, "23:59:59", 2, "23595902.bmp", "235959.bnd", "235959.bmp"},
        {2, 7, "23:59:59", 99, "23595999.bmp", "235959.bnd", "235959.bmp"},
        {2, 7, "10:23:45", 100, "102345A0.bmp", "102345.bnd", "102345.bmp"},
        {2, 7, "10:23:45", 123, "102345C3.bmp", "102345.bnd", "102345.bmp"},
        {1, 3, "00:00:00", 359, "me003_Z9.bmp", "me003.bnd", "me003.bmp"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.rule) + " " + c.time_text + " frame " +
                     std::to_string(c.frame));
        char name[image::image_name_size];
        ASSERT_TRUE(
            image::single_frame_name(name, sizeof name, c.rule, c.number, c.time_text, c.frame));
        EXPECT_STREQ(name, c.single);
        ASSERT_TRUE(image::band_file_name(name, sizeof name, c.rule, c.number, c.time_text));
        EXPECT_STREQ(name, c.band);
        ASSERT_TRUE(image::sum_image_name(name, sizeof name, c.rule, c.number, c.time_text));
        EXPECT_STREQ(name, c.sum);
    }
}

// A second meteor of the same stem: every file of it carries the suffix, and no name of one
// meteor is a name of another (the suffixed sum image "123456_1.bmp" is not the frame of any).
TEST(ImageFileNames, ASuffixKeepsTwoMeteorsOfOneStemApart) {
    struct SuffixCase {
        int rule;
        int suffix;
        int frame;
        const char* single;
        const char* band;
        const char* sum;
        const char* data;
    };
    // Suffix 0 adds nothing. With a suffix, rule 2 also puts an underscore before the frame:
    // without it, frame 1 of suffix 1 would be "123456_101.bmp", which is the sum image of suffix
    // 101.
    const SuffixCase cases[] = {
        {2, 0, 1, "12345601.bmp", "123456.bnd", "123456.bmp", "123456.inf"},
        {2, 1, 1, "123456_1_01.bmp", "123456_1.bnd", "123456_1.bmp", "123456_1.inf"},
        {2, 1, 101, "123456_1_A1.bmp", "123456_1.bnd", "123456_1.bmp", "123456_1.inf"},
        {2, 12, 2, "123456_12_02.bmp", "123456_12.bnd", "123456_12.bmp", "123456_12.inf"},
        {1, 0, 1, "me007_01.bmp", "me007.bnd", "me007.bmp", "me007.inf"},
        {1, 2, 1, "me007_2_01.bmp", "me007_2.bnd", "me007_2.bmp", "me007_2.inf"},
    };
    for (const SuffixCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.rule) + " suffix " + std::to_string(c.suffix));
        char name[image::image_name_size];
        ASSERT_TRUE(
            image::single_frame_name(name, sizeof name, c.rule, 7, "12:34:56", c.frame, c.suffix));
        EXPECT_STREQ(name, c.single);
        ASSERT_TRUE(image::band_file_name(name, sizeof name, c.rule, 7, "12:34:56", c.suffix));
        EXPECT_STREQ(name, c.band);
        ASSERT_TRUE(image::sum_image_name(name, sizeof name, c.rule, 7, "12:34:56", c.suffix));
        EXPECT_STREQ(name, c.sum);
        ASSERT_TRUE(
            image::meteor_file_name(name, sizeof name, c.rule, 7, "12:34:56", "inf", c.suffix));
        EXPECT_STREQ(name, c.data);
    }
    char name[image::image_name_size];
    EXPECT_FALSE(image::sum_image_name(name, sizeof name, 2, 7, "12:34:56", -1));
}

TEST(ImageFileNames, TheFirstFreeSuffixSkipsEveryHeldStem) {
    // Builds a predicate that reports the listed names as taken. The captured list does not own
    // its array, which lasts only to the end of the full expression, so the predicate has to be
    // used in the statement that creates it and not stored.
    const auto held = [](std::initializer_list<const char*> names) {
        return [names](const char* name, int) {
            for (const char* n : names)
                if (std::string(n) == name) return true;
            return false;
        };
    };
    EXPECT_EQ(image::first_free_suffix(2, 1, "12:34:56", held({})), 0);
    EXPECT_EQ(image::first_free_suffix(2, 1, "12:34:56", held({"123456.bmp"})), 1);
    EXPECT_EQ(image::first_free_suffix(2, 1, "12:34:56", held({"123456.bmp", "123456_1.bmp"})), 2);
    // The search starts at the bare stem, so a held "_1" name does not matter while "123456.bmp"
    // is free.
    EXPECT_EQ(image::first_free_suffix(2, 1, "12:34:56", held({"123456_1.bmp"})), 0);
    EXPECT_EQ(image::first_free_suffix(1, 3, "12:34:56", held({"me003.bmp"})), 1);
    // When every name is held the search must give up with -1 instead of running on.
    EXPECT_EQ(image::first_free_suffix(2, 1, "12:34:56", [](const char*, int) { return true; }),
              -1);
    EXPECT_EQ(image::first_free_suffix(2, 1, "bad", held({})), -1);
}

TEST(ImageFileNames, RefusesWhatCannotBeNamed) {
    char name[image::image_name_size];
    // Frames 0 and 360 lie just outside the range 1 to 359; 360 would need a 36th tens character
    // after Z.
    EXPECT_FALSE(image::single_frame_name(name, sizeof name, 1, 1, "01:02:03", 0));
    EXPECT_FALSE(image::single_frame_name(name, sizeof name, 1, 1, "01:02:03", 360));
    EXPECT_FALSE(image::single_frame_name(name, sizeof name, 3, 1, "01:02:03", 1));
    // Under rule 2 the time must have the full form hh:mm:ss, so a one-digit hour, other
    // separators and a null pointer are all refused.
    EXPECT_FALSE(image::single_frame_name(name, sizeof name, 2, 1, "1:02:03", 1));
    EXPECT_FALSE(image::band_file_name(name, sizeof name, 2, 1, "01-02-03"));
    EXPECT_FALSE(image::sum_image_name(name, sizeof name, 2, 1, nullptr));
    // A buffer too small for the name is no success.
    char small[8];
    // "me007_01.bmp" needs 13 bytes with its terminator, and the buffer has 8.
    EXPECT_FALSE(image::single_frame_name(small, sizeof small, 1, 7, "01:02:03", 1));
}

TEST(ImageFileNames, OtherImages) {
    char name[image::image_name_size];
    image::flash_image_name(name, sizeof name, 4);
    EXPECT_STREQ(name, "flash004.bmp");
    // The two numbers appear in argument order, each padded to two digits: 3 and 5 give "0305".
    image::background_image_name(name, sizeof name, 3, 5);
    EXPECT_STREQ(name, "0305back.bmp");
    image::screenshot_name(name, sizeof name, 0);
    EXPECT_STREQ(name, "screen00.bmp");
    image::screenshot_name(name, sizeof name, 12);
    EXPECT_STREQ(name, "screen12.bmp");
    char path[image::image_path_size];
    EXPECT_TRUE(image::join_path(path, sizeof path, "/night/", "me001.bmp"));
    EXPECT_STREQ(path, "/night/me001.bmp");
    // The joined path is 16 characters long and needs 17 bytes with its terminator, so a stated
    // size of 10 must fail even though the array itself is larger.
    EXPECT_FALSE(image::join_path(path, 10, "/night/", "me001.bmp"));
}

} // namespace
