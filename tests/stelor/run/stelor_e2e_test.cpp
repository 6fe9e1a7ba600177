// The real stelor program on generated videos in a temporary folder: usage, the log's life
// cycle, the fatal exit, the end of a recorded video, a frozen picture, the keys of the loop,
// stop signals and the serial ping.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "stelor/output/temp_dir.h"
#include "support/night_wait.h"

extern char** environ;

namespace {

using testing_support::count_of;
using testing_support::read_file;

namespace fs = std::filesystem;

int exit_code_of(int status) {
    if (!WIFEXITED(status)) return -1000;
    return static_cast<signed char>(WEXITSTATUS(status));
}

class StelorRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("stelor-e2e-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        values_ = {
            {"@VIDEO@", "video.y4m"}, {"@QUIT@", "0"},          {"@DELAY@", "0"},
            {"@RESOLUTION@", "full"}, {"@PING@", "no"},         {"@PINGDEVICE@", "/dev/null"},
            {"@END@", "6 0 0"},       {"@OLDFLAT@", "no"},      {"@RESTART@", "no"},
            {"@BGRATE@", "0"},        {"@TAPESTART@", "21 0 0"}};
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (keys_ >= 0) close(keys_);
        std::error_code ignored;
        if (!HasFailure()) fs::remove_all(dir_, ignored);
    }

    // Starts stelor in the test folder with the arguments, its console output in console.txt and
    // its standard input from a pipe that the test holds open (keys_) and types `keys` into.
    void start(const char* config, const char* log_name, const std::string& keys) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const std::string console = (dir_ / "console.txt").string();
        posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        const char* argv[] = {STELOR_PROGRAM, config, log_name, nullptr};
        const int spawned =
            posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        keys_ = fds[1];
        ASSERT_EQ(spawned, 0);
        ASSERT_EQ(write(keys_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Waits while the started run goes on until its log holds `text` (false when it ended or
    // a minute passed first).
    bool wait_for_log(const std::string& log_name, const std::string& text) {
        bool ended = false;
        const bool seen = night_wait::wait_while_running(
            pid_, [&] { return night_wait::file_has(dir_ / log_name, text); }, &ended, &status_);
        if (ended) pid_ = 0;
        return seen;
    }

    // Sends the started run the signal and waits for its end; its exit code (-1000 after a
    // signal, -2000 when it still ran after a minute and was killed).
    int stop(int signal) {
        if (pid_ > 0) {
            kill(pid_, signal);
            if (!night_wait::wait_for_exit(pid_, &status_)) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = 0;
                return -2000;
            }
            pid_ = 0;
        }
        return exit_code_of(status_);
    }

    // Why a test of a started run failed: the ends of its console output and its log.
    std::string why(const std::string& log_name) const {
        return night_wait::status_text(pid_ == 0, status_) + "\n" +
               night_wait::tail(dir_ / "console.txt") + night_wait::tail(dir_ / log_name);
    }

    // A PAL test pattern of the given length; frames from..to (inclusive) repeat frame from-1.
    // `codec` gives the encoder options (none: raw grey, as Y4M).
    void make_video(const std::string& name, double seconds, int freeze_from = -1,
                    int freeze_to = -1, int width = 384, int height = 288,
                    const std::string& codec = "") {
        std::string filter = "-vf format=gray";
        if (freeze_from > 0) {
            // Frames freeze_from..freeze_to repeat frame freeze_from - 1.
            std::string from = std::to_string(freeze_from);
            std::string held = std::to_string(freeze_to - freeze_from + 1);
            filter = "-filter_complex \"[0]split[a][b];[a]trim=end_frame=" + from +
                     ",tpad=stop_mode=clone:stop=" + held + "[p];[b]trim=start_frame=" + from +
                     ",setpts=PTS-STARTPTS[q];[p][q]concat=n=2:v=1,format=gray\"";
        }
        std::string cmd =
            "cd '" + dir_.string() +
            "' && ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
            std::to_string(height) + ":rate=25 -t " + std::to_string(seconds) + " " + filter + " " +
            codec + " -pix_fmt gray " + name;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    void write_config(const std::string& name = "stelor.cfg", const std::string& drop_key = "") {
        std::string text = read_file(fs::path(STELOR_SOURCE_DIR) / "tests/stelor/run/e2e/base.cfg");
        for (const auto& [key, value] : values_) {
            for (std::size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), value);
        }
        if (!drop_key.empty()) {
            std::size_t at = text.find("\n" + drop_key + " ");
            if (at != std::string::npos) text.erase(at + 1, text.find('\n', at + 1) - at);
        }
        std::ofstream(dir_ / name) << text;
    }

    // Runs stelor in the test folder with input from a shell command (or /dev/null) and returns
    // its exit code; the console output is in console.txt.
    int run(const std::string& args, const std::string& input = "", const std::string& env = "") {
        std::string cmd = "cd '" + dir_.string() + "' && " +
                          (input.empty() ? "" : "(" + input + ") | ") + env +
                          " '" STELOR_PROGRAM "' " + args + (input.empty() ? " </dev/null" : "") +
                          " >console.txt 2>&1";
        return exit_code_of(std::system(cmd.c_str()));
    }

    // Renders the scenario file into sim.* in the test folder and puts the data files beside it.
    void render(const std::string& scenario) {
        std::string cmd = "cd '" + dir_.string() + "' && '" SKYSIM_PROGRAM "' '" + scenario +
                          "' -o sim --catalog '" STELOR_DATA_DIR
                          "/kalibron.tyc' >skysim.txt 2>&1 && cp '" STELOR_DATA_DIR
                          "/planets.ndx' '" STELOR_DATA_DIR "/planets.dat' '" STELOR_DATA_DIR
                          "/stelor.shw' '" STELOR_DATA_DIR "/kalibron.tyc' .";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(dir_ / "skysim.txt");
    }

    // The two-second test night of the simulator's scenarios.
    void render_tiny() { render(STELOR_SOURCE_DIR "/data/scenarios/tiny.scn"); }

    // Renders a simulated PAL night with the given event lines and the data files beside it.
    void simulate(const std::string& events, double seconds,
                  const std::string& start = "2020-08-12 22:00:00") {
        std::ofstream(dir_ / "night.scn")
            << "standard = PAL\ngrab_scale = 1\nduration = " << seconds << "\nstart = " << start
            << "\nsite = 48.1 11.6 520\nsite_code = 1\n"
               "centre_altaz = 60 90\nfov = 30\nrotation = 0\ndistortion = 0.01\n"
               "tracking = fixed\nbackground = 30\nread_noise = 2.5\nshot_gain = 0.4\n"
               "limiting_magnitude = 6.5\npsf_sigma = 0.8\nseed = 5\n"
               "config.WaitForDusk = no\n"
            << events;
        render((dir_ / "night.scn").string());
    }

    std::string log(const std::string& name = "stelor.log") { return read_file(dir_ / name); }

    // The offset of a measured sky position from the simulator's truth, arcminutes on the sky.
    struct SkyOffset {
        double east_arcmin = 0;
        double north_arcmin = 0;
    };

    // The offsets of every track point of a meteor data file from the truth of meteor 1 in
    // sim.truth.csv (the same frame), in the order of the file.
    std::vector<SkyOffset> meteor_offsets(const fs::path& inf) {
        std::map<int, std::pair<double, double>> truth;
        std::istringstream rows(read_file(dir_ / "sim.truth.csv"));
        for (std::string row; std::getline(rows, row);) {
            if (row.rfind("meteor,1,", 0) != 0) continue;
            std::vector<std::string> cols;
            std::stringstream cells(row);
            for (std::string c; std::getline(cells, c, ',');) cols.push_back(c);
            truth[std::stoi(cols[2])] = {std::stod(cols[9]), std::stod(cols[10])};
        }
        std::vector<SkyOffset> offsets;
        std::istringstream lines(read_file(inf));
        for (std::string line; std::getline(lines, line);) {
            char bright[16], use[8];
            double seconds = 0, x = 0, y = 0, ra = 0, dec = 0;
            int index = 0;
            if (std::sscanf(line.c_str(), "%d %lf %15s %lf %lf %lf %lf %*s %*s %*s %*s %7s", &index,
                            &seconds, bright, &x, &y, &ra, &dec, use) != 8 ||
                bright[0] == '-')
                continue; // a header line or a frame without a track point
            const int frame = static_cast<int>(std::lround(seconds * 25.0));
            EXPECT_TRUE(truth.count(frame)) << line;
            if (!truth.count(frame)) continue;
            double d_ra = (ra - truth[frame].first) * 15.0;
            d_ra -= 360.0 * std::round(d_ra / 360.0);
            offsets.push_back(
                {d_ra * std::cos(dec * M_PI / 180.0) * 60.0, (dec - truth[frame].second) * 60.0});
        }
        return offsets;
    }

    fs::path dir_;
    std::map<std::string, std::string> values_;
    pid_t pid_ = 0;
    int keys_ = -1;
    int status_ = 0;
};

TEST_F(StelorRun, WrongArgumentsShowTheUsageAndEndWithMinusOne) {
    EXPECT_EQ(run("stelor.cfg stelor.log com3"), -1);
    std::string console = read_file(dir_ / "console.txt");
    EXPECT_NE(console.find("usage: stelor filename.cfg filename.log [com1 | com2 | lpt]\n"),
              std::string::npos);
    EXPECT_NE(console.find("Press any key ... "), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "stelor.log"));
    EXPECT_EQ(run("only-one"), -1);
}

TEST_F(StelorRun, MissingKeyTakesTheFatalExitAndKeepsTheOldLog) {
    make_video("video.y4m", 0.4);
    write_config("stelor.cfg", "FrameBufferCount");
    std::ofstream(dir_ / "stelor.log") << "the night before\n";
    EXPECT_EQ(run("stelor.cfg stelor.log"), -1);
    EXPECT_EQ(read_file(dir_ / "stelor.000"), "the night before\n");
    std::string text = log();
    EXPECT_NE(text.find("Examining configfile 'stelor.cfg' ...\n"), std::string::npos);
    EXPECT_NE(text.find("ERROR: Missing valid entry 'FrameBufferCount' in configfile!\n"),
              std::string::npos);
    std::string console = read_file(dir_ / "console.txt");
    EXPECT_NE(console.find(text), std::string::npos); // the whole log is shown
    EXPECT_NE(console.find("Press any key ... "), std::string::npos);
}

TEST_F(StelorRun, ARecordedVideoEndsTheRunWithExitCodeZero) {
    make_video("video.y4m", 2.0);
    write_config();
    EXPECT_EQ(run("stelor.cfg stelor.log"), 0);
    std::string text = log();
    EXPECT_NE(text.find("Allocating resources ... ok!\n"), std::string::npos);
    EXPECT_NE(text.find("Initializing framegrabber ... ok!\n"), std::string::npos);
    EXPECT_NE(text.find("Creating auto-subdirectory '20260812' ... ok!\n"), std::string::npos);
    EXPECT_NE(text.find("21:00:00 Initialize flatfield\n"), std::string::npos);
    EXPECT_NE(text.find(" End of video input!\n"), std::string::npos);
    EXPECT_NE(text.find("Freeing resources and finishing ... ok!\n"), std::string::npos);
    EXPECT_EQ(count_of(text, "No video signal"), 0);
    EXPECT_TRUE(fs::is_directory(dir_ / "out/20260812"));
    EXPECT_NE(text.find("Saving flatfield ... ok!\n"), std::string::npos);
    EXPECT_EQ(fs::file_size(dir_ / "flat.raw"), 384u * 288u);
    EXPECT_EQ(read_file(dir_ / "threshold.txt").substr(0, 14), "21:00:00 2.50\n");

    // The next night starts with the flat field of this one and recognises at once.
    values_["@OLDFLAT@"] = "yes";
    write_config();
    EXPECT_EQ(run("stelor.cfg second.log"), 0);
    std::string second = log("second.log");
    EXPECT_NE(second.find("21:00:00 Start recognition\n"), std::string::npos) << second;
    EXPECT_NE(second.find("Saving sensitivity image ... ok!\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir_ / "sensitivity.bmp"));
}

TEST_F(StelorRun, TapeTimeFollowsTheFramesAndTheEndTimeEndsTheNight) {
    // 4 s of tape from 21:00:00: the last frame is at 21:00:03.96; an end time of 21:00:02 ends
    // the run two seconds in, and with QuitBehaviour 2 the loader is told to shut down.
    make_video("video.y4m", 4.0);
    write_config();
    EXPECT_EQ(run("stelor.cfg stelor.log"), 0);
    EXPECT_NE(log().find("21:00:03 End of video input!\n"), std::string::npos) << log();

    values_["@QUIT@"] = "2";
    values_["@END@"] = "21 0 2";
    write_config();
    EXPECT_EQ(run("stelor.cfg night.log", "", "STELOR=COM"), 1);
    std::string night = log("night.log");
    EXPECT_NE(night.find("21:00:02 Maximum recognition time reached!\n"), std::string::npos)
        << night;
    EXPECT_EQ(night.find("End of video input"), std::string::npos);
}

TEST_F(StelorRun, TheTimeStampBurntIntoTheVideoGivesTimeAndDate) {
    // The simulated tape starts 2020-08-12 01:30:00 and shows its time stamp in the picture;
    // after midnight the night is dated by the evening before.
    render_tiny();
    std::string config = read_file(dir_ / "sim.cfg");
    for (const char* key :
         {"TimeBase", "DateBase", "EquatorialCoordinates", "WaitForDusk", "SaveMeteorData",
          "CreatePosDatEntry", "RealTimeFluxUpload", "ULWindowContent", "URWindowContent",
          "LLWindowContent", "LRWindowContent", "DateCorrection", "VideoTapeStartDate",
          "VideoTapeStartTime"}) {
        std::size_t at = config.find(std::string("\n") + key + " ");
        if (at != std::string::npos) config.erase(at + 1, config.find('\n', at + 1) - at);
    }
    // The tape's own start values are left out: the stamp alone gives time and date.
    config += "DateCorrection = yes\nTimeBase = 2\nDateBase = 2\nEquatorialCoordinates = "
              "no\nWaitForDusk = no\n"
              "SaveMeteorData = no\nCreatePosDatEntry = no\nRealTimeFluxUpload = no\n"
              "FrameSize = 30\nULWindowContent = W\nURWindowContent = I\n"
              "LLWindowContent = R\nLRWindowContent = G\n";
    std::ofstream(dir_ / "sim.cfg") << config;
    EXPECT_EQ(run("sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
    std::string text = log("sim.log");
    EXPECT_NE(text.find("Creating auto-subdirectory '20200811' ... ok!\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("01:30:00 Initialize flatfield\n"), std::string::npos) << text;
    EXPECT_NE(text.find("01:30:01 End of video input!\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Could not recognize video clock"), std::string::npos);
}

// The night's folder for the tape date 12 August 2020 with DateCorrection, dated by the hour of
// the machine's local time t: before 12:00 the night is named by the day before.
std::string tape_night_folder(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_hour < 12 ? "20200811" : "20200812";
}

TEST_F(StelorRun, AnUnreadableTimeStampLogsTheErrorAndTheNightIsDatedByThePcHour) {
    // TimeBase 2 on a video without a time stamp: the error is logged and the night goes on; the
    // time stays 00:00:00, and DateCorrection dates the night by the PC clock's hour, not by that
    // midnight.
    simulate("", 1.0);
    std::string config = read_file(dir_ / "sim.cfg");
    for (const char* key :
         {"TimeBase", "DateBase", "EquatorialCoordinates", "SaveMeteorData", "CreatePosDatEntry",
          "RealTimeFluxUpload", "ULWindowContent", "URWindowContent", "LLWindowContent",
          "LRWindowContent", "DateCorrection", "VideoTapeStartDate"}) {
        std::size_t at = config.find(std::string("\n") + key + " ");
        if (at != std::string::npos) config.erase(at + 1, config.find('\n', at + 1) - at);
    }
    config += "DateCorrection = yes\nTimeBase = 2\nDateBase = 3\nVideoTapeStartDate = 12 8 2020\n"
              "EquatorialCoordinates = no\n"
              "SaveMeteorData = no\nCreatePosDatEntry = no\nRealTimeFluxUpload = no\n"
              "FrameSize = 30\nULWindowContent = W\nURWindowContent = I\n"
              "LLWindowContent = R\nLRWindowContent = S\n"
              "VideoClockXPosition = 10 26 42 58 74 90 180 196 220 236 260 276 300 316\n"
              "VideoClockYPosition = 262 262 262 262 262 262 262 262 262 262 262 262 262 262\n";
    std::ofstream(dir_ / "sim.cfg") << config;
    const std::string before = tape_night_folder(std::time(nullptr));
    EXPECT_EQ(run("sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
    const std::string after = tape_night_folder(std::time(nullptr));
    const std::string text = log("sim.log");
    EXPECT_NE(text.find("ERROR: Could not recognize video clock.\n"
                        "       Please, check the VideoClockPosition entries!\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("End of video input!"), std::string::npos) << text;
    EXPECT_TRUE(
        text.find("Creating auto-subdirectory '" + before + "' ... ok!\n") != std::string::npos ||
        text.find("Creating auto-subdirectory '" + after + "' ... ok!\n") != std::string::npos)
        << before << "\n"
        << text;
}

TEST_F(StelorRun, SkyCoordinatesReadThePlateAndPlanTheNight) {
    // The simulator's own configuration: sky coordinates from its reference star file, the
    // schedule of the night, the night's tracing and new reference star files.
    render_tiny();
    EXPECT_EQ(run("sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
    std::string text = log("sim.log");
    for (const char* line :
         {"Reading reference star positions ... ok!\n", "Computing plate constants ... ok!\n",
          "Computing position of Moon and Sun ... ok!\n",
          "Creating new reference star file '20200812.ref' ... ok!\n",
          "01:30:00 Initialize flatfield\n", "01:30:01 End of video input!\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
    EXPECT_TRUE(fs::exists(dir_ / "sim.night/20200812/20200812.ref"));
    // The Moon's culmination in the schedule: PyEphem puts its transit over the site (48.1 N,
    // 11.6 E) at 05:25:41 UT of 12 August 2020, geocentric declination 16.566 deg, so it
    // culminates at 90 - 48.1 + 16.566 = 58.47 deg.
    const std::size_t moon = text.find("The Moon (phase=");
    ASSERT_NE(moon, std::string::npos) << text;
    const std::size_t culmination = text.find("\nIt culminates ", moon);
    ASSERT_NE(culmination, std::string::npos) << text;
    int hour = -1, minute = -1;
    double altitude_deg = 0.0;
    ASSERT_EQ(std::sscanf(text.c_str() + culmination, "\nIt culminates %d:%d at %lf", &hour,
                          &minute, &altitude_deg),
              3)
        << text.substr(culmination, 60);
    EXPECT_EQ(hour * 60 + minute, 5 * 60 + 25) << text.substr(culmination, 60);
    EXPECT_NEAR(altitude_deg, 58.47, 0.1) << text.substr(culmination, 60);
    // The nine backward tracing plots, 3 x 3 with a border: (3W + 4) x (3H + 4).
    EXPECT_NE(text.find("Saving backward tracing image ... ok!\n"), std::string::npos);
    EXPECT_EQ(fs::file_size(dir_ / "sim.night/20200812/tracing.bmp"), 1078u + 1156u * 868u);
    // With sum images and meteor data saved, the log and the reference star file are copied into
    // the night's directory at the end.
    EXPECT_EQ(read_file(dir_ / "sim.night/20200812/sim.log"), text);
    EXPECT_EQ(read_file(dir_ / "sim.night/20200812/sim.ref"), read_file(dir_ / "sim.ref"));

    // A second run keeps the image as the backup. A start killed before its end leaves no image
    // (only the backup); an empty one, as earlier versions left, is not taken for the backup.
    const fs::path tracing = dir_ / "sim.night/20200812/tracing.bmp";
    const fs::path backup = dir_ / "sim.night/20200812/tracing.bak";
    const std::uintmax_t image_size = fs::file_size(tracing);
    EXPECT_EQ(run("sim.cfg again.log"), 0) << read_file(dir_ / "console.txt");
    EXPECT_NE(log("again.log").find("' was renamed to '"), std::string::npos);
    EXPECT_EQ(fs::file_size(backup), image_size);
    fs::resize_file(tracing, 0);
    EXPECT_EQ(run("sim.cfg after-kill.log"), 0) << read_file(dir_ / "console.txt");
    EXPECT_EQ(log("after-kill.log").find("' was renamed to '"), std::string::npos);
    EXPECT_EQ(fs::file_size(backup), image_size);
    EXPECT_EQ(fs::file_size(tracing), image_size);

    // Without its reference star file the night cannot start.
    fs::remove(dir_ / "sim.ref");
    EXPECT_EQ(run("sim.cfg sim2.log"), -1);
    EXPECT_EQ(log("sim2.log").find("Start recognition"), std::string::npos);
}

TEST_F(StelorRun, BackgroundImagesAtTheirRate) {
    // A first night learns the flat field; the second recognises from the start and crosses the
    // minute 21:01 with SaveBackgroundRate 1.
    make_video("video.y4m", 4.0);
    write_config();
    ASSERT_EQ(run("stelor.cfg first.log"), 0);
    values_["@OLDFLAT@"] = "yes";
    values_["@BGRATE@"] = "1";
    values_["@TAPESTART@"] = "21 0 58";
    write_config();
    EXPECT_EQ(run("stelor.cfg stelor.log"), 0);
    std::string text = log();
    EXPECT_NE(text.find("21:01:00 Save background image ... ok!\n"), std::string::npos) << text;
    EXPECT_EQ(fs::file_size(dir_ / "out/20260812/2101back.bmp"), 1078u + 384u * 288u);
}

TEST_F(StelorRun, ARecordedVideoIsNotRestarted) {
    make_video("video.y4m", 1.0);
    values_["@RESTART@"] = "yes";
    write_config();
    EXPECT_EQ(run("stelor.cfg stelor.log"), -1); // AutoRestart needs the loader
    EXPECT_NE(log().find("ERROR: Stelor Loader not installed!"), std::string::npos);
    EXPECT_EQ(run("stelor.cfg stelor.log", "", "STELOR=COM"), 0);
    EXPECT_NE(log().find(" No restart after the end of a recorded video!\n"), std::string::npos)
        << log();
}

TEST_F(StelorRun, DetectionReportsFlashesOnceTheNoiseMapIsKnown) {
    // The simulated night: the first run learns the flat field, the second detects from the
    // first frame. Its start threshold (1.0) is too low for the noise, but the start settles
    // over its first second (the candidate list full of noise there is no flash and no reason
    // to triple the threshold), and the lightning after it is reported with its image.
    render_tiny();
    ASSERT_EQ(run("sim.cfg first.log"), 0) << read_file(dir_ / "console.txt");
    std::ofstream(dir_ / "sim.cfg", std::ios::app) << "UseOldFlatField = yes\n"
                                                      "OldFlatField = flatfield.raw\n";
    std::string config = read_file(dir_ / "sim.cfg");
    std::size_t at = config.find("\nUseOldFlatField          = no");
    ASSERT_NE(at, std::string::npos);
    config.erase(at + 1, config.find('\n', at + 1) - at);
    std::ofstream(dir_ / "sim.cfg") << config;
    EXPECT_EQ(run("sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
    std::string text = log("sim.log");
    EXPECT_NE(text.find("01:30:00 Start recognition\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(" WARNING: Too low start threshold!\n"), std::string::npos) << text;
    EXPECT_NE(text.find("01:30:01 Flash #1 at ("), std::string::npos) << text;
    EXPECT_EQ(fs::file_size(dir_ / "sim.night/20200812/flash001.bmp"), 1078u + 384u * 288u);
}

TEST_F(StelorRun, ARestartWithTheOldFlatFieldSeesNoFlashAtItsFirstFrames) {
    // A quiet night without flashes: the first run learns the flat field, the second starts
    // with it. The second run's first frames are compared with a background that has only just
    // begun; they must not light the picture.
    // The first run learns for H = 288 frames (11.5 s) and then detects the meteor.
    simulate("meteor start=14.0 duration=0.5 mag=1.5 from=pixel:80,80 to=pixel:220,150\n", 16.0);
    ASSERT_EQ(run("sim.cfg first.log"), 0) << read_file(dir_ / "console.txt");
    ASSERT_NE(log("first.log").find("22:00:14 Meteor #1"), std::string::npos) << log("first.log");
    ASSERT_TRUE(fs::exists(dir_ / "flatfield.raw")) << log("first.log");
    std::string config = read_file(dir_ / "sim.cfg");
    const std::size_t at = config.find("\nUseOldFlatField          = no");
    ASSERT_NE(at, std::string::npos);
    config.erase(at + 1, config.find('\n', at + 1) - at);
    std::ofstream(dir_ / "sim.cfg") << config << "UseOldFlatField = yes\n"
                                    << "OldFlatField = flatfield.raw\n";
    EXPECT_EQ(run("sim.cfg second.log"), 0) << read_file(dir_ / "console.txt");
    const std::string text = log("second.log");
    EXPECT_NE(text.find("22:00:00 Start recognition\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(" Flash #"), std::string::npos) << text;
    EXPECT_EQ(text.find(" WARNING: Too low start threshold!"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dir_ / "sim.night/20200812/flash001.bmp")) << text;
    // The second run of the night numbers its meteor after the first run's.
    EXPECT_NE(text.find("22:00:14 Meteor #2"), std::string::npos) << text;
}

TEST_F(StelorRun, TheDemoNightIsFoundWhole) {
    // The demo's two minutes: every one of its eight meteors is logged once, the three Perseids
    // are associated with their shower, the lightning is reported as one flash and nothing else
    // is taken for a meteor.
    render(STELOR_SOURCE_DIR "/data/scenarios/demo.scn");
    ASSERT_EQ(run("sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
    const std::string text = log("sim.log");
    EXPECT_EQ(count_of(text, " Meteor #"), 8) << text;
    EXPECT_EQ(count_of(text, "shower=PER "), 3) << text;
    EXPECT_EQ(count_of(text, " Flash #"), 1) << text;
    // Each logged meteor begins in the second its light first falls into the video.
    const std::string truth = read_file(dir_ / "sim.truth.csv");
    for (const char* start : {"01:00:14", "01:00:24", "01:00:36", "01:00:48", "01:01:10",
                              "01:01:24", "01:01:37", "01:01:50"}) {
        char line[32], clock[32];
        std::snprintf(line, sizeof line, "%s Meteor #", start);
        std::snprintf(clock, sizeof clock, ",%s.", start);
        EXPECT_NE(text.find(line), std::string::npos) << start;
        EXPECT_NE(truth.find(clock), std::string::npos) << start;
    }
}

TEST_F(StelorRun, ASimulatedMeteorIsDetectedLoggedAndSaved) {
    // Sixteen seconds of a simulated PAL night: the noise map is learned over the first 288
    // frames (11.5 s), then a bright meteor at 13 s is detected, logged and its sum image saved.
    simulate("meteor start=13.0 duration=0.8 mag=0.5 from=pixel:80,60 to=pixel:200,140\n", 16.0);
    std::string config = read_file(dir_ / "sim.cfg");
    const std::size_t single = config.find("\nSaveSingleFrames         = no\n");
    ASSERT_NE(single, std::string::npos) << config;
    config.replace(single, 31, "\nSaveSingleFrames         = yes\n");
    std::ofstream(dir_ / "sim.cfg") << config;
    EXPECT_EQ(run("sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
    std::string text = log("sim.log");
    EXPECT_NE(text.find("22:00:11 Start recognition\n"), std::string::npos) << text;
    EXPECT_NE(text.find("22:00:13 Meteor #1 at ("), std::string::npos) << text;
    EXPECT_NE(text.find("         shower="), std::string::npos) << text;
    EXPECT_EQ(text.find("Meteor #2"), std::string::npos) << text;
    EXPECT_EQ(fs::file_size(dir_ / "sim.night/20200812/me001.bmp"), 1078u + 384u * 288u);
    std::string data = read_file(dir_ / "sim.night/20200812/me001.inf");
    EXPECT_EQ(data.substr(0, 26), "AppearanceDate 12.08.2020\n") << data;
    EXPECT_NE(data.find("AppearanceTime 22:00:13\n"), std::string::npos) << data;
    EXPECT_NE(data.find("  yes\n"), std::string::npos) << data;

    // Its saved frames: SavePreFrameCount (2) before the meteor's frames, SavePostFrameCount (2)
    // after them, one data line each at the frame rate; only the meteor's own frames are used.
    const std::size_t at = text.find(" frames=", text.find("Meteor #1 at ("));
    ASSERT_NE(at, std::string::npos) << text;
    const int meteor_frames = std::atoi(text.c_str() + at + 8);
    ASSERT_GT(meteor_frames, 5) << text;
    const int saved = 2 + meteor_frames + 2;
    EXPECT_NE(data.find("\nFrameCount " + std::to_string(saved) + "\n"), std::string::npos) << data;
    std::istringstream lines(data.substr(data.find("\n#") + 1));
    std::string line;
    std::getline(lines, line); // the column heading
    std::vector<double> times;
    int used = 0;
    while (std::getline(lines, line)) {
        if (line.size() < 10) continue;
        times.push_back(std::atof(line.c_str() + 3));
        const bool pre_or_post = times.size() <= 2 || static_cast<int>(times.size()) > saved - 2;
        const bool yes = line.size() >= 3 && line.substr(line.size() - 3) == "yes";
        if (pre_or_post) {
            EXPECT_FALSE(yes) << line;
        }
        if (yes) ++used;
    }
    ASSERT_EQ(static_cast<int>(times.size()), saved) << data;
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 0.04, 1e-3) << i << "\n" << data;
    EXPECT_GT(used, meteor_frames / 2) << data;
    EXPECT_LE(used, meteor_frames) << data;
    // The same frames as single images, me001_01.bmp on.
    int frame_files = 0;
    for (const auto& entry : fs::directory_iterator(dir_ / "sim.night/20200812"))
        frame_files += entry.path().filename().string().rfind("me001_", 0) == 0;
    EXPECT_EQ(frame_files, saved);
    char last[32];
    std::snprintf(last, sizeof last, "me001_%02i.bmp", saved);
    EXPECT_TRUE(fs::exists(dir_ / "sim.night/20200812" / last)) << last;
}

TEST_F(StelorRun, TheCollectionAreaIsThatOfTheFieldOnTheMeteorLayer) {
    // The simulated camera looks at altitude 60 deg with a vertical field of 30 deg: its pixels'
    // directions follow from the gnomonic projection alone (the small lens distortion changes the
    // sums by less than 0.5 %). Each pixel's solid angle, seen on the layer 100 km high at its own
    // distance and incidence, sums to the collection area the start-up logs from the plate and
    // the sky's rotation.
    simulate("", 1.0);
    EXPECT_EQ(run("sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
    const std::string text = log("sim.log");
    const std::size_t at = text.find("Total collection area: ");
    ASSERT_NE(at, std::string::npos) << text;
    double field_deg2 = 0.0, area_km2 = 0.0;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "Total collection area: %lf deg^2 / %lf km^2",
                          &field_deg2, &area_km2),
              2)
        << text.substr(at, 80);

    const double degree = std::acos(-1.0) / 180.0;
    const double altitude = 60.0 * degree, layer_km = 100.0, earth_km = 6371.0;
    const int w = 384, h = 288;
    const double step = std::tan(15.0 * degree) / (h / 2.0); // tangent-plane units per pixel
    double omega_sum = 0.0, expected_km2 = 0.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double u = (x - (w - 1) / 2.0) * step, v = ((h - 1) / 2.0 - y) * step;
            const double q = 1.0 + u * u + v * v;
            const double omega = step * step / std::pow(q, 1.5);
            const double cos_z = (std::sin(altitude) + v * std::cos(altitude)) / std::sqrt(q);
            const double z = std::acos(cos_z);
            const double d = std::sqrt(earth_km * earth_km * cos_z * cos_z +
                                       2.0 * earth_km * layer_km + layer_km * layer_km) -
                             earth_km * cos_z;
            const double incidence = z - std::asin(d * std::sin(z) / (earth_km + layer_km));
            omega_sum += omega;
            expected_km2 += omega * d * d / std::cos(incidence);
        }
    }
    EXPECT_NEAR(field_deg2, omega_sum / (degree * degree), 0.01 * field_deg2)
        << text.substr(at, 80);
    EXPECT_NEAR(area_km2, expected_km2, 0.01 * expected_km2) << text.substr(at, 80);
}

// Distance in working pixels from (x, y) to the segment from (x0, y0) to (x1, y1).
double distance_to_segment(double x, double y, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    double k = ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy);
    k = std::clamp(k, 0.0, 1.0);
    return std::hypot(x - x0 - k * dx, y - y0 - k * dy);
}

// Two meteors at the same time, and a third that begins while the first waits for its images
// and the second is still followed: three meteors, numbered in the order they end, each with its
// data file (a line per frame, its own track points on its own path, each path once) and its sum
// image, saved one after the other in that order; none is skipped.
TEST_F(StelorRun, OverlappingMeteorsAndOneDuringASaveAreAllRecorded) {
    struct Path {
        double x0, y0, x1, y1;
    };
    const Path paths[3] = {{80, 60, 200, 140}, {300, 230, 220, 160}, {60, 220, 150, 250}};
    simulate("config.SavePostFrameCount = 10\nconfig.FileNameRule = 1\n"
             "meteor start=13.0 duration=0.8 mag=0.5 from=pixel:80,60 to=pixel:200,140\n"
             "meteor start=13.3 duration=0.7 mag=1.0 from=pixel:300,230 to=pixel:220,160\n"
             "meteor start=14.05 duration=0.6 mag=0.5 from=pixel:60,220 to=pixel:150,250\n",
             16.0);
    EXPECT_EQ(run("sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
    const std::string text = log("sim.log");
    EXPECT_EQ(text.find("Skip saving"), std::string::npos) << text;
    EXPECT_EQ(text.find("Meteor #4"), std::string::npos) << text;
    const fs::path night = dir_ / "sim.night/20200812";
    std::size_t saved_before = 0;
    bool path_recorded[3] = {false, false, false};
    for (int number : {1, 2, 3}) {
        const std::string n = std::to_string(number);
        const std::size_t logged = text.find(" Meteor #" + n + " at (");
        ASSERT_NE(logged, std::string::npos) << text;
        const std::size_t saved = text.find(" Saving sum image of meteor #" + n + " made of ");
        ASSERT_NE(saved, std::string::npos) << text;
        EXPECT_GT(saved, logged) << text;
        EXPECT_GT(saved, saved_before) << "meteor #" << n << " saved out of order\n" << text;
        saved_before = saved;
        char name[16];
        std::snprintf(name, sizeof name, "me%03i", number);
        EXPECT_EQ(fs::file_size(night / (std::string(name) + ".bmp")), 1078u + 384u * 288u);

        // The data file: as many frame lines as it says, the track points on the meteor's path.
        std::istringstream data(read_file(night / (std::string(name) + ".inf")));
        std::string line, word;
        int frame_count = -1, lines = 0, points = 0;
        double farthest_px = 0.0;
        const Path* path = nullptr;
        while (std::getline(data, line)) {
            std::istringstream words(line);
            words >> word;
            if (word == "FrameCount") words >> frame_count;
            if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
            ++lines;
            std::string seconds, bright;
            double x = 0, y = 0;
            words >> seconds >> bright >> x >> y;
            if (bright == "----") continue;
            ++points;
            const double px = x * 383.0, py = (1.0 - y) * 287.0;
            if (path == nullptr) {
                // The meteor this record belongs to: the path its first point lies on.
                for (const Path& p : paths)
                    if (distance_to_segment(px, py, p.x0, p.y0, p.x1, p.y1) < 5.0) path = &p;
                ASSERT_NE(path, nullptr) << name << ": " << line;
                EXPECT_FALSE(path_recorded[path - paths]) << name << ": a meteor recorded twice";
                path_recorded[path - paths] = true;
            }
            farthest_px = std::max(
                farthest_px, distance_to_segment(px, py, path->x0, path->y0, path->x1, path->y1));
        }
        EXPECT_EQ(lines, frame_count) << name;
        EXPECT_GE(points, 4) << name;
        EXPECT_LT(farthest_px, 3.0) << name;
    }
    EXPECT_EQ(count_of(text, " Meteor #"), 3) << text;
}

// A meteor in flight at midnight is recorded after the date has moved on; its data file keeps
// the date it began on, the next one has the new date.
TEST_F(StelorRun, AMeteorAcrossMidnightKeepsTheDateItBeganOn) {
    simulate("meteor start=19.7 duration=0.8 mag=0.5 from=pixel:200,30 to=pixel:210,200\n"
             "meteor start=24.0 duration=0.6 mag=0.5 from=pixel:90,70 to=pixel:200,150\n",
             27.0, "2020-12-31 23:59:40");
    EXPECT_EQ(run("sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
    const std::string text = log("sim.log");
    EXPECT_NE(text.find("23:59:59 Meteor #1 at ("), std::string::npos) << text;
    EXPECT_NE(text.find("00:00:04 Meteor #2 at ("), std::string::npos) << text;
    const fs::path night = dir_ / "sim.night/20201231";
    EXPECT_EQ(read_file(night / "me001.inf").substr(0, 50),
              "AppearanceDate 31.12.2020\nAppearanceTime 23:59:59\n");
    EXPECT_EQ(read_file(night / "me002.inf").substr(0, 50),
              "AppearanceDate 01.01.2021\nAppearanceTime 00:00:04\n");
}

// A fixed camera calibrated at 22:00: two and a half hours later, past midnight, the stars have
// drifted across the picture, and the meteor's sky positions in its data file still match the
// simulator's truth frame by frame to a fraction of a pixel (one pixel is 6.25').
TEST_F(StelorRun, SkyPositionsHoursAfterTheCalibrationFollowTheSky) {
    simulate("meteor start=13.0 duration=0.8 mag=0.5 from=pixel:80,60 to=pixel:200,140\n", 16.0,
             "2020-08-13 00:30:00");
    // The reference star file of the same camera at 22:00 the evening before.
    std::string scenario = read_file(dir_ / "night.scn");
    scenario.replace(scenario.find("2020-08-13 00:30:00"), 19, "2020-08-12 22:00:00");
    scenario.replace(scenario.find("duration = 16"), 13, "duration = 0.2");
    scenario.erase(scenario.find("meteor "));
    std::ofstream(dir_ / "calibration.scn") << scenario;
    const std::string render = "cd '" + dir_.string() +
                               "' && '" SKYSIM_PROGRAM
                               "' calibration.scn -o calibration --catalog '" STELOR_DATA_DIR
                               "/kalibron.tyc' >calibration.txt 2>&1";
    ASSERT_EQ(std::system(render.c_str()), 0) << read_file(dir_ / "calibration.txt");
    std::string config = read_file(dir_ / "sim.cfg");
    const std::size_t at = config.find("\nReferenceStars ");
    ASSERT_NE(at, std::string::npos);
    config.replace(at + 1, config.find('\n', at + 1) - at - 1,
                   "ReferenceStars = " + (dir_ / "calibration.ref").string());
    std::ofstream(dir_ / "sim.cfg") << config;

    ASSERT_EQ(run("sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
    EXPECT_NE(log("sim.log").find("Reference time          : 22:00:00"), std::string::npos);
    const std::vector<SkyOffset> offsets = meteor_offsets(dir_ / "sim.night/20200813/me001.inf");
    const int points = static_cast<int>(offsets.size());
    double worst_arcmin = 0;
    for (const SkyOffset& o : offsets)
        worst_arcmin = std::max(worst_arcmin, std::hypot(o.east_arcmin, o.north_arcmin));
    EXPECT_GE(points, 10);
    EXPECT_LT(worst_arcmin, 3.0);
}

// A fixed camera calibrated in the first hour of a December night keeps its accuracy all night:
// clips 1, 2, 4 and 8 hours later with the same camera and the same plate place the meteor where
// the simulator (which renders the sky of date) put it, as well as in the first hour. The mean
// offset of a meteor's points from the truth (the centroids' scatter of 0.56' averages out) is
// 0.42' in the first hour, the same 0.41'..0.43' all night; turning the sky about the J2000 pole
// gave 2.8', 5.0', 8.6' and 11.9' after 1, 2, 4 and 8 hours.
TEST_F(StelorRun, APlateOfTheFirstHourHoldsAllNight) {
    const std::string meteor =
        "meteor start=13.0 duration=0.8 mag=0.5 from=pixel:120,90 to=pixel:240,170\n";
    simulate(meteor, 0.2, "2026-12-18 21:00:00");
    std::rename((dir_ / "sim.ref").c_str(), (dir_ / "calibration.ref").c_str());
    struct Night {
        const char* start;
        double hours;
    };
    const Night nights[] = {{"2026-12-18 21:00:00", 0},
                            {"2026-12-18 22:00:00", 1},
                            {"2026-12-18 23:00:00", 2},
                            {"2026-12-19 01:00:00", 4},
                            {"2026-12-19 05:00:00", 8}};
    double first_east = 0, first_north = 0;
    for (const Night& n : nights) {
        fs::remove_all(dir_ / "sim.night");
        simulate(meteor, 16.0, n.start);
        std::string config = read_file(dir_ / "sim.cfg");
        const std::size_t at = config.find("\nReferenceStars ");
        ASSERT_NE(at, std::string::npos);
        config.replace(at + 1, config.find('\n', at + 1) - at - 1,
                       "ReferenceStars = " + (dir_ / "calibration.ref").string());
        std::ofstream(dir_ / "sim.cfg") << config;
        ASSERT_EQ(run("sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
        fs::path inf;
        for (const auto& e : fs::recursive_directory_iterator(dir_ / "sim.night"))
            if (e.path().filename() == "me001.inf") inf = e.path();
        ASSERT_FALSE(inf.empty()) << n.start << "\n" << log("sim.log");
        const std::vector<SkyOffset> offsets = meteor_offsets(inf);
        ASSERT_GE(offsets.size(), 10u) << n.start;
        double east = 0, north = 0, scatter = 0;
        for (const SkyOffset& o : offsets) east += o.east_arcmin, north += o.north_arcmin;
        east /= offsets.size();
        north /= offsets.size();
        for (const SkyOffset& o : offsets)
            scatter += std::pow(o.east_arcmin - east, 2) + std::pow(o.north_arcmin - north, 2);
        scatter = std::sqrt(scatter / offsets.size());
        std::printf("[ figures ] %.0f h after the plate: %zu points, mean offset %.3f' (east "
                    "%.3f', north %.3f'), scatter %.3f' rms\n",
                    n.hours, offsets.size(), std::hypot(east, north), east, north, scatter);
        if (n.hours == 0) first_east = east, first_north = north;
        EXPECT_LE(std::hypot(east, north), 0.6) << n.start;
        EXPECT_LE(std::hypot(east - first_east, north - first_north), 0.3) << n.start;
    }
}

TEST_F(StelorRun, TwoMeteorsAndAFlashLeaveTheirFiles) {
    simulate("config.SaveSingleFrames = yes\nconfig.SaveMeteorBand = yes\n"
             "config.FileNameRule = 1\n"
             "meteor start=13.0 duration=0.8 mag=0.5 from=pixel:80,60 to=pixel:200,140\n"
             "meteor start=16.0 duration=0.6 mag=1.0 from=pixel:300,230 to=pixel:220,150\n"
             "flash start=18.5 duration=0.08 level=60\n",
             20.0);
    EXPECT_EQ(run("sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
    std::string text = log("sim.log");
    const fs::path night = dir_ / "sim.night/20200812";
    for (int number : {1, 2}) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "me%03i", number);
        EXPECT_NE(text.find(" Meteor #" + std::to_string(number) + " at ("), std::string::npos)
            << text;
        EXPECT_EQ(fs::file_size(night / (std::string(prefix) + ".bmp")), 1078u + 384u * 288u);
        EXPECT_TRUE(fs::exists(night / (std::string(prefix) + ".bnd")));
        EXPECT_TRUE(fs::exists(night / (std::string(prefix) + ".inf")));
        // The single frames: as many as the log says were saved.
        std::size_t at = text.find(" single frames of meteor #" + std::to_string(number));
        ASSERT_NE(at, std::string::npos) << text;
        std::size_t begin = text.rfind("Saving ", at) + 7;
        int frames = std::stoi(text.substr(begin, at - begin));
        int found = 0;
        for (const auto& entry : fs::directory_iterator(night)) {
            std::string name = entry.path().filename().string();
            if (name.rfind(std::string(prefix) + "_", 0) == 0) ++found;
        }
        EXPECT_EQ(found, frames) << prefix;
    }
    EXPECT_NE(text.find(" Flash #1 at ("), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(night / "flash001.bmp"));
    // The message area (on the console) shows the positions without their leading zero.
    std::string console = read_file(dir_ / "console.txt");
    EXPECT_TRUE(std::regex_search(
        console, std::regex(R"( Met #1 \(\.\d\d,\.\d\d>\.\d\d,\.\d\d\) fr=\d+ s=)")))
        << console;
    // An independent reader sees 8-bit grey pictures of the working size.
    std::string identify = "identify -format '%w %h %[type] %z' '" +
                           (night / "me001.bmp").string() + "' > '" + (dir_ / "id.txt").string() +
                           "' 2>&1";
    ASSERT_EQ(std::system(identify.c_str()), 0);
    EXPECT_EQ(read_file(dir_ / "id.txt"), "384 288 Grayscale 8");
}

TEST_F(StelorRun, AHeadlightSweepAndLightningOverTheWholePictureAreFlashes) {
    // Both light the whole picture above the candidate threshold: a single region from the
    // candidates of the top rows (or none), yet each is reported as one flash, and the meteors
    // before and after them are found.
    simulate("meteor start=14.0 duration=0.8 mag=1.5 from=pixel:80,60 to=pixel:200,140\n"
             "headlight start=20 duration=1 level=60 direction=0 width=400\n"
             "flash start=30.0 duration=0.12 level=60\n"
             "meteor start=38.0 duration=0.6 mag=0.5 from=pixel:300,230 to=pixel:220,150\n",
             44.0);
    EXPECT_EQ(run("sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
    const std::string text = log("sim.log");
    EXPECT_EQ(count_of(text, " Flash #"), 2) << text;
    EXPECT_NE(text.find("22:00:20 Flash #1 at ("), std::string::npos) << text;
    EXPECT_NE(text.find("22:00:30 Flash #2 at ("), std::string::npos) << text;
    EXPECT_EQ(count_of(text, " Meteor #"), 2) << text;
    EXPECT_NE(text.find("22:00:14 Meteor #1 at ("), std::string::npos) << text;
    EXPECT_NE(text.find("22:00:38 Meteor #2 at ("), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(dir_ / "sim.night/20200812/flash002.bmp"));
}

TEST_F(StelorRun, EverythingOfASavedMeteorSurvivesAKill) {
    // A slowed-down run is killed with SIGKILL right after the meteor's images were saved: the
    // log, the data file, the images and the threshold history are complete on disk.
    simulate("config.DelayTime = 15\nconfig.SaveMeteorBand = yes\n"
             "meteor start=12.0 duration=0.8 mag=0.5 from=pixel:80,60 to=pixel:200,140\n",
             40.0);
    // The key starts the tape; the test holds standard input open until the kill.
    start("sim.cfg", "sim.log", " ");
    ASSERT_TRUE(wait_for_log("sim.log", "Restart recognition")) << why("sim.log");
    EXPECT_EQ(stop(SIGKILL), -1000);
    std::string text = log("sim.log");
    EXPECT_NE(text.find(" Meteor #1 at ("), std::string::npos) << text;
    EXPECT_NE(text.find("Saving meteor data of #1 ... ok!\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Saving sum image of meteor #1"), std::string::npos) << text;
    const fs::path night = dir_ / "sim.night/20200812";
    EXPECT_EQ(fs::file_size(night / "me001.bmp"), 1078u + 384u * 288u);
    std::string data = read_file(night / "me001.inf");
    std::size_t count_at = data.find("FrameCount ");
    ASSERT_NE(count_at, std::string::npos) << data;
    int count = std::stoi(data.substr(count_at + 11));
    EXPECT_EQ(count_of(data, "\n"), 5 + count) << data;
    std::string history = read_file(dir_ / "threshold.txt");
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.back(), '\n');
}

TEST_F(StelorRun, GrabbedAtTwiceTheWorkingSize) {
    make_video("video.y4m", 1.0, -1, -1, 768, 576);
    values_["@RESOLUTION@"] = "max";
    write_config();
    EXPECT_EQ(run("stelor.cfg stelor.log"), 0);
    EXPECT_NE(log().find(" End of video input!\n"), std::string::npos);
}

// The source's own size and rate are logged once at start, with the grab size it is scaled to.
TEST_F(StelorRun, TheVideoSourceIsNamedOnceWithItsSizeRateAndScaling) {
    struct Case {
        int width, height;
        const char* resolution;
        const char* line;
    };
    const Case cases[] = {
        {1280, 720, "max",
         "Video source 1280 \xC3\x97 720 at 25 fps, scaled to 768 \xC3\x97 576\n"},
        {384, 288, "full", "Video source 384 \xC3\x97 288 at 25 fps\n"},
    };
    for (const Case& c : cases) {
        make_video("video.y4m", 0.4, -1, -1, c.width, c.height);
        values_["@RESOLUTION@"] = c.resolution;
        write_config();
        ASSERT_EQ(run("stelor.cfg stelor.log"), 0) << read_file(dir_ / "console.txt");
        const std::string text = log();
        EXPECT_EQ(count_of(text, "Video source "), 1) << text;
        EXPECT_NE(text.find(std::string("Initializing framegrabber ... ok!\n") + c.line),
                  std::string::npos)
            << text;
        fs::remove(dir_ / "stelor.log");
    }
}

TEST_F(StelorRun, AFrozenPictureWarnsOnceAfterAMinuteAndRecovers) {
    // A picture that stands still for 1.6 s is a still sky, not a lost signal.
    make_video("video.y4m", 4.0, 30, 70);
    write_config();
    EXPECT_EQ(run("stelor.cfg stelor.log"), 0);
    std::string text = log();
    EXPECT_EQ(count_of(text, "No video signal"), 0) << text;
    EXPECT_NE(text.find(" End of video input!\n"), std::string::npos) << text;

    // Frames 30 to 1569 repeat frame 29 bit for bit (lossless H.264): frozen once the same
    // picture has come for a minute, at frame 1529 (21:01:01.16). That minute has taught the
    // noise map no noise at all (every pixel at the quantisation floor), against which the moving
    // pattern would lift the threshold a hundredfold for minutes; so when the frames move again
    // (frame 1570, 21:01:02.8) the noise map is learned again (288 frames) and recognition starts
    // with its settling, whose threshold comes from the new noise map (the line at 21:01:15).
    make_video("frozen.mkv", 75.6, 30, 1569, 384, 288, "-c:v libx264 -qp 0 -preset ultrafast");
    values_["@VIDEO@"] = "frozen.mkv";
    write_config();
    EXPECT_EQ(run("stelor.cfg frozen.log"), 0);
    text = log("frozen.log");
    EXPECT_EQ(count_of(text, "No video signal"), 1) << text;
    EXPECT_NE(text.find("21:01:01 WARNING: No video signal present!\n"), std::string::npos) << text;
    EXPECT_NE(text.find("21:01:02 Initialize flatfield\n21:01:14 Start recognition\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("21:01:15 End of video input!\n"), std::string::npos) << text;
    const std::string history = read_file(dir_ / "threshold.txt");
    EXPECT_NE(history.find("\n21:00:58 1.80\n21:01:02 2.50\n21:01:15 "), std::string::npos)
        << history;
}

TEST_F(StelorRun, ACleanCameraScaledToTheGrabSizeKeepsItsSignalAndItsMeteor) {
    // A flat sky with about 1 grey level of noise at 854 x 480, H.264 at a high quality, squeezed
    // to 384 x 288 (which averages the noise down to about half a grey level): hardly a pixel
    // differs by more than 2 from one frame to the next. A meteor 90 grey levels above the sky
    // crosses it at 13 s, after the noise map has been learned.
    const std::string cmd =
        "cd '" + dir_.string() +
        "' && ffmpeg -v error -y -f lavfi -i \"color=c=0x1e1e1e:s=854x480:r=25:d=15,format=gray,"
        "noise=alls=2.3:allf=t[sky];color=c=0x888888:s=6x6:r=25,format=gray[m];[sky][m]overlay="
        "x='200+300*(t-13)':y='100+180*(t-13)':enable='between(t,13,13.8)':shortest=1,"
        "format=gray\" -c:v libx264 -preset ultrafast -crf 12 -pix_fmt yuv420p clean.mp4";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    values_["@VIDEO@"] = "clean.mp4";
    write_config();
    EXPECT_EQ(run("stelor.cfg stelor.log", "printf ' '"), 0) << read_file(dir_ / "console.txt");
    std::string text = log();
    EXPECT_EQ(count_of(text, "No video signal"), 0) << text;
    EXPECT_NE(text.find("21:00:11 Start recognition\n"), std::string::npos) << text;
    EXPECT_NE(text.find("21:00:13 Meteor #1 at ("), std::string::npos) << text;
    EXPECT_EQ(text.find("Meteor #2"), std::string::npos) << text;
}

TEST_F(StelorRun, ALivePipeThatFallsSilentWarnsOnceAndRecovers) {
    // A camera feeding a named pipe: 40 frames, three seconds of nothing, then frames again
    // without end (the same two seconds over and over) until the run is stopped.
    make_video("camera.y4m", 2.0);
    const std::string y4m = read_file(dir_ / "camera.y4m");
    const std::size_t header_end = y4m.find('\n');
    ASSERT_NE(header_end, std::string::npos);
    std::ofstream(dir_ / "frames.y4m", std::ios::binary) << y4m.substr(header_end + 1);
    const std::size_t frame_bytes = 6 + 384 * 288;
    ASSERT_EQ(y4m.size() - header_end - 1, 50 * frame_bytes);
    ASSERT_EQ(mkfifo((dir_ / "camera").c_str(), 0600), 0);
    // At the end a camera still waiting for its reader is let go: it opens, then its writes fail.
    struct CameraRelease {
        fs::path fifo;
        ~CameraRelease() {
            const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        }
    } release{dir_ / "camera"};
    values_["@VIDEO@"] = "camera";
    write_config();
    const std::string first_frames = std::to_string(header_end + 1 + 40 * frame_bytes);
    const std::string camera = "cd '" + dir_.string() + "' && (head -c " + first_frames +
                               " camera.y4m; sleep 3; while cat frames.y4m; do :; done) >camera";
    ASSERT_EQ(std::system(("(" + camera + ") >/dev/null 2>&1 &").c_str()), 0);
    // The key writer starts the tape and ends as soon as stelor has closed its input.
    const std::string keys = "(printf ' '; while printf '\\0' 2>/dev/null; do sleep 0.2; done)";
    const std::string cmd = "cd '" + dir_.string() + "' && (" + keys +
                            " | '" STELOR_PROGRAM
                            "' stelor.cfg stelor.log >console.txt 2>&1 & echo $! > pid; wait)";
    ASSERT_EQ(std::system(("(" + cmd + ") >/dev/null 2>&1 &").c_str()), 0);
    // Waits (at most a minute) until the run has recognised 288 frames after the silence.
    auto recovered = [&] {
        const std::string text = log();
        const std::size_t warning = text.find("WARNING: No video signal present!");
        return warning != std::string::npos &&
               text.find(" Start recognition\n", warning) != std::string::npos;
    };
    for (int i = 0; i < 1200 && !recovered(); ++i) usleep(50000);
    for (int i = 0; i < 100 && read_file(dir_ / "pid").empty(); ++i) usleep(50000);
    const pid_t pid = static_cast<pid_t>(std::stol("0" + read_file(dir_ / "pid")));
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    for (int i = 0; i < 200 && log().find("Freeing resources") == std::string::npos; ++i)
        usleep(50000);
    const std::string text = log();
    ASSERT_TRUE(recovered()) << text;
    EXPECT_EQ(count_of(text, "No video signal"), 1) << text;
    EXPECT_LT(text.find("Initialize flatfield"), text.find("No video signal")) << text;
    // The return is said once, after the warning and before recognition starts again.
    EXPECT_EQ(count_of(text, " Video signal back\n"), 1) << text;
    EXPECT_LT(text.find("No video signal"), text.find(" Video signal back\n")) << text;
    EXPECT_LT(text.find(" Video signal back\n"),
              text.find(" Start recognition\n", text.find("No video signal")))
        << text;
    EXPECT_NE(text.find(" End of recognition request!\n"), std::string::npos) << text;
}

TEST_F(StelorRun, EscapeThenYesEndsWithZeroEvenWithShutdownBehaviour) {
    make_video("video.y4m", 12.0);
    values_["@QUIT@"] = "2";
    values_["@DELAY@"] = "20";
    write_config();
    // The first key starts the tape (TimeBase 3); ESC opens the question, y confirms: the run
    // takes them in order, one a frame.
    int code = run("stelor.cfg stelor.log", "printf ' \\033y'", "STELOR=COM");
    EXPECT_EQ(code, 0) << night_wait::tail(dir_ / "console.txt");
    std::string text = log();
    EXPECT_NE(text.find(" End of recognition request!\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("End of video input"), std::string::npos);
}

TEST_F(StelorRun, CtrlUSuspendsAndCtrlRResumes) {
    make_video("video.y4m", 6.0);
    values_["@DELAY@"] = "10";
    write_config();
    // The tape's start, Ctrl+U and Ctrl+R, taken in order one a frame.
    EXPECT_EQ(run("stelor.cfg stelor.log", "printf ' \\025\\022'"), 0)
        << night_wait::tail(dir_ / "console.txt");
    std::string text = log();
    std::size_t suspend = text.find(" Suspend recognition\n");
    // The noise map is still being learned: the end of the suspension restarts the learning.
    std::size_t resume = text.find(" Restart initialization\n");
    ASSERT_NE(suspend, std::string::npos) << text;
    ASSERT_NE(resume, std::string::npos) << text;
    EXPECT_LT(suspend, resume);
}

TEST_F(StelorRun, TerminationSignalEndsTheRunInOrder) {
    make_video("video.y4m", 20.0);
    values_["@DELAY@"] = "20";
    write_config();
    // The test starts the tape and holds standard input open; the signal comes once the night
    // is running.
    start("stelor.cfg", "stelor.log", " ");
    ASSERT_TRUE(wait_for_log("stelor.log", "Initialize flatfield")) << why("stelor.log");
    EXPECT_EQ(stop(SIGTERM), 0) << why("stelor.log");
    std::string text = log();
    EXPECT_NE(text.find(" End of recognition request!\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Freeing resources and finishing ... ok!\n"), std::string::npos);
}

TEST_F(StelorRun, FrameRatePingsArriveOnTheSerialPort) {
    make_video("video.y4m", 3.0);
    values_["@DELAY@"] = "5";
    values_["@PING@"] = "yes";
    // A pseudo-terminal pair: stelor writes to one end, the test reads the other.
    std::string socat = "cd '" + dir_.string() +
                        "' && (socat -d -d pty,raw,echo=0,link=ping-a pty,raw,echo=0,link=ping-b "
                        "2>socat.log & echo $! > socat.pid)";
    ASSERT_EQ(std::system(socat.c_str()), 0);
    ASSERT_TRUE(night_wait::wait_until([&] {
        return fs::exists(dir_ / "ping-a") && fs::exists(dir_ / "ping-b");
    })) << read_file(dir_ / "socat.log");
    std::string reader =
        "cd '" + dir_.string() + "' && (timeout 300 cat ping-b > pings.txt & echo $! > cat.pid)";
    ASSERT_EQ(std::system(reader.c_str()), 0);
    values_["@PINGDEVICE@"] = (dir_ / "ping-a").string();
    write_config();
    EXPECT_EQ(run("stelor.cfg stelor.log"), 0) << night_wait::tail(dir_ / "console.txt");
    // The reader has the pings once they are in its file.
    night_wait::wait_for_text(dir_ / "pings.txt", "A fps=");
    // Both helpers end before the folder is removed: socat takes its links away as it ends.
    for (const char* pid_file : {"cat.pid", "socat.pid"}) {
        const std::string text = read_file(dir_ / pid_file);
        if (text.empty()) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(text));
        kill(pid, SIGTERM);
        night_wait::wait_until([&] { return kill(pid, 0) != 0; });
    }
    std::string pings = read_file(dir_ / "pings.txt");
    EXPECT_NE(pings.find("A fps="), std::string::npos) << pings << log();
    EXPECT_NE(log().find("Initializing serial port ... ok!\n"), std::string::npos);
    EXPECT_EQ(log().find("A fps="), std::string::npos); // pings never go to the log
}

} // namespace

// The PosDat tables of two runs of the same simulated night, read back by an independent reader
// (python3-dbfread): every field of every record matches the meteors the log shows.
TEST_F(StelorRun, PosDatTablesHoldTheLoggedMeteors) {
    simulate("config.CreatePosDatEntry = yes\n"
             "meteor start=13.0 duration=0.8 mag=0.5 from=pixel:80,60 to=pixel:200,140\n"
             "meteor start=16.0 duration=0.6 mag=1.0 from=pixel:300,230 to=pixel:220,150\n",
             18.0);
    ASSERT_EQ(run("sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
    ASSERT_EQ(run("sim.cfg second.log"), 0) << read_file(dir_ / "console.txt");
    const std::string text = log("sim.log");
    EXPECT_NE(text.find("Initializing PosDat files '0812data.dbf' and '0812head.dbf'... ok!\n"),
              std::string::npos)
        << text;
    const std::string dump = "cd '" + dir_.string() + "/sim.night/20200812' && /usr/bin/python3 '" +
                             STELOR_SOURCE_DIR "/tests/stelor/run/e2e/dump_dbf.py' " +
                             "0812head.dbf 0812data.dbf > '" + (dir_ / "dbf.txt").string() +
                             "' 2>&1";
    ASSERT_EQ(std::system(dump.c_str()), 0) << read_file(dir_ / "dbf.txt");
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(read_file(dir_ / "dbf.txt"));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::stringstream in(line);
        for (std::string c; std::getline(in, c, '\t');) cells.push_back(c);
        rows.push_back(cells);
    }
    ASSERT_EQ(rows.size(), 8u) << read_file(dir_ / "dbf.txt");
    EXPECT_EQ(rows[0][0], "table 0812head.dbf 3 2 385 51 ID:C3.0 YEAR:N4.0 MONTH:N2.0 DAY:C5.0 "
                          "OBSCODE:C5.0 SITECODE:N5.0 METHOD:C11.0 MAP:C5.0 LM:N4.1 RACEN:N3.0 "
                          "DECCEN:N3.0");
    // The plate's centre as the log shows it, in whole degrees.
    double centre_ra_h = 0, centre_dec = 0;
    const std::size_t ra_at = text.find("Center of plate RA      : ");
    const std::size_t dec_at = text.find("Center of plate DE      : ");
    ASSERT_NE(ra_at, std::string::npos);
    ASSERT_NE(dec_at, std::string::npos);
    centre_ra_h = std::stod(text.substr(ra_at + 26));
    centre_dec = std::stod(text.substr(dec_at + 26));
    const std::string racen = std::to_string(static_cast<int>(std::floor(centre_ra_h * 15 + 0.5)));
    const std::string deccen = std::to_string(static_cast<int>(std::floor(centre_dec + 0.5)));
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(rows[1 + run],
                  (std::vector<std::string>{run == 0 ? "AAA" : "AAB", "2020", "8", "12/12", "    0",
                                            "1", "VIDEO", "PPM", "0.0", racen, deccen}));
    }
    EXPECT_EQ(rows[3][0], "table 0812data.dbf 3 4 481 51 REF_NO:N4.0 HOUR:N2.0 MIN:N2.0 SEC:N2.0 "
                          "MAG:N4.1 VEL:C2.0 TYPE:C2.0 RABEG:N6.2 DECBEG:N6.2 RAEND:N6.2 "
                          "DECEND:N6.2 ACC:N1.0 ID:C3.0 REM:C4.0");

    // The meteors of the log: the meteor line and the shower line after it.
    const std::regex meteor_line(
        R"((\d\d):(\d\d):(\d\d) Meteor #(\d+) at \S+ frames=(\d+) .* vel=([0-9.]+)\xC2\xB0/s .*\n)"
        R"( +shower=(\w+) bright=(-?[0-9.]+)mag .*\((-?[0-9.]+)h,(-?[0-9.]+)\xC2\xB0\) -> )"
        R"(\((-?[0-9.]+)h,(-?[0-9.]+)\xC2\xB0\))");
    std::vector<std::smatch> meteors;
    for (std::sregex_iterator m(text.begin(), text.end(), meteor_line), end; m != end; ++m)
        meteors.push_back(*m);
    ASSERT_EQ(meteors.size(), 2u) << text;
    for (int run = 0; run < 2; ++run) {
        for (int i = 0; i < 2; ++i) {
            const std::vector<std::string>& r = rows[4 + 2 * run + i];
            const std::smatch& m = meteors[i];
            SCOPED_TRACE(m.str());
            ASSERT_EQ(r.size(), 14u);
            EXPECT_EQ(r[0], m[4].str()); // REF_NO: each run numbers its meteors from 1
            EXPECT_EQ(r[1], std::to_string(std::stoi(m[1])));
            EXPECT_EQ(r[2], std::to_string(std::stoi(m[2])));
            EXPECT_EQ(r[3], std::to_string(std::stoi(m[3])));
            EXPECT_DOUBLE_EQ(std::stod(r[4]), std::stod(m[8]));  // MAG
            EXPECT_NEAR(std::stod(r[5]), std::stod(m[6]), 0.55); // VEL, whole degrees per second
            EXPECT_EQ(r[6], "");                                 // TYPE
            EXPECT_NEAR(std::stod(r[7]), std::stod(m[9]) * 15, 0.02);
            EXPECT_DOUBLE_EQ(std::stod(r[8]), std::stod(m[10]));
            EXPECT_NEAR(std::stod(r[9]), std::stod(m[11]) * 15, 0.02);
            EXPECT_DOUBLE_EQ(std::stod(r[10]), std::stod(m[12]));
            const int points = std::stoi(m[5]);
            EXPECT_EQ(r[11], std::to_string(std::max(1, 3 - (points - 1) / 2))); // ACC
            EXPECT_EQ(r[12], run == 0 ? "AAA" : "AAB");
            EXPECT_EQ(r[13], m[7].str()); // REM: the shower code (its blank is trimmed)
        }
    }
}

// A night across two minute boundaries with the real-time flux upload: at 22:02, after the
// minute's flux rows, the archive is made, at 22:03 it is sent to a flux server on 127.0.0.1,
// which receives the night's VMO file and flux files in a zip that the archiver accepts.
TEST_F(StelorRun, TheFluxUploadSendsTheNightsFilesToTheServer) {
    fs::create_directories(dir_ / "store");
    const std::string port_file = (dir_ / "port").string();
    const std::string store = (dir_ / "store").string();
    const std::string script = STELOR_SOURCE_DIR "/tests/stelor/flux/upload_server.py";
    const char* server_argv[] = {"/usr/bin/python3", script.c_str(), port_file.c_str(),
                                 store.c_str(),      "ok",           nullptr};
    pid_t server = 0;
    ASSERT_EQ(posix_spawn(&server, server_argv[0], nullptr, nullptr,
                          const_cast<char* const*>(server_argv), environ),
              0);
    ASSERT_TRUE(night_wait::wait_until([&] { return fs::exists(port_file); }));
    const std::string port = read_file(port_file);
    std::ofstream(dir_ / "Zelvor.VMO")
        << "FluxServer 127.0.0.1:" << port
        << "\nFluxForm flux/upload\nCameraName01 cam1\nObserverFirstName01 Anna\n"
           "ObserverLastName01 Berg\nObserverCode01 anber\nObservingSiteName01 Hill\n"
           "ObservingSiteCountry01 Germany\nCameraType01 Watec\nIntensifierType01 Gen II\n"
           "LensType01 Fujinon\nLensFocalLength01 12 mm\nLensFStop01 0.8\n";
    // The minute step runs once the first 288 frames are in: 22:02:00 is 12 s into the night.
    simulate("config.RealTimeFluxUpload = yes\nconfig.CameraName = cam1\n", 73.0,
             "2020-08-12 22:01:48");
    const fs::path night = dir_ / "sim.night/20200812";
    const int code = run("sim.cfg sim.log");
    const fs::path received = dir_ / "store/20200812_CAM1.zip";
    night_wait::wait_until([&] { return fs::exists(dir_ / "store/request.txt"); });
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    ASSERT_EQ(code, 0) << read_file(dir_ / "console.txt");
    const std::string text = log("sim.log");
    EXPECT_NE(text.find("Initializing real time flux upload ... ok!\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("WARNING: Flux"), std::string::npos) << text;
    ASSERT_TRUE(fs::exists(received)) << text;
    EXPECT_EQ(read_file(dir_ / "store/request.txt"), "POST /flux/upload 1\n");
    EXPECT_EQ(read_file(night / "20200812.VMO").substr(0, 22), "Format Stelor FLX 1.0\n");

    const std::string unpack = "cd '" + dir_.string() + "' && (7z t '" + received.string() +
                               "' || 7zz t '" + received.string() + "') >/dev/null 2>&1 && (7z x " +
                               "-ounpacked '" + received.string() + "' || 7zz x -ounpacked '" +
                               received.string() + "') >/dev/null 2>&1";
    ASSERT_EQ(std::system(unpack.c_str()), 0);
    int files = 0;
    // The flux files as they were at 22:02: their rows up to 22:01; the night has written on.
    for (const auto& entry : fs::directory_iterator(dir_ / "unpacked")) {
        const std::string archived = read_file(entry.path());
        const std::string now = read_file(night / entry.path().filename());
        if (entry.path().extension() == ".flx") {
            EXPECT_NE(archived.find("\n22:01 "), std::string::npos) << entry.path();
            EXPECT_EQ(archived.find("\n22:02 "), std::string::npos) << entry.path();
            EXPECT_EQ(now.substr(0, archived.size()), archived) << entry.path();
        } else {
            EXPECT_EQ(archived, now) << entry.path();
        }
        ++files;
    }
    int expected = 1; // the VMO file and every flux file of the night
    for (const auto& entry : fs::directory_iterator(night))
        if (entry.path().extension() == ".flx") ++expected;
    EXPECT_GE(expected, 2);
    EXPECT_EQ(files, expected);
}

// Without zelvor.vmo the upload is switched off with the warning, and the night runs to its end.
TEST_F(StelorRun, AFluxUploadThatCannotStartLeavesTheNightRunning) {
    simulate("config.RealTimeFluxUpload = yes\nconfig.CameraName = cam1\n", 2.0);
    ASSERT_EQ(run("sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
    const std::string text = log("sim.log");
    EXPECT_NE(text.find("Initializing real time flux upload ... \n"
                        "WARNING: Can't open configuration file 'Zelvor.VMO'!\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" End of video input!\n"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dir_ / "sim.night/20200812/20200812.VMO"));
}

// The log and the console write the degree sign in UTF-8 unless LogEncoding says CP437; the flux
// files keep the byte 0xF8 either way.
TEST_F(StelorRun, TheLogIsUtf8UnlessTheKeyAsksForCodePage437) {
    simulate("config.CameraName = cam1\n", 2.0);
    const fs::path night = dir_ / "sim.night/20200812";
    struct Case {
        const char* key_line;
        const char* log_name;
        const char* degree;
        const char* other;
    };
    const Case cases[] = {
        {"", "utf8.log", "\xC2\xB0", "\xF8"},
        {"LogEncoding = CP437\n", "cp437.log", "\xF8", "\xC2\xB0"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir_ / "sim.cfg", std::ios::app) << c.key_line;
        ASSERT_EQ(run(std::string("sim.cfg ") + c.log_name + " lpt"), 0)
            << read_file(dir_ / "console.txt");
        const std::string text = log(c.log_name);
        const std::string console = read_file(dir_ / "console.txt");
        for (const std::string& shown : {text, console}) {
            EXPECT_NE(
                shown.find(std::string("MinimumMeteorVelocity....: 2.0 ") + c.degree + "/s\n"),
                std::string::npos)
                << c.log_name << "\n"
                << shown;
            EXPECT_EQ(shown.find(c.other), std::string::npos) << c.log_name << "\n" << shown;
        }
        int flux_files = 0;
        for (const auto& entry : fs::directory_iterator(night)) {
            if (entry.path().extension() != ".flx") continue;
            const std::string flux = read_file(entry.path());
            EXPECT_NE(flux.find("[\xF8/s]"), std::string::npos) << entry.path();
            EXPECT_EQ(flux.find("\xC2\xB0"), std::string::npos) << entry.path();
            ++flux_files;
        }
        EXPECT_GE(flux_files, 1) << text;
    }
}

// A night of 73 s with a status line every minute: one line, in the log and on the console, with
// the frames of that minute and plausible values.
TEST_F(StelorRun, TheStatusLineIsLoggedEveryIntervalWithPlausibleValues) {
    simulate("config.StatusInterval = 1\n", 73.0);
    ASSERT_EQ(run("sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
    const std::string text = log("sim.log");
    EXPECT_NE(text.find("StatusInterval...........: 1 min\n"), std::string::npos) << text;
    const std::regex status(R"((\d\d):(\d\d):(\d\d) Status frames=(\d+) fps=([\d.]+) )"
                            R"(repeated=(\d+) noise=([\d.]+) T=([\d.]+) lm=(\S+) )"
                            R"(meteors=(\d+) disk=(\d+)MB\n)");
    std::vector<std::smatch> lines;
    for (std::sregex_iterator m(text.begin(), text.end(), status), end; m != end; ++m)
        lines.push_back(*m);
    ASSERT_EQ(lines.size(), 1u) << text;
    const std::smatch& m = lines[0];
    EXPECT_EQ(m[1].str() + ":" + m[2].str(), "22:01") << m[0];
    const long frames = std::stol(m[4]);
    EXPECT_GE(frames, 60 * 25 - 2) << m[0];
    EXPECT_LE(frames, 61 * 25 + 2) << m[0];
    EXPECT_GT(std::stod(m[5]), 0.0) << m[0];
    EXPECT_EQ(m[6].str(), "0") << m[0];
    EXPECT_GT(std::stod(m[7]), 0.0) << m[0];
    EXPECT_GE(std::stod(m[8]), 0.1) << m[0];
    EXPECT_LE(std::stod(m[8]), 10.0) << m[0];
    if (m[9].str() != "-") {
        const double lm = std::stod(m[9]);
        EXPECT_GT(lm, 2.0) << m[0];
        EXPECT_LT(lm, 9.0) << m[0];
    }
    EXPECT_EQ(m[10].str(), "0") << m[0];
    EXPECT_GT(std::stoll(m[11]), 0) << m[0];
    EXPECT_NE(read_file(dir_ / "console.txt").find(m[0].str()), std::string::npos)
        << read_file(dir_ / "console.txt");
}
