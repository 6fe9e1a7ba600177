// The PC time is the system clock in UT: the same night run under three time zones gives the
// same UT times, and only a configuration that says the clock keeps local time reads it in the
// time zone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "stelor/output/temp_dir.h"
#include "support/base_config.h"

namespace {

namespace fs = std::filesystem;

using testing_support::base_config;
using testing_support::read_file;

class PcClock : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("stelor-pc-clock-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const std::string make = "cd '" + dir_.string() +
                                 "' && ffmpeg -v error -y -f lavfi -i "
                                 "testsrc=size=384x288:rate=25 -t 0.4 -vf format=gray "
                                 "-pix_fmt gray video.y4m";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // Runs the night with the PC time under the time zone `tz`; the seconds of the day of its
    // first frame time, and the UT seconds of the day just before it ran.
    void run_in_zone(const std::string& name, const char* tz, const std::string& extra,
                     int* frame_s, int* ut_s) {
        std::string config = base_config({{"@VIDEO@", "video.y4m"}, {"@END@", "23 59 59"}});
        // The PC's time and date instead of the tape's; later lines decide.
        config += "TimeBase = 1\nDateBase = 1\nRecognitionEndTime = 23 59 59\n" + extra;
        std::ofstream(dir_ / (name + ".cfg")) << config;
        const std::time_t now = std::time(nullptr);
        std::tm ut{};
        gmtime_r(&now, &ut);
        *ut_s = ut.tm_hour * 3600 + ut.tm_min * 60 + ut.tm_sec;
        const std::string cmd = "cd '" + dir_.string() + "' && TZ='" + tz +
                                "' '" STELOR_PROGRAM "' " + name + ".cfg " + name +
                                ".log </dev/null >" + name + ".txt 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(dir_ / (name + ".txt"));
        const std::string log = read_file(dir_ / (name + ".log"));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(log, m, std::regex("(\\d\\d):(\\d\\d):(\\d\\d) Initialize")))
            << log;
        *frame_s = std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]);
    }

    fs::path dir_;
};

// Seconds from b to a on the clock face, in -43200..43199.
int clock_difference_s(int a, int b) {
    return ((a - b) % 86400 + 86400 + 43200) % 86400 - 43200;
}

TEST_F(PcClock, TheSameNightUnderThreeTimeZonesHasTheSameUtTimes) {
    struct Case {
        const char* name;
        const char* tz;
    } cases[] = {{"utc", "UTC0"},
                 {"berlin", "CET-1CEST,M3.5.0,M10.5.0/3"},
                 {"denver", "MST7MDT,M3.2.0,M11.1.0"}};
    for (const Case& c : cases) {
        int frame_s = 0, ut_s = 0;
        run_in_zone(c.name, c.tz, "", &frame_s, &ut_s);
        // Within a minute of the UT it started at (a bound for a slow machine, not a pace).
        EXPECT_LE(std::abs(clock_difference_s(frame_s, ut_s)), 60) << c.name;
        EXPECT_NE(read_file(dir_ / (std::string(c.name) + ".log"))
                      .find("PCClockTime..............: UT\n"),
                  std::string::npos);
    }
}

TEST_F(PcClock, AClockThatKeepsLocalTimeIsReadInTheTimeZoneAndCorrected) {
    // Winter and summer differ by an hour in Berlin; the zone of a fixed offset does not.
    int frame_s = 0, ut_s = 0;
    run_in_zone("local", "XXX-3", "PCClockTime = local\n", &frame_s, &ut_s);
    EXPECT_LE(std::abs(clock_difference_s(frame_s, ut_s) - 3 * 3600), 60);
    run_in_zone("corrected", "XXX-3", "PCClockTime = local\nTimeZoneCorrection = -3\n", &frame_s,
                &ut_s);
    EXPECT_LE(std::abs(clock_difference_s(frame_s, ut_s)), 60);
    // With the clock in UT a correction that is set is not applied, and the log says so.
    run_in_zone("ignored", "XXX-3", "TimeZoneCorrection = -3\n", &frame_s, &ut_s);
    EXPECT_LE(std::abs(clock_difference_s(frame_s, ut_s)), 60);
    EXPECT_NE(read_file(dir_ / "ignored.log")
                  .find("WARNING: TimeZoneCorrection and DSTCorrection are not applied: the PC "
                        "clock keeps UT (PCClockTime UT)!\n"),
              std::string::npos)
        << read_file(dir_ / "ignored.log");
}

} // namespace
