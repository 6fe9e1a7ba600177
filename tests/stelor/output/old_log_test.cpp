/*
 * Checks how a log left by an earlier run is moved out of the way before a new one is opened. The
 * old path is shortened to a base, a number is added to it, and the file is renamed to the first
 * such name that is free. When all the numbers are taken, the numbered log with the oldest time
 * gives up its name. The first tests check the building of names on plain strings; the others run
 * the whole step in a scratch directory.
 */
#include "stelor/output/old_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <string>

#include "stelor/output/temp_dir.h"

namespace {

using testing_support::TempDir;

TEST(OldLogBase, DotInTheLastFourCharactersOrEightCharacterNames) {
    struct Case {
        const char* path;
        const char* base;
    };
    // A dot among the last four characters cuts the name there, so "night.lo" gives "night".
    // Otherwise a name of up to eight characters stays whole, and a longer one keeps seven: the
    // dot of "night.longer" lies too far forward, which leaves "night.l". Just the part after the
    // last slash is judged, so the dot in "my.dir" does not count.
    const Case cases[] = {
        {"night.log", "night"},
        {"observationlog", "observa"},
        {"abcdefgh", "abcdefgh"},
        {"abcdefghi", "abcdefg"},
        {"night.lo", "night"},
        {"a.b", "a"},
        {"night.longer", "night.l"},
        {"logs/night.log", "logs/night"},
        {"/var/log/observationlog", "/var/log/observa"},
        {"my.dir/observationlog", "my.dir/observa"},
        {"x.y.log", "x.y"},
    };
    for (const Case& c : cases) {
        char base[64];
        ASSERT_TRUE(stelor::output::old_log_base(c.path, base, sizeof base)) << c.path;
        EXPECT_STREQ(base, c.base) << c.path;
    }
}

TEST(OldLogBase, NumberedNamesHaveAtLeastThreeDigits) {
    char name[32];
    ASSERT_TRUE(stelor::output::old_log_name("night", 2, name, sizeof name));
    EXPECT_STREQ(name, "night.002");
    ASSERT_TRUE(stelor::output::old_log_name("night", 1000, name, sizeof name));
    EXPECT_STREQ(name, "night.1000");
    // "night.001" needs 10 bytes with its closing zero. A buffer of 6 is refused, as a shortened
    // name could point to another file.
    EXPECT_FALSE(stelor::output::old_log_name("night", 1, name, 6));
}

TEST(KeepOldLog, TakesTheFirstFreeNumber) {
    TempDir dir;
    dir.write("night.log", "old night\n");
    dir.write("night.000", "");
    dir.write("night.001", "");
    char renamed[512];
    ASSERT_EQ(stelor::output::keep_old_log(dir.file("night.log").c_str(), renamed, sizeof renamed),
              stelor::output::OldLog::kept);
    // Numbers 000 and 001 are taken, even by empty files, so the log becomes number 002.
    EXPECT_EQ(std::string(renamed), dir.file("night.002"));
    EXPECT_FALSE(dir.exists("night.log"));
    EXPECT_EQ(testing_support::read_file(dir.file("night.002")), "old night\n");
}

TEST(KeepOldLog, NameWithoutDotKeepsSevenCharacters) {
    TempDir dir;
    dir.write("observationlog", "x");
    // A caller that does not need the new name passes a null buffer of size 0.
    ASSERT_EQ(stelor::output::keep_old_log(dir.file("observationlog").c_str(), nullptr, 0),
              stelor::output::OldLog::kept);
    EXPECT_TRUE(dir.exists("observa.000"));
}

TEST(KeepOldLog, NothingToDoWithoutAnOldLog) {
    TempDir dir;
    EXPECT_EQ(stelor::output::keep_old_log(dir.file("night.log").c_str(), nullptr, 0),
              stelor::output::OldLog::none);
    EXPECT_FALSE(dir.exists("night.000"));
    // A directory or a device given as the log is never renamed.
    std::filesystem::create_directory(dir.file("logs"));
    EXPECT_EQ(stelor::output::keep_old_log(dir.file("logs").c_str(), nullptr, 0),
              stelor::output::OldLog::none);
    EXPECT_TRUE(dir.exists("logs"));
    EXPECT_FALSE(dir.exists("logs.000"));
    EXPECT_EQ(stelor::output::keep_old_log("/dev/null", nullptr, 0), stelor::output::OldLog::none);
}

TEST(KeepOldLog, WithEveryNumberTakenTheOldestNameIsReused) {
    // A camera that is down for a day makes a start a minute: the names run out, and the station
    // must still start. The oldest numbered log (by time, not by number) gives its name up.
    TempDir dir;
    dir.write("n.log", "the last night");
    char name[64];
    const auto now = std::filesystem::file_time_type::clock::now();
    // Takes all 1001 names from n.000 to n.1000. File k is k minutes old, except number 417 with
    // 5000 minutes, so the oldest file is neither the first nor the last number.
    for (int k = 0; k <= 1000; ++k) {
        stelor::output::old_log_name("n", k, name, sizeof name);
        dir.write(name, "");
        std::filesystem::last_write_time(dir.file(name),
                                         now - std::chrono::minutes(k == 417 ? 5000 : k));
    }
    char given[512];
    EXPECT_EQ(stelor::output::keep_old_log(dir.file("n.log").c_str(), given, sizeof given),
              stelor::output::OldLog::reused);
    EXPECT_EQ(std::string(given), dir.file("n.417"));
    EXPECT_FALSE(dir.exists("n.log"));
    // The new content shows that the log really took the place of the old file.
    EXPECT_EQ(testing_support::read_file(dir.file("n.417")), "the last night");
    // The next start finds the oldest among the rest.
    dir.write("n.log", "the night after");
    EXPECT_EQ(stelor::output::keep_old_log(dir.file("n.log").c_str(), given, sizeof given),
              stelor::output::OldLog::reused);
    // A rename keeps the time of the file, so n.417 now carries the fresh time of the log moved
    // there. The oldest of the rest is n.1000, at 1000 minutes.
    EXPECT_EQ(std::string(given), dir.file("n.1000"));
}

} // namespace
