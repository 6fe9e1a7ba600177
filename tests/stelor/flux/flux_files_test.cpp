// The flux file texts byte for byte, and the files of a night: created with their headers,
// continued by a restart, kept aside when they are not of this night, and complete up to the
// last finished minute when the program is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stelor/flux/flux_files.h"
#include "stelor/flux/flux_night.h"
#include "stelor/flux/flux_rows.h"
#include "stelor/output/temp_dir.h"
#include "stelor/time/recording_sink.h"

namespace {

using testing_support::read_file;

using namespace stelor::flux;
using stelor::time::testing::RecordingSink;

// Compares formatted flux texts with complete expected strings, then drives the files of a night
// on disk and reads them back. The text tests call the formatters directly on records built by
// hand; the table test feeds magnitudes into a FluxTable and reads its counts and areas. The
// fixture tests go through start_flux_night, write_flux_minute and finish_flux_night in that
// order, and a second start on the same directory plays the restart. Messages about existing files
// arrive in log_, failed rows and failed closings in console_.
const std::string separator(81, '=');

// Right ascension and declination are held in radians: 3.2 h times pi/12 and 58 deg times pi/180,
// which the header must turn back into "3.20 h" and "58.0".
FluxRecord perseids() {
    FluxRecord r;
    std::snprintf(r.code, sizeof r.code, "PER");
    std::snprintf(r.name, sizeof r.name, "Perseids");
    r.ra_rad = 3.2 * M_PI / 12.0;
    r.dec_rad = 58.0 * M_PI / 180.0;
    r.velocity_km_s = 59;
    r.population_index = 2.2;
    return r;
}

// Sets neither position nor velocity, since the header shows dashes for them. The population index
// is not set either, yet the header must show 3.0.
FluxRecord sporadics() {
    FluxRecord r;
    std::snprintf(r.code, sizeof r.code, "SPO");
    std::snprintf(r.name, sizeof r.name, "Sporadics");
    r.sporadic = true;
    return r;
}

// The degree sign is the single byte F8, not UTF-8, so saving it as a two-byte character would
// break the comparison. These strings are built at start-up in order of definition: separator has
// to stand above this one, and this one above both headers.
const std::string column_lines =
    "Time   SolLong   Teff   LMStar Alt   Dist  Vel   MLAlt LMMet    ECA    Met Bright\n"
    "[UT]    [deg]    [min]   [mag] [\xF8]   [\xF8]  [\xF8/s]  [km]  [mag]  [km^2*h] [#] [mag] \n" +
    separator + "\n";

// Eight fields, a blank line, two column lines and the separator make 12 lines. row_minutes skips
// exactly that many, so a line added here has to be counted there too.
const std::string perseid_header = "Format           Stelor FLX 1.0\n"
                                   "Date             20200812\n"
                                   "Shower           Perseids\n"
                                   "IMO Code         PER\n"
                                   "Right Ascension  3.20 h\n"
                                   "Declination      58.0 \xF8\n"
                                   "Velocity         59 km/s\n"
                                   "Population Index 2.2\n\n" +
                                   column_lines;

const std::string sporadic_header = "Format           Stelor FLX 1.0\n"
                                    "Date             20200812\n"
                                    "Shower           Sporadics\n"
                                    "IMO Code         SPO\n"
                                    "Right Ascension  -\n"
                                    "Declination      -\n"
                                    "Velocity         -\n"
                                    "Population Index 3.0\n\n" +
                                    column_lines;

constexpr FluxDate night{2020, 8, 12};

TEST(FluxTexts, HeadersAndFileNames) {
    char text[flux_text_capacity];
    ASSERT_GT(format_flux_header(text, sizeof text, perseids(), night), 0u);
    EXPECT_EQ(std::string(text), perseid_header);
    ASSERT_GT(format_flux_header(text, sizeof text, sporadics(), night), 0u);
    EXPECT_EQ(std::string(text), sporadic_header);
    // The column lines alone need more than 100 bytes. A text that does not fit gives 0 rather
    // than a cut header.
    EXPECT_EQ(format_flux_header(text, 100, sporadics(), night), 0u); // too small: refused
    char name[32];
    // The name holds month and day but no year, so files of the same date in different years share
    // a name and only the Date line in the header tells them apart.
    ASSERT_TRUE(flux_file_name(name, sizeof name, FluxDate{2021, 1, 3}, "QUA"));
    EXPECT_STREQ(name, "0103_QUA.flx");
}

TEST(FluxTexts, Rows) {
    FluxRecord r = perseids();
    r.alt_deg = 35.27;
    r.mean_distance_deg = 41.34;
    r.mean_velocity_deg_s = 12.34;
    r.height_km = 104.46;
    r.mean_loss_mag = 0.7321;
    r.last_eca = 1.234;
    r.meteor_count = 2;
    r.magnitude_count = 2;
    r.magnitudes[0] = 1.5f;
    r.magnitudes[1] = -0.3f;
    // The limiting magnitude is rounded before the loss is taken off: 5.4567 - 0.7321 is 4.7246
    // and would print as 4.72, while 5.46 - 0.7321 gives the expected 4.73. The 45 s become 0.750
    // min.
    FluxRowTime row{23, 59, 140.12346, 45.0, 5.4567};
    char text[flux_text_capacity];
    ASSERT_GT(format_flux_row(text, sizeof text, r, row), 0u);
    // Time, SolLong, Teff (min), LMStar, Alt, Dist, Vel, MLAlt, LMMet = 5.46 - 0.73, ECA, Met,
    // then each magnitude.
    EXPECT_EQ(std::string(text),
              "23:59  140.1235  0.750   5.46  35.3  41.3  12.3  104.5  4.73    1.23    2   1.5 "
              "-0.3\n");

    // The radiant at or below the horizon: dashes, the count stays.
    r.alt_deg = -3.24;
    // magnitude_count is still 2 from the row above, but the dashed row ends after the meteor
    // count and lists no magnitudes.
    r.meteor_count = 1;
    row = FluxRowTime{0, 0, 140.5, 60.0, 0.0};
    ASSERT_GT(format_flux_row(text, sizeof text, r, row), 0u);
    EXPECT_EQ(std::string(text),
              "00:00  140.5000  1.000   0.00  -3.2 -----  ----  -----  ----   -----    1\n");
    // Exactly 0 deg belongs to the dashed case; only a radiant above the horizon fills the
    // columns.
    r.alt_deg = 0.0;
    ASSERT_GT(format_flux_row(text, sizeof text, r, row), 0u);
    EXPECT_EQ(std::string(text),
              "00:00  140.5000  1.000   0.00   0.0 -----  ----  -----  ----   -----    1\n");

    // The sporadics always have every column; the meteor limiting magnitude is at least 0.
    FluxRecord s = sporadics();
    s.alt_deg = -2.0;
    // A loss larger than the limiting magnitude: 0.85 - 1.2 is -0.35, which has to appear as 0.00.
    // The altitude of -2.0 brings no dashes because the record is sporadic.
    s.mean_loss_mag = 1.2;
    row = FluxRowTime{1, 5, 0.25, 30.0, 0.85};
    ASSERT_GT(format_flux_row(text, sizeof text, s, row), 0u);
    EXPECT_EQ(std::string(text),
              "01:05    0.2500  0.500   0.85  -2.0   0.0   0.0    0.0  0.00    0.00    0 \n");

    // Sixty magnitudes fit in a row.
    s.magnitude_count = max_row_magnitudes;
    s.meteor_count = 75;
    for (float& m : s.magnitudes) m = -10.5f;
    const std::size_t n = format_flux_row(text, sizeof text, s, row);
    // The 75 here is the length of a row without magnitudes, its trailing space and newline
    // included, and not the meteor count that happens to be 75 as well. With 60 magnitudes of 6
    // characters the row is 435 long.
    EXPECT_EQ(n, 75u + 6u * 60u); // " -10.5" each
    EXPECT_LT(n, 512u);           // a continued file reads lines of at most 511 characters
}

TEST(FluxRecords, MeteorsCountIntoTheirShowerAndTheSporadicRecordTakesTheRest) {
    stelor::ephem::ActiveShowerTable showers;
    showers.count = 1;
    std::snprintf(showers.showers[0].code, 4, "PER");
    showers.showers[0].population_index = 2.2f;
    FluxTable table;
    start_flux_table(table, showers, 140.0, 0.2);
    // One record for the active shower plus the sporadic record, which comes last.
    ASSERT_EQ(table.count, 2);
    add_flux_magnitude(table, "PER", 1.0f);
    add_flux_magnitude(table, "SPO", 2.0f);
    add_flux_magnitude(table, "UNK", 3.0f); // no record of its own: the sporadics
    EXPECT_EQ(table.records[0].meteor_count, 1);
    EXPECT_EQ(table.records[1].meteor_count, 2);
    EXPECT_EQ(table.records[1].magnitudes[1], 3.0f);
    // More than 60 in a minute: every one is counted, 60 are listed.
    for (int i = 0; i < 70; ++i) add_flux_magnitude(table, "PER", 4.0f);
    EXPECT_EQ(table.records[0].meteor_count, 71);
    EXPECT_EQ(table.records[0].magnitude_count, max_row_magnitudes);
    // The minute's ECA adds up; no limiting magnitude adds nothing.
    table.records[0].area_km2 = 1000.0;
    // At magnitude 5.5 the area is divided by 2.2^(6.5 - 5.5), so one minute gives 1000 / 60 / 2.2
    // = 7.576 km^2 h. The second call sets last_eca to 0 but must leave the sum as it was.
    close_flux_minute(table, 60.0, 5.5);
    close_flux_minute(table, 60.0, 0.0);
    EXPECT_NEAR(shower_collection_area(table, "PER"), 1000.0 / 60.0 / 2.2f, 1e-4);
    EXPECT_EQ(table.records[0].last_eca, 0.0);
    // An unknown code falls back to the sporadic record here just as it does when a magnitude is
    // added.
    EXPECT_EQ(shower_collection_area(table, "UNK"), shower_collection_area(table, "SPO"));
    clear_minute_meteors(table);
    EXPECT_EQ(table.records[0].meteor_count, 0);
    EXPECT_EQ(table.records[0].magnitude_count, 0);
}

class FluxFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The trailing slash is needed because path() and the expected messages append the file
        // name directly. Using a subdirectory lets tests delete or recreate it without touching
        // dir_ itself.
        directory_ = dir_.path() + "/night/";
        std::filesystem::create_directories(directory_);
        showers_.count = 1;
        std::snprintf(showers_.showers[0].code, 4, "PER");
        std::snprintf(showers_.showers[0].name, 20, "Perseids");
        showers_.showers[0].ra_rad = static_cast<float>(3.2 * M_PI / 12.0);
        showers_.showers[0].dec_rad = static_cast<float>(58.0 * M_PI / 180.0);
        showers_.showers[0].velocity_km_s = 59;
        showers_.showers[0].population_index = 2.2f;
    }

    // One run of the night: creates (or continues) the files and writes the given minutes.
    void run_night(int first_minute, int minutes, bool finish = true) {
        // A fresh FluxNight for each call, as in a new process: what a second call knows of the
        // first can only come from the files.
        FluxNight n;
        char error[300] = {};
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(start_flux_night(n, showers_, directory_.c_str(), night, night, log_, error,
                                     sizeof error))
            << error;
        for (int m = first_minute; m < first_minute + minutes; ++m) {
            add_flux_magnitude(n.table, "PER", 2.0f);
            write_flux_minute(n, FluxRowTime{22, m, 140.0, 60.0, 0.0}, console_);
        }
        // Without this call the files lack their closing separator, the state a killed run leaves
        // behind.
        if (finish) finish_flux_night(n, console_);
    }

    std::string path(const char* code) const { return directory_ + "0812_" + code + ".flx"; }

    // The minute of every row of a file (after its header).
    static std::vector<int> row_minutes(const std::string& text) {
        std::vector<int> minutes;
        std::istringstream lines(text);
        int i = 0;
        for (std::string line; std::getline(lines, line); ++i) {
            // The closing separator is not a row and is skipped as well. For a row such as "22:03
            // 140.0000" the two characters from position 3 give minute 3.
            if (i < 12 || line.rfind("=====", 0) == 0) continue;
            minutes.push_back(std::stoi(line.substr(3, 2)));
        }
        return minutes;
    }

    testing_support::TempDir dir_;
    std::string directory_;
    stelor::ephem::ActiveShowerTable showers_;
    RecordingSink log_, console_;
};

TEST_F(FluxFilesTest, ARestartContinuesTheFilesOfTheNight) {
    run_night(0, 2);
    const std::string first = read_file(path("PER"));
    EXPECT_EQ(first.substr(0, perseid_header.size()), perseid_header);
    // 82 is the separator's 81 characters and its newline.
    EXPECT_EQ(first.substr(first.size() - 82), separator + "\n");
    EXPECT_EQ(read_file(path("SPO")).substr(0, sporadic_header.size()), sporadic_header);

    run_night(2, 3);
    for (const char* code : {"PER", "SPO"}) {
        const std::string text = read_file(path(code));
        // One header, one separator under it and one at the end; the rows run on.
        std::size_t separators = 0;
        // Stepping by one character still counts a separator line once, because a shifted match
        // would need 82 equal signs in a row. Two in total means that the restart took away the
        // first run's closing line before adding rows.
        for (std::size_t at = text.find(separator); at != std::string::npos;
             at = text.find(separator, at + 1))
            ++separators;
        EXPECT_EQ(separators, 2u) << text;
        EXPECT_EQ(text.find("Format"), text.rfind("Format"));
        EXPECT_EQ(row_minutes(text), (std::vector<int>{0, 1, 2, 3, 4})) << text;
    }
    EXPECT_NE(read_file(path("PER")).find("22:03  140.0000  1.000   0.00"), std::string::npos);
    // The continuation file was written beside the flux file and is gone; nothing in the
    // working directory.
    EXPECT_FALSE(std::filesystem::exists(directory_ + "stelor.tmp"));
    EXPECT_TRUE(log_.texts.empty());
}

TEST_F(FluxFilesTest, ACrashedRunIsContinuedWithoutItsTornLine) {
    run_night(0, 2, false); // killed: no closing line
    {
        std::ofstream torn(path("PER"), std::ios::app | std::ios::binary);
        torn << "22:02  140.0000  1.0";
    }
    run_night(2, 1);
    const std::string text = read_file(path("PER"));
    EXPECT_EQ(row_minutes(text), (std::vector<int>{0, 1, 2})) << text;
    EXPECT_EQ(text.find("1.0\n22:02  140.0000  1.0"), std::string::npos);
    // Only the torn PER file is reported. The SPO file also lacks its closing line but ends with a
    // whole row, and that is continued without a message.
    ASSERT_EQ(log_.texts.size(), 1u);
    EXPECT_NE(log_.texts[0].find("incomplete last line"), std::string::npos);
}

TEST_F(FluxFilesTest, FilesOfAnotherKindAreKeptAndANewFileIsStarted) {
    struct Case {
        const char* what;
        std::string content;
        const char* reason;
    };
    std::string other_night = perseid_header;
    // The same day a year earlier, so the file name 0812_PER.flx fits and only the date inside
    // shows that the file is foreign.
    other_night.replace(other_night.find("20200812"), 8, "20190812");
    std::string other_shower = perseid_header;
    other_shower.replace(other_shower.find("IMO Code         PER"), 20, "IMO Code         GEM");
    // The strings with a NUL byte are given a length, since construction from a plain literal
    // would stop at the NUL. The truncated header breaks off inside the Right Ascension line: the
    // four lines before it take 105 of the 120 bytes.
    const std::vector<Case> cases = {
        {"garbage", std::string("\x01\x02 not a flux file\n", 20), "no flux file"},
        {"truncated", perseid_header.substr(0, 120), "header is incomplete"},
        {"another night", other_night + "22:00  140.0000\n", "another night"},
        {"another shower", other_shower, "another shower"},
        {"overlong line", perseid_header + std::string(600, '7') + "\n", "longer than"},
        {"NUL byte", perseid_header + std::string("22:00 \0 140\n22:01  140\n", 22), "no text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the file kept by the previous case, so that every case finds the name .001 free.
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        log_.texts.clear();
        { std::ofstream(path("PER"), std::ios::binary) << c.content; }
        run_night(5, 1);
        EXPECT_EQ(read_file(path("PER") + ".001"), c.content);
        const std::string text = read_file(path("PER"));
        EXPECT_EQ(text.substr(0, perseid_header.size()), perseid_header);
        EXPECT_EQ(row_minutes(text), std::vector<int>{5});
        // One message, for PER alone: no SPO file exists at this point, and creating one is not
        // reported.
        ASSERT_EQ(log_.texts.size(), 1u);
        EXPECT_NE(log_.texts[0].find(c.reason), std::string::npos) << log_.texts[0];
        EXPECT_NE(log_.texts[0].find(".001'"), std::string::npos) << log_.texts[0];
    }
    // A second foreign file goes to the next free name.
    std::ofstream(path("SPO"), std::ios::binary) << "junk\n";
    // PER now holds a good file from the last case and is simply continued, so its .001 keeps that
    // content. The numbers are counted for each file name, which is why SPO also gets .001.
    run_night(6, 1);
    EXPECT_EQ(read_file(path("SPO") + ".001"), "junk\n");
    EXPECT_EQ(read_file(path("PER") + ".001"), cases.back().content);
}

TEST_F(FluxFilesTest, AnUnwritableDirectoryEndsTheStart) {
    // A "directory" that is a file: nothing can be created in it, not even by root.
    dir_.write("plain", "x");
    const std::string unwritable = dir_.file("plain") + "/";
    FluxNight n;
    char error[300] = {};
    EXPECT_FALSE(
        start_flux_night(n, showers_, unwritable.c_str(), night, night, log_, error, sizeof error));
    EXPECT_EQ(std::string(error), "ERROR: Could not open meteor shower flux file '" + unwritable +
                                      "0812_PER.flx' for write!");
}

TEST_F(FluxFilesTest, AFailedRowIsReportedOnTheConsole) {
    FluxNight n;
    char error[300] = {};
    ASSERT_TRUE(
        start_flux_night(n, showers_, directory_.c_str(), night, night, log_, error, sizeof error));
    // The start succeeded, so the loss of the directory is first met when a row is written. One
    // minute and the closing, for two files each, make the four messages: PER then SPO for the
    // row, PER then SPO for the end.
    std::filesystem::remove_all(directory_);
    write_flux_minute(n, FluxRowTime{22, 0, 140.0, 60.0, 0.0}, console_);
    finish_flux_night(n, console_);
    ASSERT_EQ(console_.texts.size(), 4u);
    EXPECT_EQ(console_.texts[0], "WARNING: Can't update flux file " + path("PER") + "!\n");
    EXPECT_EQ(console_.texts[3], "WARNING: Can't finish flux file " + path("SPO") + "!\n");
}

TEST_F(FluxFilesTest, AKillLosesAtMostTheRunningMinute) {
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves only through _exit or the kill, so it never returns into the test
        // framework or runs the fixture's clean-up on the parent's directory.
        close(progress[0]);
        FluxNight n;
        char error[300] = {};
        RecordingSink quiet;
        if (!start_flux_night(n, showers_, directory_.c_str(), night, night, quiet, error,
                              sizeof error))
            _exit(2);
        for (int m = 0;; ++m) {
            // Zero to six magnitudes in turn, so that the PER rows differ in length.
            for (int k = 0; k < m % 7; ++k) add_flux_magnitude(n.table, "PER", 1.5f);
            write_flux_minute(n, FluxRowTime{(m / 60) % 24, m % 60, 140.0, 60.0, 0.0}, quiet);
            char done = 1;
            // The byte is sent only after write_flux_minute has returned, so each byte the parent
            // reads stands for one finished minute.
            if (write(progress[1], &done, 1) != 1) _exit(3);
        }
    }
    // With the parent's write end still open, read would block forever if the child ended early,
    // instead of returning 0.
    close(progress[1]);
    int finished = 0;
    char byte;
    while (finished < 40 && read(progress[0], &byte, 1) == 1) ++finished;
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    waitpid(child, &status, 0);
    close(progress[0]);
    // True only if the signal ended the child; a failed start or pipe write would show as a normal
    // exit with 2 or 3.
    EXPECT_TRUE(WIFSIGNALED(status));
    for (const char* code : {"PER", "SPO"}) {
        const std::string text = read_file(path(code));
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n') << code; // no torn line
        const std::vector<int> minutes = row_minutes(text);
        // At least, not exactly: the child keeps writing while the parent reads and may be some
        // minutes ahead when the kill arrives. It may even pass minute 59, hence the modulo below.
        ASSERT_GE(static_cast<int>(minutes.size()), finished) << code;
        for (std::size_t i = 0; i < minutes.size(); ++i)
            EXPECT_EQ(minutes[i], static_cast<int>(i % 60));
    }
}

} // namespace
