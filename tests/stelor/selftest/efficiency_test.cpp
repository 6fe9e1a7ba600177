// The efficiency counts: bins, the detection limit fitted to them, the lines of the efficiency
// file and the file itself.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "stelor/output/temp_dir.h"
#include "stelor/selftest/efficiency.h"
#include "stelor/selftest/efficiency_file.h"

namespace {

using namespace stelor::selftest;
using testing_support::read_file;
using testing_support::TempDir;

// Joins all messages into one string, so a test can compare a whole printed table, line ends
// included.
struct Lines final : core::MessageSink {
    std::string text;
    void message(const char* t) override { text += t; }
};

// Magnitude bins are half a magnitude wide from -2.0 up: 3.2 gives (3.2 + 2) / 0.5 = 10.4, so bin
// 10, and -1.5 opens bin 1. Anything fainter than the last bin's edge of 9.5 stays in bin 23. The
// speed bins are uneven, with 5 and 20 checked as the lower edges of bins 1 and 3.
TEST(Efficiency, BinsTakeTheirLowerEdgeAndTheOuterOnesTheRest) {
    const struct {
        float mag;
        int bin;
    } mags[] = {{-5.0f, 0}, {-2.0f, 0}, {-1.51f, 0}, {-1.5f, 1},
                {3.2f, 10}, {9.9f, 23}, {15.0f, 23}};
    for (const auto& c : mags) EXPECT_EQ(magnitude_bin(c.mag), c.bin) << c.mag;
    const struct {
        float v;
        int bin;
    } speeds[] = {{0.5f, 0}, {4.99f, 0}, {5.0f, 1}, {12.0f, 2}, {20.0f, 3}, {39.9f, 3}, {70.0f, 4}};
    for (const auto& c : speeds) EXPECT_EQ(velocity_bin(c.v), c.bin) << c.v;
}

TEST(Efficiency, DetectionLimitIsTheFiftyPercentMagnitudeOfTheCounts) {
    // Expected counts of a logistic with m50 = 4.2 and w = 0.3, 40 meteors per bin.
    EfficiencyCounts c;
    for (int m = magnitude_bin(1.0f); m <= magnitude_bin(6.0f); ++m) {
        // The logistic is taken at the middle of the bin, a quarter magnitude above its lower
        // edge. The bins from 3.5, 4.0 and 4.5 get 33, 18 and 6 of 40, so half are recovered just
        // below 4.25. Rounding to whole meteors is one reason why the fit is checked to 0.1 only.
        const double centre = magnitude_bin_mag(m) + 0.25;
        const int recovered =
            static_cast<int>(std::lround(40.0 / (1.0 + std::exp((centre - 4.2) / 0.3))));
        c.injected[m][1] = 40;
        c.recovered[m][1] = recovered;
    }
    float m50 = 0;
    ASSERT_TRUE(detection_limit(c, m50));
    EXPECT_NEAR(m50, 4.2f, 0.1f);

    EfficiencyCounts all;
    // Ten meteors from 2.0 to 4.7, none of them missed: the counts never fall to one half, so
    // there is no magnitude to report.
    for (int i = 0; i < 10; ++i) count_meteor(all, 2.0f + 0.3f * i, 10.0f, true);
    EXPECT_FALSE(detection_limit(all, m50)) << "every one recovered: the limit lies beyond";
    EfficiencyCounts few;
    count_meteor(few, 3.0f, 10.0f, true);
    count_meteor(few, 5.0f, 10.0f, false);
    EXPECT_FALSE(detection_limit(few, m50)) << "too few";
}

// 3.2 and 3.4 share the bin from 3.0, hence m3.0:2/1, while their speeds of 12 and 3 fall into
// different bins. Each meteor is thus counted once by magnitude and once by speed, and bins
// without meteors are left out.
TEST(Efficiency, LinesAndTableShowTheBinsWithMeteors) {
    EfficiencyCounts c;
    count_meteor(c, 3.2f, 12.0f, true);
    count_meteor(c, 3.4f, 3.0f, false);
    count_meteor(c, 5.1f, 45.0f, false);
    char line[256];
    ASSERT_TRUE(format_efficiency_line(line, sizeof line, 22, 7, nullptr, 5.25f, false, 0, c));
    EXPECT_STREQ(line, "22:07  5.25   ---   3   1 m3.0:2/1 m5.0:1/0 v0:1/0 v10:1/1 v40:1/0\n");
    // A label takes the place of the time, and the limit is printed only when the flag before it
    // is true; otherwise the column shows dashes.
    ASSERT_TRUE(format_efficiency_line(line, sizeof line, 0, 0, "Night", 5.25f, true, 3.71f, c));
    EXPECT_STREQ(line, "Night  5.25  3.71   3   1 m3.0:2/1 m5.0:1/0 v0:1/0 v10:1/1 v40:1/0\n");
    // Twenty bytes cannot hold the line, and the caller learns of it from the result.
    EXPECT_FALSE(format_efficiency_line(line, 20, 22, 7, nullptr, 5.25f, false, 0, c));

    Lines table;
    print_efficiency_table(c, 5.25f, table);
    EXPECT_EQ(table.text, "Self test: 3 synthetic meteors, 1 recovered (33.3 %)\n"
                          "    mag  injected recovered  fraction\n"
                          "    3.0         2         1    50.0 %\n"
                          "    5.0         1         0     0.0 %\n"
                          "  deg/s  injected recovered  fraction\n"
                          "      0         1         0     0.0 %\n"
                          "     10         1         1   100.0 %\n"
                          "     40         1         0     0.0 %\n"
                          "Detection limit (50 % recovered): ---, limiting magnitude from stars: "
                          "5.25 mag\n");
}

// The file name comes from the date, so creating it again for the same date finds the existing
// file and must append without a second header.
TEST(Efficiency, FileGetsItsHeaderOnceAndALinePerCall) {
    TempDir dir;
    const std::string directory = dir.path() + "/";
    EfficiencyCounts c;
    count_meteor(c, 2.0f, 6.0f, true);
    Lines log;
    EfficiencyFile f;
    ASSERT_TRUE(create_efficiency_file(f, directory.c_str(), 2020, 8, 12, "12.08.2020", log));
    EXPECT_EQ(log.text, "Creating self test efficiency file '20200812.eff' ... ok!\n");
    EXPECT_TRUE(append_efficiency_line(f, 22, 1, nullptr, 5.0f, false, 0, c));
    EXPECT_TRUE(close_efficiency_file(f));
    // A restart in the same night goes on in the same file.
    ASSERT_TRUE(create_efficiency_file(f, directory.c_str(), 2020, 8, 12, "12.08.2020", log));
    // Empty counts still write a line, with zeros and no bins, so a period without synthetic
    // meteors stays visible in the file.
    EXPECT_TRUE(append_efficiency_line(f, 22, 2, nullptr, 5.0f, false, 0, EfficiencyCounts{}));
    EXPECT_TRUE(close_efficiency_file(f));
    EXPECT_FALSE(append_efficiency_line(f, 22, 3, nullptr, 5.0f, false, 0, c)) << "closed";
    EXPECT_EQ(read_file(dir.file("20200812.eff")),
              "Date: 12.08.2020\n"
              "Time  LM    LIM50 INJ REC  m<mag>:<injected>/<recovered> "
              "v<deg/s>:<injected>/<recovered>\n"
              "22:01  5.00   ---   1   1 m2.0:1/1 v5:1/1\n"
              "22:02  5.00   ---   0   0\n");

    // A directory that does not exist must give both a false result and a message.
    Lines failed;
    EfficiencyFile missing;
    EXPECT_FALSE(create_efficiency_file(missing, (directory + "no/such/").c_str(), 2020, 8, 12,
                                        "12.08.2020", failed));
    EXPECT_NE(failed.text.find("ERROR: Could not open efficiency file"), std::string::npos);
}

} // namespace
