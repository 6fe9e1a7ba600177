// The tool's files: site list, settings file, right-ascension advance, backup and configuration
// names, the "ReferenceStars" entry, replacing files in one step and the input image check.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kalibron/bmp_check.h"
#include "kalibron/detection_config_update.h"
#include "kalibron/reference_file.h"
#include "kalibron/site_file.h"
#include "kalibron/text_file.h"
#include "kalibron/tool_config.h"

namespace {

namespace fs = std::filesystem;

// Feeds literal text and in-memory bytes straight to the parsers, formatters and checks, then
// compares returned values, filled structures and message text. Only the tests built on the folder
// fixture write to disk, in a folder made fresh for each test. This sink appends messages to one
// string without separators, so a test can search for a warning wherever it falls or require that
// none was given.
struct Messages : core::MessageSink {
    std::string text;
    void message(const char* t) override { text += t; }
};

TEST(SiteFile, CommentsBlankLinesAndSorting) {
    auto list = std::make_unique<kalibron::SiteList>();
    // The comment line takes no entry, so Zeta, the blank line and Alpha fill entries 0, 1 and 2
    // and the count is 3.
    kalibron::parse_site_file("! a comment\nZeta 10.5 50.25 300 7\n\nAlpha -5 40 10 3\n", *list);
    ASSERT_EQ(list->count, 3);
    EXPECT_STREQ(list->sites[1].name, ""); // a blank line takes an empty entry
    // Sorting goes by name and the empty name comes first, which moves the blank entry to index 0
    // and the named sites to 1 and 2.
    kalibron::sort_sites(*list);
    EXPECT_STREQ(list->sites[1].name, "Alpha");
    EXPECT_STREQ(list->sites[2].name, "Zeta");
    EXPECT_FLOAT_EQ(list->sites[2].longitude_deg, 10.5f);
    EXPECT_FLOAT_EQ(list->sites[2].latitude_deg, 50.25f);
    EXPECT_EQ(list->sites[2].altitude_m, 300);
    EXPECT_EQ(list->sites[2].site_code, 7);
    // The result is an index into the list as it is now sorted, not the code itself: code 3
    // belongs to Alpha at index 1. An unknown code gives -1.
    EXPECT_EQ(kalibron::find_site_code(*list, 3), 1);
    EXPECT_EQ(kalibron::find_site_code(*list, 99), -1);

    // The list is reused while it still holds three entries, so a count of 0 shows that parsing
    // starts over instead of appending. The last line also has no line feed.
    kalibron::parse_site_file("! only\n!comments", *list);
    EXPECT_EQ(list->count, 0);
}

TEST(SiteFile, SitesOutOfRangeOrWithATakenCodeAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        const char* message; // "" when the list is sound
    } cases[] = {
        {"! sites\nA 180 90 5000 1\nB -179.9 -90 0 2\n\n\nC 0 0 0 0\n", ""},
        {"A -180 48 500 1\n", "ERROR: Site 'A' in line 1 of 'kalibron.osc' is out of range"},
        {"A 10 48 500 1\n!\nB 10 90.5 500 2\n", "Site 'B' in line 3 of"},
        {"A 10 48 5001 1\n", "Site 'A' in line 1 of"},
        {"A 10 48 -1 1\n", "Site 'A' in line 1 of"},
        {"A 10 48 100 -3\n", "Site 'A' in line 1 of"},
        {"A 10 48 100 5\nB 10 48 100 6\nC 10 48 100 5\n",
         "ERROR: Site code 5 in line 3 of 'kalibron.osc' is taken by line 1 already!\n"},
    };
    auto list = std::make_unique<kalibron::SiteList>();
    for (const Case& c : cases) {
        Messages out;
        kalibron::parse_site_file(c.text, *list);
        EXPECT_EQ(kalibron::check_sites(*list, out), c.message[0] == '\0') << c.text;
        EXPECT_NE(out.text.find(c.message), std::string::npos) << c.text << out.text;
        // Searching for an empty message succeeds at position 0 in whatever text was written, so a
        // sound list needs this separate check that nothing was reported.
        if (c.message[0] == '\0') {
            EXPECT_EQ(out.text, "");
        }
    }
}

TEST(DetectionConfig, TheFrameSizeAndTheAdviceWhenTheFieldDiffers) {
    double deg = 0.0;
    EXPECT_TRUE(kalibron::frame_size_of("VideoInput = a\nFrameSize = 60  ! guess\n", deg));
    EXPECT_DOUBLE_EQ(deg, 60.0);
    // The first entry counts here, unlike in the tool's own settings, where a repeated key
    // overwrites the earlier value. A tab before the equals sign is accepted.
    EXPECT_TRUE(kalibron::frame_size_of("FrameSize\t= 32.5\nFrameSize = 10\n", deg));
    EXPECT_DOUBLE_EQ(deg, 32.5);
    // A longer key, a commented entry, a word instead of a number, a missing equals sign and a
    // negative size each count as no frame size.
    for (const char* none : {"", "FrameSizes = 3\n", "! FrameSize = 3\n", "FrameSize = x\n",
                             "FrameSize 30\n", "FrameSize = -2\n"})
        EXPECT_FALSE(kalibron::frame_size_of(none, deg)) << none;
    char text[200] = "";
    // The measured height comes first and the configured one second. A difference of 3 degrees on
    // 30 is tolerated in both directions; the 4 degrees of the last check already bring the
    // advice.
    EXPECT_FALSE(kalibron::frame_size_advice(30.0, 33.0, "a.cfg", text, sizeof text));
    EXPECT_FALSE(kalibron::frame_size_advice(30.0, 27.0, "a.cfg", text, sizeof text));
    // Both heights are told with one decimal, but the value to set is rounded to whole degrees:
    // 30.2 becomes 30.
    ASSERT_TRUE(kalibron::frame_size_advice(30.2, 60.0, "a.cfg", text, sizeof text));
    EXPECT_STREQ(text, "The field measured is 30.2 degrees high; FrameSize in 'a.cfg' is 60.0: "
                       "set FrameSize = 30!");
    EXPECT_TRUE(kalibron::frame_size_advice(30.0, 26.0, "a.cfg", text, sizeof text));
}

TEST(SiteFile, GarbageOverlongAndTooManyLines) {
    auto list = std::make_unique<kalibron::SiteList>();
    std::string text = std::string(400, 'N') + " 1 2 3 4\n"; // name cut to 255
    text += "Bad x 2 3 4\n";                                 // the scan stops at x
    text += "Nan nan inf 3 4\n";                             // not finite: missing
    text += "Big 1 2 99999999999 4\n";                       // out of int range
    // Four lines come before these, so S0 lands at index 4 and S95 at index 99. The lines beyond
    // max_sites are dropped without disturbing the entries already read.
    for (int i = 0; i < 150; ++i) {
        text += 'S';
        text += std::to_string(i);
        text += " 1 1 1 1\n";
    }
    kalibron::parse_site_file(text, *list);
    EXPECT_EQ(list->count, kalibron::max_sites);
    EXPECT_EQ(std::string(list->sites[0].name), std::string(255, 'N'));
    EXPECT_FLOAT_EQ(list->sites[0].longitude_deg, 0.0f); // the line was cut at 255 characters
    EXPECT_STREQ(list->sites[1].name, "Bad");
    // The 2 behind the unreadable x is not taken for the latitude: fields after the stop keep 0,
    // and the entry itself stays in the list.
    EXPECT_FLOAT_EQ(list->sites[1].latitude_deg, 0.0f);
    EXPECT_FLOAT_EQ(list->sites[2].longitude_deg, 0.0f);
    // Only the number that does not fit is lost: the latitude read before it keeps its value and
    // the altitude becomes 0.
    EXPECT_FLOAT_EQ(list->sites[3].latitude_deg, 2.0f);
    EXPECT_EQ(list->sites[3].altitude_m, 0);
    EXPECT_STREQ(list->sites[99].name, "S95");
}

TEST(ToolConfig, ReadsKnownKeysAndIgnoresBadValues) {
    Messages out;
    kalibron::ToolConfigValues v;
    // Good and bad values are mixed in one text to show that a refused value gives a warning and
    // leaves its has_ flag unset, while the lines after it are still read.
    kalibron::parse_tool_config("CenterOfFieldOfViewX 190\nCenterOfFieldOfViewR 120\n"
                                "CenterOfFieldOfViewRightAscension 23.150\n"
                                "TiltOfFieldOfView 400\nDiameterOfFieldOfView 0\n"
                                "NoiseLevel abc\nLimitingMagnitude 5.5\nUnknownKey 1\n"
                                "SiteCode 6\nObservingSite -1\nReferenceDate 2012/03/22\n"
                                "ReferenceTime 22:05:00\nCenterOfFieldOfViewX 191\n"
                                "ReferenceDate " +
                                    std::string(300, '9') + "\n",
                                v, out);
    EXPECT_TRUE(v.has_centre_x);
    EXPECT_FLOAT_EQ(v.centre_x_px, 191.0f); // a repeated key overwrites
    EXPECT_FLOAT_EQ(v.radius_px, 120.0f);
    EXPECT_FLOAT_EQ(v.ra_hours, 23.15f);
    EXPECT_FALSE(v.has_tilt);
    EXPECT_FALSE(v.has_diameter);
    EXPECT_FALSE(v.has_noise_level);
    EXPECT_FALSE(v.has_observing_site);
    EXPECT_TRUE(v.has_limiting_mag);
    EXPECT_EQ(v.site_code, 6);
    // The second ReferenceDate replaces the first even though it is 300 digits: the parser stores
    // date and time as words, cut to 31 characters, without judging them as a date.
    EXPECT_EQ(std::string(v.date_word).size(), 31u); // bounded
    EXPECT_STREQ(v.time_word, "22:05:00");
    EXPECT_NE(out.text.find("WARNING: Invalid value '400' of 'TiltOfFieldOfView'"),
              std::string::npos);
    EXPECT_NE(out.text.find("'abc' of 'NoiseLevel'"), std::string::npos);
    EXPECT_NE(out.text.find("'-1' of 'ObservingSite'"), std::string::npos);
}

TEST(ToolConfig, WritesTheFourteenLines) {
    kalibron::ToolConfigOut o;
    // The centre is written in whole pixels, rounded and not truncated, so 191.6 must come out as
    // 192.
    o.centre_x_px = 191.6f;
    o.centre_y_px = 144;
    o.radius_px = 140;
    o.ra_hours = 5.6f;
    o.dec_deg = -1.25f;
    o.tilt_deg = 12;
    o.diameter_deg = 29.5f;
    o.limiting_mag = 5.5f;
    o.noise_level = 10;
    o.max_star_diameter_px = 4;
    o.min_star_diameter_px = 1;
    o.site_code = 6;
    // One-digit parts are padded to two digits, giving 2012/03/22 and 22:05:00, the same form the
    // settings parser reads.
    o.year = 2012, o.month = 3, o.day = 22, o.hour = 22, o.minute = 5, o.second = 0;
    EXPECT_EQ(kalibron::format_tool_config(o),
              "CenterOfFieldOfViewX 192\nCenterOfFieldOfViewY 144\nCenterOfFieldOfViewR 140\n"
              "CenterOfFieldOfViewRightAscension 5.600\nCenterOfFieldOfViewDeclination -1.250\n"
              "TiltOfFieldOfView 12\nDiameterOfFieldOfView 29.5\nLimitingMagnitude 5.5\n"
              "NoiseLevel 10\nMaxStarDiameter 4.0\nMinStarDiameter 1.0\nSiteCode 6\n"
              "ReferenceDate 2012/03/22\nReferenceTime 22:05:00\n");
}

TEST(ToolConfig, RightAscensionAdvance) {
    // One day later at the same clock time: 24.066 h - 24 h = 0.066 h further.
    EXPECT_NEAR(kalibron::advance_ra_hours(5.0, "2012/03/22", "22:05:00", 3, 23, 22, 5, 0), 5.066,
                1e-9);
    // The sum passes midnight of right ascension: 23.99 + 0.066 = 24.056, which wraps to 0.056.
    // The new instant is given as month, day and clock time, without a year.
    EXPECT_NEAR(kalibron::advance_ra_hours(23.99, "2012/03/22", "22:05:00", 3, 23, 22, 5, 0), 0.056,
                1e-9);
    // Invalid words leave the value, reduced to [0, 24).
    EXPECT_NEAR(kalibron::advance_ra_hours(25.0, "1990/03/22", "22:05:00", 3, 23, 22, 5, 0), 1.0,
                1e-12);
    EXPECT_NEAR(kalibron::advance_ra_hours(-1.0, "2012/3", "x", 3, 23, 22, 5, 0), 23.0, 1e-12);
    EXPECT_NEAR(kalibron::advance_ra_hours(4.0, "", "", 3, 23, 22, 5, 0), 4.0, 1e-12);
}

TEST(ReferenceNames, BackupAndConfigurationNames) {
    char out[64];
    ASSERT_TRUE(kalibron::backup_name("night.ref", out, sizeof out));
    EXPECT_STREQ(out, "night.bak");
    // A name without an extension gets .bak appended. With the folder in front, the two letters
    // after the slash must give the same result.
    ASSERT_TRUE(kalibron::backup_name("ab", out, sizeof out));
    EXPECT_STREQ(out, "ab.bak");
    ASSERT_TRUE(kalibron::backup_name("d/ab", out, sizeof out));
    EXPECT_STREQ(out, "d/ab.bak");
    // A name that already ends in .bak would be its own backup, so it is refused.
    EXPECT_FALSE(kalibron::backup_name("night.bak", out, sizeof out));
    // Eighty characters do not fit the 64-byte buffer; the function reports failure instead of
    // handing back a shortened name.
    EXPECT_FALSE(kalibron::backup_name(std::string(80, 'a').c_str(), out, sizeof out));

    // The name is cut at the first dot after the last slash, so a.b.ref gives a.cfg, while dots in
    // folder names and in a leading ./ or ../ do not count.
    const char* cases[][2] = {{"/obs/night.ref", "/obs/night.cfg"},
                              {"/my.dir/x.ref", "/my.dir/x.cfg"},
                              {"./night.ref", "./night.cfg"},
                              {"../cal/night.ref", "../cal/night.cfg"},
                              {"night", "night.cfg"},
                              {"a.b.ref", "a.cfg"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(kalibron::detection_config_name(c[0], out, sizeof out));
        EXPECT_STREQ(out, c[1]);
    }
    EXPECT_FALSE(kalibron::detection_config_name(std::string(80, 'a').c_str(), out, sizeof out));
}

TEST(ReferenceEntry, ReplacesTheFirstEntryAndKeepsEverythingElse) {
    const std::string long_line = "! " + std::string(400, 'x') + "\n";
    struct Case {
        std::string in, out;
    };
    // The replaced line keeps its trailing comment, now behind a tab, and its own line ending, CR
    // LF included. A second entry and a line of over 400 characters must come through unchanged.
    const Case cases[] = {
        {"A = 1\nReferenceStars = old.ref  ! reference stars\nB = 2\n",
         "A = 1\nReferenceStars = new.ref\t! reference stars\nB = 2\n"},
        {"ReferenceStars = old.ref\n" + long_line, "ReferenceStars = new.ref\n" + long_line},
        {"ReferenceStars = a\r\nReferenceStars = b\r\n",
         "ReferenceStars = new.ref\r\nReferenceStars = b\r\n"},
        // Another case is not the entry: a new one is appended on a line of its own.
        {"referencestars = old.ref\nX = 1",
         "referencestars = old.ref\nX = 1\nReferenceStars = new.ref\n"},
        {"", "ReferenceStars = new.ref\n"},
        // A '!' before position 15 is no comment of the value.
        {"ReferenceStars! = x\n", "ReferenceStars = new.ref\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(kalibron::update_reference_entry(c.in, "new.ref"), c.out);
}

class FileFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep tests running at the same time out of each other's
        // folders. Removing the folder first clears what an earlier process with the same id may
        // have left.
        dir_ = fs::temp_directory_path() /
               ("kalibron-files-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The order of a directory listing is unspecified, so whole lists are compared only where a
    // single name is expected; with two files the test checks the count.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
        return out;
    }
    fs::path dir_;
};

TEST_F(FileFolder, PendingFileReplacesInOneStepAndKeepsRights) {
    const std::string target = (dir_ / "station.cfg").string();
    // The unnamed stream is destroyed at the end of this statement, so the text is written and the
    // file closed before the rights are changed and the file is replaced.
    std::ofstream(target) << "old\n";
    chmod(target.c_str(), 0640);
    {
        kalibron::PendingFile pending;
        ASSERT_TRUE(pending.create(target.c_str()));
        // The pending content is a second file in the same folder as the target, visible here
        // until the block ends.
        EXPECT_EQ(names().size(), 2u);
        // Dropped without commit: the target stays and the temporary file goes.
    }
    EXPECT_EQ(names(), std::vector<std::string>{"station.cfg"});
    std::string text;
    ASSERT_TRUE(kalibron::read_text_file(target.c_str(), text));
    EXPECT_EQ(text, "old\n");
    ASSERT_TRUE(kalibron::replace_file(target.c_str(), "new\n"));
    ASSERT_TRUE(kalibron::read_text_file(target.c_str(), text));
    EXPECT_EQ(text, "new\n");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The new content arrives as another file taking the target's name, so the 0640 set above
    // survives only if the rights are carried over.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(names(), std::vector<std::string>{"station.cfg"});
    // The folder for the temporary file does not exist, so the replacement fails and returns
    // false.
    EXPECT_FALSE(kalibron::replace_file((dir_ / "missing/x.ref").c_str(), "x"));
    fs::create_directory(dir_ / "folder.ref");
    // A folder in the target's place is refused at create, before there is anything to commit.
    kalibron::PendingFile onto_folder;
    EXPECT_FALSE(onto_folder.create((dir_ / "folder.ref").c_str()));
}

// A BMP file of the given size, depth and colour table.
std::string bmp(int width, int height, int bits = 8, bool colour = false, int compression = 0) {
    // BMP rows are padded to a multiple of four bytes: 5 pixels of 8 bits take (5 + 3) / 4 * 4 = 8
    // bytes, and 384 pixels stay at 384.
    const int row = (width * bits / 8 + 3) / 4 * 4;
    // The headers take 14 + 40 = 54 bytes and the table 256 * 4 = 1024, so the pixels start at
    // 1078, the offset stored at byte 10. The table is present at every depth, also at 24 bits.
    std::string d(54 + 1024 + static_cast<std::size_t>(row) * height, '\0');
    // Writes the low n bytes of v, lowest first, as BMP header fields are little-endian.
    auto put = [&](int at, unsigned v, int n) {
        for (int i = 0; i < n; ++i) d[at + i] = static_cast<char>(v >> (8 * i));
    };
    d[0] = 'B', d[1] = 'M';
    put(2, static_cast<unsigned>(d.size()), 4);
    put(10, 1078, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, bits, 2);
    put(30, compression, 4);
    for (int i = 0; i < 256; ++i) {
        d[54 + 4 * i] = d[55 + 4 * i] = d[56 + 4 * i] = static_cast<char>(i);
        // Table entries are blue, green, red and a reserved byte. Clearing only the red of entry 7
        // leaves 7, 7, 0, a single entry that is not grey, which is enough to refuse the image.
        if (colour && i == 7) d[56 + 4 * i] = 0;
    }
    return d;
}

TEST(InputImageCheck, GreyEightBitOnly) {
    // The lambda passes these by reference, so they hold the size found by the latest check and
    // are compared right after the first one.
    int w = 0, h = 0;
    auto check = [&](const std::string& d) {
        return kalibron::check_grey_bmp_bytes(reinterpret_cast<const std::uint8_t*>(d.data()),
                                              d.size(), w, h);
    };
    EXPECT_EQ(check(bmp(384, 288)), kalibron::BmpCheck::grey_8bit);
    EXPECT_EQ(w, 384);
    EXPECT_EQ(h, 288);
    EXPECT_EQ(check(bmp(384, 288, 8, true)), kalibron::BmpCheck::other);
    EXPECT_EQ(check(bmp(384, 288, 24)), kalibron::BmpCheck::other);
    EXPECT_EQ(check(bmp(384, 288, 8, false, 1)), kalibron::BmpCheck::other);
    const std::string whole = bmp(384, 288);
    // One missing pixel byte is enough for refusal: the data must be as long as the header
    // promises.
    EXPECT_EQ(check(whole.substr(0, whole.size() - 1)), kalibron::BmpCheck::other);
    // Thirty bytes still begin with BM, so the result is other, although the header is incomplete.
    // Data without that mark counts as unreadable, as does a file that cannot be opened.
    EXPECT_EQ(check(whole.substr(0, 30)), kalibron::BmpCheck::other);
    EXPECT_EQ(check("GIF89a"), kalibron::BmpCheck::unreadable);
    EXPECT_EQ(kalibron::check_grey_bmp("/nonexistent/a.bmp", w, h), kalibron::BmpCheck::unreadable);
}

} // namespace
