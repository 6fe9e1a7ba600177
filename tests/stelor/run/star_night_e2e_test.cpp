// The real stelor program on simulated nights with catalog stars: the limiting magnitude history
// minute by minute, the night's new reference star file read back as a calibration, and an
// estimate that follows the sky.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/astro/precess_equatorial.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "stelor/output/temp_dir.h"
#include "support/night_wait.h"

extern char** environ;

namespace {

using testing_support::read_file;

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One minute line of the history file.
struct MinuteLine {
    std::string time;
    double teff_min = 0;
    int noise_level = 0, detected = 0, listed = 0, matched = 0;
    double faintest = 0, lm = 0, eca = 0;
};

std::vector<MinuteLine> minute_lines(const std::string& text) {
    static const std::regex format(
        R"(^(\d\d:\d\d) (\d\.\d{3}) ([ \d]\d) ([ \d]{2}\d) (\d+\.\d) ([ \d]{2}\d) ([ \d]{2}\d) )"
        R"((\d+\.\d\d) ( *\d+\.\d)$)");
    std::vector<MinuteLine> out;
    for (const std::string& line : lines_of(text)) {
        std::smatch m;
        if (!std::regex_match(line, m, format)) continue;
        MinuteLine l;
        l.time = m[1];
        l.teff_min = std::stod(m[2]);
        l.noise_level = std::stoi(m[3]);
        l.detected = std::stoi(m[4]);
        l.faintest = std::stod(m[5]);
        l.listed = std::stoi(m[6]);
        l.matched = std::stoi(m[7]);
        l.lm = std::stod(m[8]);
        l.eca = std::stod(m[9]);
        out.push_back(l);
    }
    return out;
}

class StarNight : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("stelor-stars-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!HasFailure()) fs::remove_all(dir_, ignored);
    }

    // Renders a fixed camera looking east at 60 degrees altitude over the Perseid night, from
    // 22:00:45 for `seconds`, into <name>.* with the data files beside it.
    void simulate(const std::string& name, double limiting_mag, double seconds,
                  const std::string& events = "", double read_noise = 2.5) {
        std::ofstream(dir_ / (name + ".scn"))
            << "standard = PAL\ngrab_scale = 1\nduration = " << seconds
            << "\nstart = 2020-08-12 22:00:45\nsite = 48.1 11.6 520\nsite_code = 1\n"
               "centre_altaz = 60 90\nfov = 30\nrotation = 0\ndistortion = 0.01\n"
               "tracking = fixed\nbackground = 30\nread_noise = "
            << read_noise << "\nshot_gain = 0.4\nlimiting_magnitude = " << limiting_mag
            << "\npsf_sigma = 0.8\nseed = 5\nconfig.WaitForDusk = no\n"
            << events;
        std::string cmd =
            "cd '" + dir_.string() + "' && '" SKYSIM_PROGRAM "' " + name + ".scn -o " + name +
            " --catalog '" STELOR_DATA_DIR "/kalibron.tyc' >skysim.txt 2>&1 && cp '" STELOR_DATA_DIR
            "/planets.ndx' '" STELOR_DATA_DIR "/planets.dat' '" STELOR_DATA_DIR
            "/stelor.shw' '" STELOR_DATA_DIR "/kalibron.tyc' .";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(dir_ / "skysim.txt");
    }

    // Runs stelor on <config> with the log <log>; its exit code.
    int run(const std::string& config, const std::string& log) {
        std::string cmd = "cd '" + dir_.string() + "' && '" STELOR_PROGRAM "' " + config + " " +
                          log + " </dev/null >console.txt 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -1000;
    }

    fs::path dir_;
};

// The right ascension (hours) and declination (degrees) of altitude 60, azimuth 90 (east) at
// 48.1 N, 11.6 E on 2020-08-12 22:00:45 UT: the simulated camera's axis. GMST by Meeus,
// Astronomical Algorithms, eq. 12.4.
void camera_axis(double& ra_hours, double& dec_deg) {
    const double d2r = M_PI / 180.0;
    const double jd = 2459073.5 + (22.0 + 45.0 / 3600.0) / 24.0;
    const double t = (jd - 2451545.0) / 36525.0;
    const double gmst = 280.46061837 + 360.98564736629 * (jd - 2451545.0) + 0.000387933 * t * t -
                        t * t * t / 38710000.0;
    const double lst = std::fmod(gmst + 11.6, 360.0);
    const double lat = 48.1 * d2r, alt = 60.0 * d2r, az = 90.0 * d2r;
    const double dec =
        std::asin(std::sin(lat) * std::sin(alt) + std::cos(lat) * std::cos(alt) * std::cos(az));
    const double hour_angle =
        std::atan2(-std::sin(az) * std::cos(alt),
                   std::cos(lat) * std::sin(alt) - std::sin(lat) * std::cos(alt) * std::cos(az));
    // The simulator renders the sky of date; the plate is J2000.0.
    double ra_j2000 = 0, dec_j2000 = 0;
    astro::precess_equatorial(std::fmod(lst - hour_angle / d2r + 720.0, 360.0) * d2r, dec, t, 0.0,
                              ra_j2000, dec_j2000);
    ra_hours = ra_j2000 / d2r / 15.0;
    dec_deg = dec_j2000 / d2r;
}

double separation_deg(double ra1_h, double dec1, double ra2_h, double dec2) {
    const double d2r = M_PI / 180.0;
    const double c =
        std::sin(dec1 * d2r) * std::sin(dec2 * d2r) +
        std::cos(dec1 * d2r) * std::cos(dec2 * d2r) * std::cos((ra1_h - ra2_h) * 15 * d2r);
    return std::acos(std::min(1.0, c)) / d2r;
}

TEST_F(StarNight, MinuteLinesAndANewReferenceFileThatCalibratesTheCamera) {
    // 80 s from 22:00:45 with a meteor in the middle of the minute 22:01: the noise map is learned
    // until 22:00:56, the minute steps come at 22:01:00 and 22:02:00, and the running minute is
    // written at the end.
    simulate("sim", 6.5, 80.0,
             "meteor start=35.0 duration=0.8 mag=0.5 from=pixel:80,60 to=pixel:200,140\n");
    ASSERT_EQ(run("sim.cfg", "sim.log"), 0) << read_file(dir_ / "console.txt");
    const fs::path night = dir_ / "sim.night/20200812";
    const std::string log = read_file(dir_ / "sim.log");
    EXPECT_NE(log.find("Creating limiting magnitude history file '20200812.mag' ... ok!\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" Meteor #1 at ("), std::string::npos) << log;

    const std::string history = read_file(night / "20200812.mag");
    EXPECT_EQ(history.rfind("Date: 12.08.2020\nTime  Teff  NL #DS RLM #RS #IS LM     ECA\n", 0), 0u)
        << history;
    const std::vector<MinuteLine> minutes = minute_lines(history);
    ASSERT_EQ(minutes.size(), 3u) << history;
    EXPECT_EQ(lines_of(history).size(), 5u) << history; // nothing but the header and the minutes
    EXPECT_EQ(minutes[0].time, "22:00");
    EXPECT_EQ(minutes[1].time, "22:01");
    EXPECT_EQ(minutes[2].time, "22:02");
    EXPECT_NEAR(minutes[0].teff_min, 0.05, 0.02); // recognition from 22:00:56
    EXPECT_EQ(minutes[1].teff_min, 1.0);
    EXPECT_NEAR(minutes[2].teff_min, 0.083, 0.02);
    for (const MinuteLine& m : minutes) {
        EXPECT_GE(m.noise_level, 5);
        EXPECT_LE(m.noise_level, 30);
        EXPECT_GE(m.matched, 20) << m.time;
        EXPECT_LE(m.matched, m.detected);
        EXPECT_GE(m.lm, 4.5) << m.time;
        EXPECT_LE(m.lm, m.faintest);
    }

    // The flux rows of every minute carry its limiting magnitude, and the night's effective
    // collection area is the sum of the minutes'.
    const std::string sporadics = read_file(night / "0812_SPO.flx");
    double eca_sum = 0;
    for (const MinuteLine& m : minutes) {
        char lm[16];
        std::snprintf(lm, sizeof lm, " %.2f ", m.lm);
        const std::size_t row = sporadics.find("\n" + m.time + " ");
        ASSERT_NE(row, std::string::npos) << m.time << sporadics;
        EXPECT_NE(sporadics.substr(row, sporadics.find('\n', row + 1) - row).find(lm),
                  std::string::npos)
            << m.time << " " << lm << sporadics;
        EXPECT_GT(m.eca, 0.0) << m.time;
        eca_sum += m.eca;
    }
    double night_eca = 0;
    const std::size_t total = log.find("effective collection area: ");
    ASSERT_NE(total, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + total, "effective collection area: %lf", &night_eca), 1);
    EXPECT_NEAR(night_eca, eca_sum, 0.2);

    // The new reference star file: a header, then star lines numbered on from minute to minute.
    const std::string made = read_file(night / "20200812.ref");
    EXPECT_NE(made.find("OperationMode unguided\nReferenceDate 2020 8 12\n"
                        "ReferenceTime 22 0 45\n"),
              std::string::npos)
        << made.substr(0, 400);
    EXPECT_NE(made.find("NumOfRefStars -1\nRefStar1 "), std::string::npos);
    int stars = 0;
    for (const std::string& line : lines_of(made)) {
        int index = 0;
        double mag, bv, ra, dec, x, y;
        int sum = 0;
        if (std::sscanf(line.c_str(), "RefStar%d %lf %lf %d %lf %lf %lf %lf", &index, &mag, &bv,
                        &sum, &ra, &dec, &x, &y) != 8)
            continue;
        EXPECT_EQ(index, ++stars);
        EXPECT_GT(x, 1.0) << line; // the detected star's real position
        EXPECT_LT(x, 383.0) << line;
        EXPECT_GT(y, 1.0) << line;
        EXPECT_LT(y, 287.0) << line;
        EXPECT_GT(sum, 0) << line;
    }
    // Two passes; the running minute at the end repeats the last pass's figures.
    EXPECT_EQ(stars, minutes[0].matched + minutes[1].matched);

    // Read back as the night's calibration: every star fits the plate to within a pixel (6.25'),
    // so none was matched to a chance blob, and the plate's centre is the camera's axis.
    std::string config = read_file(dir_ / "sim.cfg");
    const std::size_t at = config.find("\nReferenceStars ");
    ASSERT_NE(at, std::string::npos);
    config.replace(at + 1, config.find('\n', at + 1) - at - 1,
                   "ReferenceStars = " + (night / "20200812.ref").string());
    std::ofstream(dir_ / "back.cfg") << config;
    ASSERT_EQ(run("back.cfg", "back.log"), 0) << read_file(dir_ / "console.txt");
    const std::string back = read_file(dir_ / "back.log");
    ASSERT_NE(back.find("Computing plate constants ... ok!\n"), std::string::npos) << back;
    int fitted = 0;
    for (const std::string& line : lines_of(back)) {
        double msqe = 0;
        if (std::sscanf(line.c_str(), "O-C RefStar%*d : msqe= %lf'", &msqe) != 1) continue;
        ++fitted;
        EXPECT_LT(msqe, 6.0) << line;
    }
    EXPECT_EQ(fitted, stars);
    double ra = 0, dec = 0, axis_ra = 0, axis_dec = 0;
    const std::size_t centre = back.find("Center of plate RA      : ");
    ASSERT_NE(centre, std::string::npos) << back;
    ASSERT_EQ(std::sscanf(back.c_str() + centre,
                          "Center of plate RA      : %lf h\nCenter of plate DE      : %lf", &ra,
                          &dec),
              2);
    camera_axis(axis_ra, axis_dec);
    EXPECT_LT(separation_deg(ra, dec, axis_ra, axis_dec), 0.1)
        << ra << " " << dec << " against " << axis_ra << " " << axis_dec;
}

TEST_F(StarNight, AShallowerSkyGivesALowerLimitingMagnitude) {
    // The same field rendered 1.5 magnitudes shallower: the whole minute 22:01 gives an estimate
    // at least one magnitude lower.
    simulate("deep", 6.5, 80.0);
    simulate("shallow", 5.0, 80.0);
    ASSERT_EQ(run("deep.cfg", "deep.log"), 0) << read_file(dir_ / "console.txt");
    ASSERT_EQ(run("shallow.cfg", "shallow.log"), 0) << read_file(dir_ / "console.txt");
    const std::vector<MinuteLine> deep =
        minute_lines(read_file(dir_ / "deep.night/20200812/20200812.mag"));
    const std::vector<MinuteLine> shallow =
        minute_lines(read_file(dir_ / "shallow.night/20200812/20200812.mag"));
    ASSERT_GE(deep.size(), 2u);
    ASSERT_GE(shallow.size(), 2u);
    EXPECT_GT(deep[1].lm, 4.5);
    EXPECT_GE(deep[1].lm - shallow[1].lm, 1.0) << deep[1].lm << " " << shallow[1].lm;
    EXPECT_LT(shallow[1].listed, deep[1].listed);
}

TEST_F(StarNight, CloudsShowAsADropAndARecovery) {
    // A sheet of cloud takes 90 % of the stars' light from 22:01:05 to 22:03:05 (five-second
    // edges): the minutes 22:01 and 22:02 see next to no stars, 22:03 sees them again.
    simulate("cloudy", 6.5, 200.0, "dim start=20 duration=120 factor=0.1 ramp=5\n");
    ASSERT_EQ(run("cloudy.cfg", "cloudy.log"), 0) << read_file(dir_ / "console.txt");
    const std::string history = read_file(dir_ / "cloudy.night/20200812/20200812.mag");
    const std::vector<MinuteLine> m = minute_lines(history);
    ASSERT_EQ(m.size(), 5u) << history;
    const MinuteLine &clear = m[0], &cloud1 = m[1], &cloud2 = m[2], &after = m[3];
    EXPECT_GT(clear.lm, 4.5) << history;
    EXPECT_LE(cloud1.lm, clear.lm - 1.5) << history;
    EXPECT_LE(cloud2.lm, clear.lm - 1.5) << history;
    EXPECT_LT(cloud1.detected, clear.detected / 5) << history;
    EXPECT_GE(after.lm, clear.lm - 0.5) << history;
    EXPECT_GE(after.matched, 20) << history;
    // The star detection threshold steps down while too few stars are seen to judge (30 or
    // fewer), by at most two steps a minute.
    EXPECT_LT(cloud2.noise_level, clear.noise_level) << history;
    for (std::size_t i = 1; i < m.size(); ++i)
        EXPECT_LE(std::abs(m[i].noise_level - m[i - 1].noise_level), 2) << history;
}

TEST_F(StarNight, TheWaitForDuskDecidesAndCountsInTheFrameTime) {
    // A tape started at noon (UT) of 12 August 2020: the Sun is up, so the run waits for dusk of
    // that day, whatever the date and time of the machine's clock. A PC clock one hour ahead
    // (a clock kept in local time, TimeZoneCorrection -1) gives the same dusk and an hour more to
    // wait.
    struct Case {
        const char* zone;
        std::string dusk;
        double wait_h = 0;
    } cases[] = {{"0", "", 0.0}, {"-1", "", 0.0}};
    for (Case& c : cases) {
        simulate(std::string("noon") + (c.zone[0] == '-' ? "m1" : "0"), 6.5, 2.0,
                 std::string("config.WaitForDusk = yes\nconfig.VideoTapeStartTime = 12 0 0\n"
                             "config.PCClockTime = local\nconfig.TimeZoneCorrection = ") +
                     c.zone + "\n");
        const std::string name = std::string("noon") + (c.zone[0] == '-' ? "m1" : "0");
        // The countdown runs until SIGTERM ends the wait (exit -1): sent once it is on the
        // console.
        const fs::path console_path = dir_ / (name + ".txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, console_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        const std::string config = name + ".cfg", log_name = name + ".log";
        const char* argv[] = {STELOR_PROGRAM, config.c_str(), log_name.c_str(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(
            posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ),
            0);
        posix_spawn_file_actions_destroy(&actions);
        bool ended = false;
        int status = 0;
        const bool counting = night_wait::wait_while_running(
            pid, [&] { return night_wait::file_has(console_path, "Stelor starts in"); }, &ended,
            &status);
        if (!ended) {
            kill(pid, SIGTERM);
            ended = night_wait::wait_for_exit(pid, &status);
            if (!ended) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        }
        ASSERT_TRUE(counting) << night_wait::status_text(ended, status) << "\n"
                              << night_wait::tail(console_path)
                              << night_wait::tail(dir_ / log_name);
        EXPECT_TRUE(ended) << "the countdown outlasted its SIGTERM";
        const std::string log = read_file(dir_ / (name + ".log"));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            log, m, std::regex("At (\\d\\d:\\d\\d) the Sun reaches -12\xC2\xB0 altitude")))
            << log;
        c.dusk = m[1];
        EXPECT_NE(log.find("Waiting for recognition start time " + c.dusk + " ... "),
                  std::string::npos)
            << log;
        const std::string console = read_file(dir_ / (name + ".txt"));
        ASSERT_TRUE(std::regex_search(console, m,
                                      std::regex("Stelor starts in (\\d\\d):(\\d\\d):(\\d\\d)")))
            << console;
        c.wait_h = std::stoi(m[1]) + std::stoi(m[2]) / 60.0 + std::stoi(m[3]) / 3600.0;
    }
    // Dusk at 48.1 N, 11.6 E on 12 August 2020: the Sun at -12 degrees some hours after 18 UT.
    EXPECT_EQ(cases[0].dusk, cases[1].dusk);
    EXPECT_GE(cases[0].dusk, "19:00");
    EXPECT_LE(cases[0].dusk, "20:30");
    EXPECT_GT(cases[0].wait_h, 6.5);
    EXPECT_LT(cases[0].wait_h, 8.5);
    EXPECT_NEAR(cases[1].wait_h - cases[0].wait_h, 1.0, 0.01);
}

TEST_F(StarNight, StarsGoneUnderCloudAndTheStarDetectionThresholdComesBack) {
    // A noisier sky (read noise 6), whose threshold settles at 6 in clear minutes: the night
    // starts there. From 22:02:30 to 22:04:30 a cloud takes all the stars' light (five-second
    // edges), so the minutes 22:02 and 22:03 see only noise and give no estimate and no
    // collection area; the threshold, steered by the matched fraction, leaves its clear-sky
    // value while the catalog limit is low and is back at it three clear minutes later.
    simulate("gone", 6.5, 440.0, "dim start=105 duration=120 factor=0 ramp=5\n", 6.0);
    std::string plate = read_file(dir_ / "gone.ref");
    const std::size_t at = plate.find("\nNoiseLevel ");
    ASSERT_NE(at, std::string::npos);
    plate.replace(at + 1, plate.find('\n', at + 1) - at - 1, "NoiseLevel 6");
    std::ofstream(dir_ / "gone.ref") << plate;
    ASSERT_EQ(run("gone.cfg", "gone.log"), 0) << read_file(dir_ / "console.txt");
    const std::string history = read_file(dir_ / "gone.night/20200812/20200812.mag");
    const std::vector<MinuteLine> m = minute_lines(history);
    ASSERT_EQ(m.size(), 9u) << history; // 22:00 .. 22:08, the first and the last partial
    const MinuteLine& clear = m[1];
    ASSERT_EQ(clear.time, "22:01");
    EXPECT_EQ(clear.noise_level, 6) << history;
    EXPECT_GT(clear.lm, 6.0) << history;
    EXPECT_GT(clear.matched, 150) << history;
    for (const MinuteLine* cloud : {&m[2], &m[3]}) {
        EXPECT_LT(cloud->detected, clear.detected / 2) << history;
        EXPECT_LT(cloud->matched, 5) << history; // chance pairs with noise at most
        EXPECT_LT(cloud->lm, clear.lm - 2.0) << history;
        if (cloud->lm == 0.0) {
            EXPECT_EQ(cloud->eca, 0.0) << history;
        }
    }
    EXPECT_EQ(m[3].lm, 0.0) << history;
    EXPECT_EQ(m[3].eca, 0.0) << history;
    // The first clear minute finds the stars but lists few (the catalog limit climbs back by at
    // most a magnitude a minute); the estimate is back within 0.1 magnitude at 22:07.
    EXPECT_GT(m[4].matched, 20) << history;
    EXPECT_LT(m[4].listed, clear.listed / 2) << history;
    const MinuteLine& after = m[7];
    EXPECT_NEAR(after.lm, clear.lm, 0.1) << history;
    EXPECT_NEAR(after.matched, clear.matched, clear.matched / 10) << history;
    EXPECT_GT(after.eca, 0.9 * clear.eca) << history;
    // NoiseLevel: away from 6 in some minute of the cloud or after it, back at 6 at 22:07, at
    // most two steps a minute.
    bool departed = false;
    for (std::size_t i = 2; i < 7; ++i) departed = departed || m[i].noise_level != 6;
    EXPECT_TRUE(departed) << history;
    EXPECT_EQ(after.noise_level, 6) << history;
    for (std::size_t i = 1; i < m.size(); ++i)
        EXPECT_LE(std::abs(m[i].noise_level - m[i - 1].noise_level), 2) << history;
}

} // namespace
