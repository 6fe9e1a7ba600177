// The real stelor program on a simulated night with Perseids across midnight: the log's
// collection area and statistics, flux rows whose meteor counts add up to the logged meteors of
// each shower, and a restart that continues the files without a gap or a second header.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "stelor/output/temp_dir.h"
#include "support/night_wait.h"
#include "support/thread_state.h"

namespace {

using testing_support::count_of;
using testing_support::read_file;

namespace fs = std::filesystem;

// The rows of a flux file: time text and meteor count (the twelfth column).
std::vector<std::pair<std::string, int>> rows_of(const std::string& text) {
    // The loop counter i numbers the physical lines from 0 and also advances on a skipped line, so
    // the test i < 12 drops exactly the first twelve lines, whatever they hold. Later separator
    // lines are dropped by their leading "=====".
    std::vector<std::pair<std::string, int>> rows;
    std::istringstream lines(text);
    int i = 0;
    for (std::string line; std::getline(lines, line); ++i) {
        if (i < 12 || line.rfind("=====", 0) == 0) continue;
        std::istringstream cols(line);
        std::vector<std::string> c;
        // Reading with >> splits at runs of blanks, so the padding of the columns has no effect on
        // the word numbers.
        for (std::string w; cols >> w;) c.push_back(w);
        // A full row has the count as column 11, a dashed row as its last word.
        const bool dashed = line.find("-----") != std::string::npos;
        // at(10) is the eleventh word, counted from 0. A row with too few words makes at() throw,
        // and a word that is no number makes stoi throw, so a malformed row fails the test instead
        // of passing as a count of 0.
        rows.emplace_back(c.at(0), std::stoi(dashed ? c.back() : c.at(10)));
    }
    return rows;
}

// Whether process pid has ended: it is gone or a zombie (its parent, the shell that started it
// in the background, has ended).
bool process_gone(pid_t pid) {
    const char state = test_support::scheduler_state("/proc/" + std::to_string(pid) + "/stat");
    return state == '?' || state == 'Z';
}

// Gives each test a scratch directory in which render() has to come first: it leaves the simulated
// video, sim.cfg and the data files that run() and the tests then use by relative name.
class FluxNight : public ::testing::Test {
  protected:
    void SetUp() override {
        // The name holds just the process number, so two tests run in one process share the path.
        // Clearing it first keeps the flux files of one from being continued by the other.
        dir_ = fs::temp_directory_path() / ("stelor-flux-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        // After a failure the directory stays for inspection. The error_code overload keeps a
        // failing removal from throwing.
        if (!HasFailure()) fs::remove_all(dir_, ignored);
    }

    void render(const std::string& scenario) {
        // The temporary stream is closed at the end of this statement, so the scenario is
        // completely on disk before the shell starts the simulator.
        std::ofstream(dir_ / "night.scn") << scenario;
        // The steps are joined by &&, so a failed simulation skips the copying and its status
        // reaches the assertion, which prints the simulator's output. An ASSERT here leaves
        // render() but not the calling test.
        const std::string cmd = "cd '" + dir_.string() +
                                "' && '" SKYSIM_PROGRAM
                                "' night.scn -o sim --catalog '" STELOR_DATA_DIR
                                "/kalibron.tyc' >skysim.txt 2>&1 && cp '" STELOR_DATA_DIR
                                "/planets.ndx' '" STELOR_DATA_DIR "/planets.dat' '" STELOR_DATA_DIR
                                "/stelor.shw' '" STELOR_DATA_DIR "/kalibron.tyc' .";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(dir_ / "skysim.txt");
    }

    int run(const std::string& config, const std::string& log) {
        // Standard input comes from /dev/null, so the program cannot wait for a key. Each call
        // overwrites console.txt, so it shows the latest run.
        const std::string cmd = "cd '" + dir_.string() + "' && '" STELOR_PROGRAM "' " + config +
                                " " + log + " </dev/null >console.txt 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
};

TEST_F(FluxNight, ShowerCountsAddUpAcrossMidnightAndARestart) {
    // 30 s from 23:59:48: the noise map is learned until 23:59:59, two Perseids and one
    // sporadic meteor follow after midnight.
    render("standard = PAL\nduration = 30\nstart = 2020-08-12 23:59:48\n"
           "site = 48.1 11.6 520\nsite_code = 1\ncentre_radec = 2.2 52\nfov = 30\n"
           "distortion = 0.01\ntracking = fixed\nbackground = 30\nread_noise = 2.5\n"
           "shot_gain = 0.4\nlimiting_magnitude = 6.5\nseed = 5\n"
           "config.WaitForDusk = no\nconfig.DateCorrection = yes\n"
           "meteor start=14.0 duration=0.69 mag=1.0 from=radec:2.4294,48.169 "
           "to=radec:2.1936,43.813 shower=PER\n"
           "meteor start=20.0 duration=0.80 mag=2.0 from=pixel:40,60 to=pixel:150,120\n"
           "meteor start=25.0 duration=0.79 mag=1.0 from=radec:3.0274,48.120 "
           "to=radec:2.9703,43.659 shape=early shower=PER\n");
    // The meteors start 14, 20 and 25 s after 23:59:48, at 00:00:02, 00:00:08 and 00:00:13. The
    // video ends at 00:00:18, so the first run touches the minutes 23:59 and 00:00.
    ASSERT_EQ(run("sim.cfg", "first.log"), 0) << read_file(dir_ / "console.txt");
    const std::string first = read_file(dir_ / "first.log");
    EXPECT_NE(first.find("Total collection area: "), std::string::npos) << first;
    EXPECT_NE(first.find(" km^2 @ 100 km alt\nCorrected total collection area: "),
              std::string::npos);
    EXPECT_NE(first.find("Creating meteor shower flux files ... ok!\n"), std::string::npos);
    const int perseids = count_of(first, "shower=PER ");
    const int sporadics = count_of(first, "shower=SPO ");
    EXPECT_EQ(perseids, 2) << first;
    EXPECT_EQ(sporadics, 1) << first;
    EXPECT_NE(first.find("Observing Statistics\n====================\n"), std::string::npos);
    EXPECT_NE(first.find("Perseids (PER)           : #=2  b="), std::string::npos) << first;
    EXPECT_NE(first.find("Sporadics (SPO)          : #=1  b="), std::string::npos) << first;
    // The minute step's limiting magnitude gives the minutes their collection area.
    const std::size_t area = first.find("effective collection area: ");
    ASSERT_NE(area, std::string::npos) << first;
    double eca = 0;
    ASSERT_EQ(std::sscanf(first.c_str() + area, "effective collection area: %lf", &eca), 1);
    EXPECT_GT(eca, 0.0) << first;

    // The same camera restarted at 00:01:10 the next calendar day: the night keeps its name.
    std::string config = read_file(dir_ / "sim.cfg");
    // The search text starts with a line break and ends with a blank, so a key that is merely part
    // of a longer one does not match. The replacement begins behind the line break and stops
    // before the next, leaving the neighbouring lines intact.
    auto set = [&config](const std::string& key, const std::string& value) {
        const std::size_t at = config.find("\n" + key + " ");
        ASSERT_NE(at, std::string::npos) << key;
        config.replace(at + 1, config.find('\n', at + 1) - at - 1, key + " = " + value);
    };
    set("VideoTapeStartTime", "0 1 10");
    set("VideoTapeStartDate", "13 8 2020");
    set("RecognitionEndTime", "6 0 0");
    std::ofstream(dir_ / "second.cfg") << config;
    ASSERT_EQ(run("second.cfg", "second.log"), 0) << read_file(dir_ / "console.txt");
    const std::string second = read_file(dir_ / "second.log");
    EXPECT_NE(second.find("Creating auto-subdirectory '20200812' ... ok!\n"), std::string::npos);

    const fs::path night = dir_ / "sim.night/20200812";
    // Sums the counts over the rows of both runs, since the restart appends to the same files.
    std::map<std::string, int> counted;
    for (const char* code : {"PER", "SPO", "CAP", "KCG", "SDA"}) {
        SCOPED_TRACE(code);
        const std::string text = read_file(night / ("0812_" + std::string(code) + ".flx"));
        ASSERT_FALSE(text.empty());
        // rfind with position 0 can match at the start of the text alone, so this is a test for a
        // prefix.
        EXPECT_EQ(text.rfind("Format           Stelor FLX 1.0\nDate             20200812\n", 0),
                  0u);
        EXPECT_EQ(count_of(text, "Format "), 1);
        // One separator ends the header and one closes the file. If the restart appended behind
        // the first run's closing line there would be three. The last 82 characters are the 81
        // signs and their line break.
        EXPECT_EQ(count_of(text, std::string(81, '=') + "\n"), 2);
        EXPECT_EQ(text.substr(text.size() - 82), std::string(81, '=') + "\n");
        std::vector<std::string> times;
        for (const auto& [time, count] : rows_of(text)) {
            times.push_back(time);
            counted[code] += count;
        }
        // One row per minute: the first run's 23:59 and 00:00, the restart's 00:01.
        EXPECT_EQ(times, (std::vector<std::string>{"23:59", "00:00", "00:01"}));
    }
    // The second run's share is read from its log, not fixed, because the check is that rows and
    // log agree, however many meteors that run finds.
    EXPECT_EQ(counted["PER"], perseids + count_of(second, "shower=PER "));
    EXPECT_EQ(counted["SPO"], sporadics + count_of(second, "shower=SPO "));
    // Showers without a meteor still get their file and a row for each minute, but with counts of
    // 0.
    EXPECT_EQ(counted["CAP"] + counted["KCG"] + counted["SDA"], 0);
    EXPECT_FALSE(fs::exists(night / "stelor.tmp"));
    EXPECT_FALSE(fs::exists(dir_ / "stelor.tmp"));
}

TEST_F(FluxNight, AKilledRunKeepsEveryFinishedMinuteAndARestartContinues) {
    // A run from 22:00:47 writes its 22:00 rows at 22:01:00 and is killed with SIGKILL as soon
    // as they are on disk. Its video goes on to 22:01:59 and the run is slowed down to 20 ms a
    // frame, however fast the machine: the kill comes while the 22:01 rows are still open, with
    // half a minute to spare.
    auto scenario = [](int duration_s, int delay_ms) {
        return "standard = PAL\nduration = " + std::to_string(duration_s) +
               "\nstart = 2020-08-12 22:00:47\n"
               "site = 48.1 11.6 520\nsite_code = 1\ncentre_radec = 2.2 52\nfov = 30\n"
               "tracking = fixed\nbackground = 30\nread_noise = 2.5\nseed = 7\n"
               "config.WaitForDusk = no\nconfig.DelayTime = " +
               std::to_string(delay_ms) + "\n";
    };
    render(scenario(72, 20));
    const std::string start = "cd '" + dir_.string() +
                              "' && ('" STELOR_PROGRAM
                              "' sim.cfg sim.log </dev/null >console.txt 2>&1 & echo $! > pid)";
    ASSERT_EQ(std::system(start.c_str()), 0);
    const fs::path spo = dir_ / "sim.night/20200812/0812_SPO.flx";
    const bool written = night_wait::wait_until(
        [&] { return read_file(spo).find("\n22:00 ") != std::string::npos; });
    const pid_t pid = static_cast<pid_t>(std::stol(read_file(dir_ / "pid")));
    ASSERT_EQ(kill(pid, SIGKILL), 0) << read_file(dir_ / "sim.log");
    EXPECT_TRUE(night_wait::wait_until([pid] { return process_gone(pid); }));
    ASSERT_TRUE(written) << read_file(dir_ / "sim.log") << read_file(dir_ / "console.txt");
    const std::string separator = std::string(81, '=') + "\n";
    for (const char* code : {"PER", "SPO"}) {
        SCOPED_TRACE(code);
        const std::string text =
            read_file(dir_ / "sim.night/20200812" / ("0812_" + std::string(code) + ".flx"));
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');            // no torn line
        EXPECT_EQ(count_of(text, separator), 1); // never closed
        ASSERT_EQ(rows_of(text).size(), 1u);
        EXPECT_EQ(rows_of(text)[0].first, "22:00");
    }

    // The next run of the night, half a minute of video from 22:01:20 at full speed, continues
    // after the last finished row and closes the files.
    render(scenario(30, 0));
    std::string config = read_file(dir_ / "sim.cfg");
    const std::size_t at = config.find("\nVideoTapeStartTime ");
    ASSERT_NE(at, std::string::npos);
    config.replace(at + 1, config.find('\n', at + 1) - at - 1, "VideoTapeStartTime = 22 1 20");
    std::ofstream(dir_ / "next.cfg") << config;
    ASSERT_EQ(run("next.cfg", "next.log"), 0) << read_file(dir_ / "console.txt");
    const std::string text = read_file(spo);
    EXPECT_EQ(count_of(text, separator), 2);
    EXPECT_EQ(count_of(text, "Format "), 1);
    ASSERT_EQ(rows_of(text).size(), 2u) << text;
    EXPECT_EQ(rows_of(text)[1].first, "22:01");
}

} // namespace
