/*
 * Table-driven checks of how command lines and image times are parsed. Each command-line row is
 * turned into an argument array behind a program name and parsed into a fresh result, whose fields
 * are compared only if the row should be accepted. The time rows do the same with a path and a
 * calendar instant. Refusal is signalled by the returned bool alone, so what a refused call leaves
 * in its output is not checked.
 */
#include "kalibron/command_line.h"
#include "kalibron/image_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A row with ok false fills the later columns with placeholders that are not compared. In an
// accepted row, a null mask means that the parser must leave mask_file null.
struct Case {
    std::vector<const char*> args;
    bool ok;
    int images;
    bool drift, update;
    const char* reference;
    const char* mask;
};

TEST(CommandLine, FormsAndUsage) {
    // Without -num or -drift there is one image, so two or three names fit: image, reference and
    // optional mask. Four names fit only once two images are declared, as with -num 2: two images,
    // reference, mask. -num 1 is refused although the same names pass without it.
    const Case cases[] = {
        {{"a.bmp"}, false, 0, false, false, nullptr, nullptr},
        {{"a.bmp", "out.ref"}, true, 1, false, false, "out.ref", nullptr},
        {{"a.bmp", "out.ref", "mask.bmp"}, true, 1, false, false, "out.ref", "mask.bmp"},
        {{"a.bmp", "b.bmp", "out.ref", "mask.bmp"}, false, 0, false, false, nullptr, nullptr},
        {{"-num", "1", "a.bmp", "out.ref"}, false, 0, false, false, nullptr, nullptr},
        {{"-num", "2", "a.bmp", "b.bmp", "out.ref", "mask.bmp"},
         true,
         2,
         false,
         false,
         "out.ref",
         "mask.bmp"},
        {{"-num", "x", "a.bmp", "b.bmp", "out.ref"}, false, 0, false, false, nullptr, nullptr},
        {{"-drift", "a.bmp", "b.bmp", "out.ref"}, true, 2, true, false, "out.ref", nullptr},
        {{"-drift", "-update", "a.bmp", "b.bmp", "out.ref"},
         true,
         2,
         true,
         true,
         "out.ref",
         nullptr},
        {{"-update", "a.bmp", "out.ref"}, true, 1, false, true, "out.ref", nullptr},
        // -update first: -drift is then an image name and the count no longer fits.
        {{"-update", "-drift", "a.bmp", "b.bmp", "out.ref"},
         false,
         0,
         false,
         false,
         nullptr,
         nullptr},
        {{"-num", "3", "-update", "a", "b", "c", "r.ref"}, true, 3, false, true, "r.ref", nullptr},
    };
    for (const Case& c : cases) {
        // The parser gets the program name at index 0, as main would. No null pointer follows the
        // last argument, so the parser has to stay within the count it is given.
        std::vector<const char*> argv = {"kalibron"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        kalibron::CommandLine line;
        const bool ok =
            kalibron::parse_command_line(static_cast<int>(argv.size()), argv.data(), line);
        std::string name;
        for (const char* a : c.args) name += std::string(a) + " ";
        // A wrong verdict ends the whole test here, before fields of a failed parse could be read;
        // the field checks below let the remaining rows run.
        ASSERT_EQ(ok, c.ok) << name;
        if (!ok) continue;
        EXPECT_EQ(line.image_count, c.images) << name;
        EXPECT_EQ(line.drift, c.drift) << name;
        EXPECT_EQ(line.update, c.update) << name;
        EXPECT_STREQ(line.reference_file, c.reference) << name;
        if (c.mask == nullptr)
            EXPECT_EQ(line.mask_file, nullptr) << name;
        else
            EXPECT_STREQ(line.mask_file, c.mask) << name;
    }
}

TEST(CommandLine, ElevenImagesAreRefused) {
    // Eleven images and a reference match the declared count exactly, so the refusal has to come
    // from the count itself and not from a missing or extra name.
    std::vector<const char*> argv = {"kalibron", "-num", "11"};
    for (int i = 0; i < 11; ++i) argv.push_back("a.bmp");
    argv.push_back("out.ref");
    kalibron::CommandLine line;
    EXPECT_FALSE(kalibron::parse_command_line(static_cast<int>(argv.size()), argv.data(), line));
}

TEST(CommandLine, AutomaticForm) {
    struct AutoCase {
        std::vector<const char*> args;
        bool ok;
        int site; // -1: none given
        const char* time;
        const char* mask;
    };
    // The accepted rows differ only in site, time and mask, so the image and reference are checked
    // as constants in the loop. A repeated --site is refused, even though each value is valid
    // alone.
    const AutoCase cases[] = {
        {{"--auto", "a.bmp", "out.ref"}, true, -1, nullptr, nullptr},
        {{"--auto", "--site", "6", "a.bmp", "out.ref", "m.bmp"}, true, 6, nullptr, "m.bmp"},
        {{"--auto", "--time", "2020-08-12T01:00:00", "--site", "1", "a.bmp", "out.ref"},
         true,
         1,
         "2020-08-12T01:00:00",
         nullptr},
        {{"--auto", "--site", "x", "a.bmp", "out.ref"}, false, 0, nullptr, nullptr},
        {{"--auto", "--site", "1", "--site", "2", "a.bmp", "out.ref"}, false, 0, nullptr, nullptr},
        // One image only.
        {{"--auto", "a.bmp", "b.bmp", "out.ref", "m.bmp"}, false, 0, nullptr, nullptr},
        {{"--auto", "a.bmp"}, false, 0, nullptr, nullptr},
        {{"--auto", "--site", "1"}, false, 0, nullptr, nullptr},
    };
    for (const AutoCase& c : cases) {
        std::vector<const char*> argv = {"kalibron"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string name;
        for (const char* a : c.args) name += std::string(a) + " ";
        kalibron::CommandLine line;
        ASSERT_EQ(kalibron::parse_command_line(static_cast<int>(argv.size()), argv.data(), line),
                  c.ok)
            << name;
        if (!c.ok) continue;
        EXPECT_TRUE(line.automatic);
        EXPECT_EQ(line.image_count, 1);
        EXPECT_STREQ(line.images[0], "a.bmp");
        EXPECT_STREQ(line.reference_file, "out.ref");
        // A site of -1 expects has_site to be false, while 0 or more expects true. The code is
        // compared only when a site was given, so its value without the option is left open.
        EXPECT_EQ(line.has_site, c.site >= 0) << name;
        if (c.site >= 0) {
            EXPECT_EQ(line.site_code, c.site) << name;
        }
        if (c.time == nullptr)
            EXPECT_EQ(line.time_text, nullptr) << name;
        else
            EXPECT_STREQ(line.time_text, c.time) << name;
        if (c.mask == nullptr)
            EXPECT_EQ(line.mask_file, nullptr) << name;
        else
            EXPECT_STREQ(line.mask_file, c.mask) << name;
    }
}

TEST(ImageTime, FromTheNightFolderAndTheFileName) {
    struct TimeCase {
        const char* path;
        bool ok;
        // Rows fill this by position, from year down to second, so reordering the members of
        // Instant would change what they mean.
        kalibron::Instant t;
    };
    // The folder gives the date and the first six digits of the name give the time; the last two
    // digits do not reach the result. So 22154012 under 20200812 is 22:15:40 that day, while
    // 11595999 under 20201231 is 11:59:59 on 1 January 2021. No accepted row lies between those
    // two times of day, so the exact switch hour is not pinned.
    const TimeCase cases[] = {
        {"/data/night/20200812/22154012.bmp", true, {2020, 8, 12, 22, 15, 40}},
        // After midnight: the morning after the night's date, over the month and the year.
        {"20200831/01020300.bmp", true, {2020, 9, 1, 1, 2, 3}},
        {"x/20201231/11595999.bmp", true, {2021, 1, 1, 11, 59, 59}},
        {"20200228/03000000.bmp", true, {2020, 2, 29, 3, 0, 0}},
        {"20200812/M0001_05.bmp", false, {}}, // the meteor-number naming carries no time
        {"20200812/25000000.bmp", false, {}}, // no such hour
        {"2020081/22000000.bmp", false, {}},  // not a night folder
        {"night/22000000.bmp", false, {}},
        {"20200812/22000000.BMP", false, {}},
        {"20200812_22000000.bmp", false, {}},
    };
    for (const TimeCase& c : cases) {
        kalibron::Instant t;
        ASSERT_EQ(kalibron::instant_from_image_path(c.path, t), c.ok) << c.path;
        if (!c.ok) continue;
        EXPECT_EQ(t.year, c.t.year) << c.path;
        EXPECT_EQ(t.month, c.t.month) << c.path;
        EXPECT_EQ(t.day, c.t.day) << c.path;
        EXPECT_EQ(t.hour, c.t.hour) << c.path;
        EXPECT_EQ(t.minute, c.t.minute) << c.path;
        EXPECT_EQ(t.second, c.t.second) << c.path;
    }
    kalibron::Instant t;
    EXPECT_TRUE(kalibron::parse_instant("2020-08-12T01:02:03", t));
    // One sum covers three fields: 1 * 3600 + 2 * 60 + 3 = 3723.
    EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, 3723);
    EXPECT_TRUE(kalibron::parse_instant("2020-08-12 01:02:03", t));
    // Each dated string breaks one rule: a one-digit hour, a day February lacks, a year that is
    // too early, second 60, and slashes in the date. The 1989 entry is otherwise well formed, so
    // it shows that the year has a lower limit.
    for (const char* bad : {"2020-08-12T1:02:03", "2020-02-30T01:02:03", "1989-08-12T01:02:03",
                            "2020-08-12T01:02:60", "2020/08/12T01:02:03", ""})
        EXPECT_FALSE(kalibron::parse_instant(bad, t)) << bad;
}

} // namespace
