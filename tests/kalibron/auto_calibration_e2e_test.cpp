// kalibron --auto on the snapshot of a simulated night, then stelor with the file it wrote: the
// calibration's centre is the simulator's camera axis and the meteors' sky positions are the
// simulator's; a snapshot without stars gives the message and no file, and in the field stage the
// dialog's message, after which the observer goes on by hand.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/platform/drawing.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

double separation_arcmin(double ra1_h, double dec1, double ra2_h, double dec2) {
    const double d2r = M_PI / 180.0;
    const double c =
        std::sin(dec1 * d2r) * std::sin(dec2 * d2r) +
        std::cos(dec1 * d2r) * std::cos(dec2 * d2r) * std::cos((ra1_h - ra2_h) * 15 * d2r);
    return std::acos(std::min(1.0, c)) / d2r * 60.0;
}

class AutoCalibration : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kalibron-auto-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "kalibron.osc") << "Simulated_Station 11.6 48.1 520 1\n";
    }
    void TearDown() override {
        std::error_code ignored;
        if (!HasFailure()) fs::remove_all(dir_, ignored);
    }

    // A fixed camera looking east at 60 degrees altitude, 30 degree field, two meteors.
    void simulate(const std::string& extra) {
        std::ofstream(dir_ / "night.scn")
            << "standard = PAL\ngrab_scale = 1\nduration = 20\nstart = 2020-08-12 22:00:00\n"
               "site = 48.1 11.6 520\nsite_code = 1\ncentre_altaz = 60 90\nfov = 30\n"
               "rotation = 0\ndistortion = 0.01\ntracking = fixed\nbackground = 30\n"
               "read_noise = 2.5\nshot_gain = 0.4\nlimiting_magnitude = 6.5\npsf_sigma = 0.8\n"
               "seed = 5\nconfig.WaitForDusk = no\n"
               "meteor start=13.0 duration=0.8 mag=0.5 from=pixel:80,60 to=pixel:200,140\n"
               "meteor start=16.0 duration=0.6 mag=1.0 from=pixel:300,230 to=pixel:220,150\n"
            << extra;
        const std::string cmd = "cd '" + dir_.string() +
                                "' && '" SKYSIM_PROGRAM
                                "' night.scn -o sim --snapshot --catalog '" STELOR_DATA_DIR
                                "/kalibron.tyc' >skysim.txt 2>&1 && cp '" STELOR_DATA_DIR
                                "/planets.ndx' '" STELOR_DATA_DIR "/planets.dat' '" STELOR_DATA_DIR
                                "/stelor.shw' '" STELOR_DATA_DIR "/kalibron.tyc' .";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(dir_ / "skysim.txt");
    }

    // Runs a command in the test folder (standard input from /dev/null unless it names one).
    int run(const std::string& command) {
        const std::string input = command.find(" <") == std::string::npos ? " </dev/null" : "";
        const int status = std::system(
            ("cd '" + dir_.string() + "' && " + command + input + " >console.txt 2>&1").c_str());
        return WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -1000;
    }

    fs::path dir_;
};

struct Track {
    double ra0, dec0, ra1, dec1;
};

std::vector<Track> tracks_of(const std::string& log) {
    std::vector<Track> out;
    const std::regex line(R"(\(([\d.]+)h,([-\d.]+)\xC2\xB0\) -> \(([\d.]+)h,([-\d.]+)\xC2\xB0\))");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        out.push_back(
            {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return out;
}

TEST_F(AutoCalibration, TheFileCalibratesStelorLikeTheSimulatorsOwnPlate) {
    simulate("");
    ASSERT_EQ(run("'" KALIBRON_PROGRAM "' --auto --site 1 --time 2020-08-12T22:00:00 "
                  "sim.snapshot.bmp auto.ref"),
              0)
        << read_file(dir_ / "console.txt");
    ASSERT_TRUE(fs::exists(dir_ / "auto.ref"));

    // The same night with the simulator's plate and with the automatic one.
    ASSERT_EQ(run("'" STELOR_PROGRAM "' sim.cfg sim.log"), 0) << read_file(dir_ / "console.txt");
    std::string config = read_file(dir_ / "sim.cfg");
    const std::size_t at = config.find("\nReferenceStars ");
    ASSERT_NE(at, std::string::npos);
    config.replace(at + 1, config.find('\n', at + 1) - at - 1, "ReferenceStars = auto.ref");
    std::ofstream(dir_ / "auto.cfg") << config;
    ASSERT_EQ(run("'" STELOR_PROGRAM "' auto.cfg auto.log"), 0) << read_file(dir_ / "console.txt");
    const std::string sim_log = read_file(dir_ / "sim.log");
    const std::string auto_log = read_file(dir_ / "auto.log");

    // The calibration report's centre: the camera axis (alt 60, az 90) as the simulator's plate
    // gives it.
    double ra[2] = {}, dec[2] = {};
    const std::string* logs[2] = {&sim_log, &auto_log};
    for (int k = 0; k < 2; ++k) {
        const std::size_t c = logs[k]->find("Center of plate RA      : ");
        ASSERT_NE(c, std::string::npos) << *logs[k];
        ASSERT_EQ(std::sscanf(logs[k]->c_str() + c,
                              "Center of plate RA      : %lf h\nCenter of plate DE      : %lf",
                              &ra[k], &dec[k]),
                  2);
    }
    EXPECT_LT(separation_arcmin(ra[0], dec[0], ra[1], dec[1]), 6.0);

    // The meteors' first points against the simulator's truth; their last points (the last
    // frame the detection kept) against the run with the simulator's own plate.
    const std::vector<Track> tracks = tracks_of(auto_log);
    const std::vector<Track> sim_tracks = tracks_of(sim_log);
    ASSERT_EQ(tracks.size(), 2u) << auto_log;
    ASSERT_EQ(sim_tracks.size(), 2u) << sim_log;
    const std::string truth = read_file(dir_ / "sim.truth.csv");
    for (int id = 1; id <= 2; ++id) {
        double first_ra = -1, first_dec = 0;
        std::istringstream in(truth);
        for (std::string row; std::getline(in, row);) {
            int meteor = 0;
            double r = 0, d = 0;
            if (std::sscanf(row.c_str(), "meteor,%d,%*d,%*f,%*[^,],%*f,%*f,%*f,%*f,%lf,%lf",
                            &meteor, &r, &d) != 3 ||
                meteor != id)
                continue;
            if (first_ra < 0) first_ra = r, first_dec = d;
        }
        ASSERT_GE(first_ra, 0) << "meteor " << id;
        const Track& t = tracks[id - 1];
        // The log writes hundredths of a degree and thousandths of an hour (0.6', 0.9').
        EXPECT_LT(separation_arcmin(t.ra0, t.dec0, first_ra, first_dec), 2.0) << "meteor " << id;
        const Track& o = sim_tracks[id - 1];
        EXPECT_LT(separation_arcmin(t.ra1, t.dec1, o.ra1, o.dec1), 2.0) << "meteor " << id;
    }
}

// The catalog positions and pixels of a reference star file's stars.
struct RefStar {
    double ra, dec, x, y;
};
std::vector<RefStar> ref_stars(const std::string& text) {
    std::vector<RefStar> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        RefStar r{};
        if (std::sscanf(line.c_str(), "RefStar%*d %*f %*f %*s %lf %lf %lf %lf", &r.ra, &r.dec, &r.x,
                        &r.y) == 4)
            out.push_back(r);
    }
    return out;
}

TEST_F(AutoCalibration, TheKeysOfTheStagesIdentifyAndPairWithoutTheCatalogBeingMoved) {
    // The settings file points the catalog far from the camera's field; a in the field stage
    // finds it, Enter takes it, a in the selection pairs the stars, Esc y leaves, n keeps the
    // configuration as it is and Enter ends.
    simulate("");
    std::ofstream(dir_ / "kalibron.cfg")
        << "CenterOfFieldOfViewRightAscension 5.6\nCenterOfFieldOfViewDeclination 0\n"
           "DiameterOfFieldOfView 30\n";
    std::ofstream(dir_ / "keys.txt", std::ios::binary) << "\rg\r\ra\ra\x1by"
                                                       << "n\r";
    ASSERT_EQ(run("env -u DISPLAY -u WAYLAND_DISPLAY '" KALIBRON_PROGRAM
                  "' sim.snapshot.bmp keys.ref <keys.txt"),
              0)
        << read_file(dir_ / "console.txt");
    const std::vector<RefStar> made = ref_stars(read_file(dir_ / "keys.ref"));
    const std::vector<RefStar> truth = ref_stars(read_file(dir_ / "sim.ref"));
    EXPECT_GE(made.size(), 15u);
    // Every star the simulator lists as well lies where the simulator put it.
    int common = 0;
    for (const RefStar& m : made)
        for (const RefStar& t : truth)
            if (std::fabs(m.ra - t.ra) < 1e-4 && std::fabs(m.dec - t.dec) < 1e-4) {
                ++common;
                EXPECT_LT(std::hypot(m.x - t.x, m.y - t.y), 1.0) << m.ra << " " << m.dec;
            }
    EXPECT_GE(common, 10);
    // The field found is kept for the next run.
    const std::string cfg = read_file(dir_ / "kalibron.cfg");
    double ra = 0;
    const std::size_t at = cfg.find("CenterOfFieldOfViewRightAscension");
    ASSERT_NE(at, std::string::npos) << cfg;
    std::sscanf(cfg.c_str() + at, "CenterOfFieldOfViewRightAscension %lf", &ra);
    EXPECT_NEAR(ra, 22.95, 0.05) << cfg;
}

TEST_F(AutoCalibration, ASnapshotWithoutStarsGivesTheMessageAndNoFile) {
    // A lens cap: the stars' light is gone.
    simulate("dim start=0 duration=20 factor=0.0\n");
    std::ofstream(dir_ / "auto.ref") << "the last good calibration\n";
    EXPECT_NE(run("'" KALIBRON_PROGRAM "' --auto --site 1 --time 2020-08-12T22:00:00 "
                  "sim.snapshot.bmp auto.ref"),
              0);
    EXPECT_NE(read_file(dir_ / "console.txt").find("ERROR: Too few stars in the image"),
              std::string::npos)
        << read_file(dir_ / "console.txt");
    EXPECT_EQ(read_file(dir_ / "auto.ref"), "the last good calibration\n");
    EXPECT_FALSE(fs::exists(dir_ / "kalibron.cfg"));
}

// The grey levels of an 8-bit BMP (colour table applied, rows top-down); empty when the file is
// not one.
std::vector<std::uint8_t> bmp_greys(const std::string& f, int& width, int& height) {
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(f[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(f[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(f[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(f[at + 3])) << 24;
    };
    if (f.size() < 54 + 1024 || f[0] != 'B' || f[1] != 'M' || f[28] != 8) return {};
    const std::uint32_t offset = u32(10);
    width = static_cast<int>(u32(18));
    height = static_cast<int>(u32(22));
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
    if (width <= 0 || height <= 0 || offset + stride * height > f.size()) return {};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto index =
                static_cast<unsigned char>(f[offset + (height - 1 - y) * stride + x]);
            out[static_cast<std::size_t>(y) * width + x] =
                static_cast<unsigned char>(f[54 + 4 * index]); // the table's blue
        }
    return out;
}

TEST_F(AutoCalibration, AFailedIdentificationSaysSoAndTheObserverGoesOnByHand) {
    // The lens cap again, interactively: site, guided, plate centre and threshold with Enter, a
    // in the field stage, Alt+S for a screenshot of the dialog; then a cursor key moves the field
    // by hand, Enter takes it and the script ends in the selection: no file.
    simulate("dim start=0 duration=20 factor=0.0\n");
    std::ofstream(dir_ / "kalibron.cfg")
        << "CenterOfFieldOfViewRightAscension 22.95\nCenterOfFieldOfViewDeclination 20\n"
           "DiameterOfFieldOfView 30\n";
    std::ofstream(dir_ / "keys.ref") << "the last good calibration\n";
    std::ofstream(dir_ / "keys.txt", std::ios::binary) << "\rg\r\ra\x1bs\x1b[C\r\x1bs";
    const int code = run("env -u DISPLAY -u WAYLAND_DISPLAY '" KALIBRON_PROGRAM
                         "' sim.snapshot.bmp keys.ref <keys.txt");
    const std::string console = read_file(dir_ / "console.txt");
    EXPECT_TRUE(code != 0 && code != -1000) << code << "\n" << console;
    EXPECT_NE(console.find("ERROR: The key input ended before the measurement was complete!"),
              std::string::npos)
        << console;
    EXPECT_EQ(read_file(dir_ / "keys.ref"), "the last good calibration\n") << console;

    // The message's line in the dialog window (at 30, 30 on the screen), drawn in the fixed font,
    // in the first screenshot and no longer in the second (the selection's help).
    const char* message = "No field found: too few stars or no match in the catalog!";
    const int text_w = 8 * static_cast<int>(std::strlen(message)), text_h = 16;
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(text_w) * text_h);
    platform::draw_text(core::GreyView{expected.data(), text_w, text_h, text_w},
                        platform::DrawColours{255, 0}, 0, 0, message);
    const int left = 30 + 10, top = 30 + 172;
    for (const char* name : {"screen00.bmp", "screen01.bmp"}) {
        int w = 0, h = 0;
        const std::vector<std::uint8_t> shot = bmp_greys(read_file(dir_ / name), w, h);
        ASSERT_FALSE(shot.empty()) << name << "\n" << console;
        ASSERT_GE(w, left + text_w);
        ASSERT_GE(h, top + text_h);
        int differing = 0;
        for (int y = 0; y < text_h; ++y)
            for (int x = 0; x < text_w; ++x)
                differing += shot[static_cast<std::size_t>(top + y) * w + left + x] !=
                             expected[static_cast<std::size_t>(y) * text_w + x];
        if (std::string(name) == "screen00.bmp")
            EXPECT_EQ(differing, 0) << name;
        else
            EXPECT_GT(differing, 100) << name;
    }
}

} // namespace
