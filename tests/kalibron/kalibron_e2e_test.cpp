// The real kalibron program in a temporary folder, on snapshots of a simulated night, its keys
// scripted through standard input: usage, every error exit, whole measurements that write the
// reference star file, the settings file and the detection program's configuration, -update,
// and the end of the key script.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

int exit_code_of(int status) {
    if (!WIFEXITED(status)) return -1000;
    return static_cast<signed char>(WEXITSTATUS(status));
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

struct Star {
    double mag, bv, ra, dec, x, y;
};

// The star lines of a reference star file by their catalog position.
std::map<std::pair<long, long>, Star> stars_of(const std::string& text) {
    std::map<std::pair<long, long>, Star> out;
    for (const std::string& line : lines_of(text)) {
        if (line.rfind("RefStar", 0) != 0) continue;
        char name[32], sum[16];
        Star s{};
        if (std::sscanf(line.c_str(), "%31s %lf %lf %15s %lf %lf %lf %lf", name, &s.mag, &s.bv, sum,
                        &s.ra, &s.dec, &s.x, &s.y) == 8)
            out[{std::lround(s.ra * 1e4), std::lround(s.dec * 1e4)}] = s;
    }
    return out;
}

// The simulated snapshot, rendered once for all tests.
fs::path snapshot_dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("kalibron-e2e-sim-" + std::to_string(getpid()));
        fs::remove_all(d);
        fs::create_directories(d);
        const std::string cmd =
            "cd '" + d.string() +
            "' && '" SKYSIM_PROGRAM "' '" STELOR_SOURCE_DIR
            "/tests/kalibron/data/snapshot.scn' -o sim --snapshot --catalog '" STELOR_DATA_DIR
            "/kalibron.tyc' >skysim.txt 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(d / "skysim.txt");
        return d;
    }();
    return dir;
}

class KalibronRun : public ::testing::Test {
  protected:
    static void TearDownTestSuite() { fs::remove_all(snapshot_dir()); }

    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kalibron-e2e-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(fs::path(STELOR_DATA_DIR) / "kalibron.osc", dir_ / "kalibron.osc");
        fs::create_symlink(fs::path(STELOR_DATA_DIR) / "kalibron.tyc", dir_ / "kalibron.tyc");
        fs::copy_file(snapshot_dir() / "sim.snapshot.bmp", dir_ / "snap.bmp");
        // The field centre of the simulated camera, so that Enter identifies the field.
        write_file(dir_ / "kalibron.cfg",
                   "CenterOfFieldOfViewRightAscension 23.15\nCenterOfFieldOfViewDeclination 20\n"
                   "DiameterOfFieldOfView 30\nLimitingMagnitude 5.0\n");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // Runs kalibron with the key script on standard input; the console is in console_.
    int run(const std::string& args, const std::string& keys = "") {
        write_file(dir_ / "keys.txt", keys);
        const std::string cmd = "cd '" + dir_.string() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY '" KALIBRON_PROGRAM "' " +
                                args + " <keys.txt >console.txt 2>&1";
        const int code = exit_code_of(std::system(cmd.c_str()));
        console_ = read_file(dir_ / "console.txt");
        return code;
    }

    // The names in the test folder that the tool may have left (temporary files start with '.').
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string()[0] == '.') out.push_back(e.path().filename());
        return out;
    }

    fs::path dir_;
    std::string console_;
};

// Site Ondrejov (Shift+Down: 5 entries on), guided, plate centre, threshold and field with
// Enter, six stars accepted with Enter, Esc and y to leave the image.
const std::string guided_session = "2\rg\r\r\r\r\r\r\r\r\r\x1by";

TEST_F(KalibronRun, UsageForEveryBadCommandLine) {
    for (const char* args :
         {"", "snap.bmp", "-num 1 snap.bmp out.ref", "-update -drift snap.bmp snap.bmp out.ref",
          "-num 11 a a a a a a a a a a a out.ref"}) {
        EXPECT_EQ(run(args), -1) << args;
        EXPECT_EQ(console_.rfind("Kalibron V5.1 (", 0), 0u) << args;
        EXPECT_NE(console_.find(" W32)\nusage: kalibron [-num n | -drift] [-update] file1.bmp "
                                "[file2.bmp]\n                ... [filen.bmp] filename.ref "
                                "[mask.bmp]\n"),
                  std::string::npos);
        EXPECT_NE(console_.find("       mask.bmp     ... Stelor input mask [optional]\n"
                                "   or: kalibron --auto [--site code] [--time "
                                "yyyy-mm-ddThh:mm:ss]\n"),
                  std::string::npos);
        EXPECT_NE(console_.find("and folder yyyymmdd]\nPress any key ... "), std::string::npos);
    }
}

TEST_F(KalibronRun, ErrorExitsLeaveTheOldFileAndNoTemporaryFile) {
    const std::string old = "an old calibration\n";
    const std::string bmp = read_file(dir_ / "snap.bmp");
    std::string colour = bmp;
    colour[54 + 4 * 7 + 2] = 0; // one colour of the table is not grey
    write_file(dir_ / "colour.bmp", colour);
    write_file(dir_ / "short.bmp", bmp.substr(0, bmp.size() - 100));
    write_file(dir_ / "text.bmp", "not an image");
    // A 320 x 240 image: the header of the snapshot with another size and fewer rows.
    std::string ntsc = bmp.substr(0, 1078 + 320 * 240);
    ntsc[18] = 64, ntsc[19] = 1, ntsc[22] = static_cast<char>(240), ntsc[23] = 0;
    write_file(dir_ / "ntsc.bmp", ntsc);
    std::string odd = ntsc;
    odd[18] = static_cast<char>(128), odd[19] = 1; // 384 x 240
    write_file(dir_ / "odd.bmp", odd.substr(0, 1078) + std::string(384 * 240, '\0'));
    write_file(dir_ / "mask.bmp", std::string("BM") + std::string(200, '\0'));
    // A 1-bit mask of 320 x 240 for a 384 x 288 image.
    std::string small(62 + 40 * 240, '\xff');
    auto put = [&](int at, unsigned v, int n) {
        for (int i = 0; i < n; ++i) small[at + i] = static_cast<char>(v >> (8 * i));
    };
    small[0] = 'B', small[1] = 'M';
    put(2, static_cast<unsigned>(small.size()), 4);
    put(6, 0, 4);
    put(10, 62, 4);
    put(14, 40, 4);
    put(18, 320, 4);
    put(22, 240, 4);
    put(26, 1, 2);
    put(28, 1, 2);
    put(30, 0, 24);
    write_file(dir_ / "small.bmp", small);
    struct Case {
        const char* args;
        const char* message;
        const char* remove = nullptr;
        const char* site_file = nullptr; // in place of the shipped one
    };
    const Case cases[] = {
        {"snap.bmp night.ref",
         "ERROR: The observing site file 'kalibron.osc' could not be opened (neither in '",
         "kalibron.osc"},
        {"snap.bmp night.ref",
         "ERROR: The star catalog 'kalibron.tyc' could not be opened (neither in '",
         "kalibron.tyc"},
        {"missing.bmp night.ref",
         "ERROR: The specified input file name 'missing.bmp' is not valid!\n"},
        {"text.bmp night.ref", "ERROR: The specified input file name 'text.bmp' is not valid!\n"},
        {"colour.bmp night.ref",
         "ERROR: The specified input file 'colour.bmp' is not a valid BMP file!\n"},
        {"short.bmp night.ref",
         "ERROR: The specified input file 'short.bmp' is not a valid BMP file!\n"},
        {"odd.bmp night.ref",
         "ERROR: The specified input file 'odd.bmp' is not a valid BMP file!\n"},
        {"-num 2 ntsc.bmp snap.bmp night.ref",
         "ERROR: The specified input file 'snap.bmp' is not a valid BMP file!\n"},
        {"snap.bmp night.ref mask.bmp",
         "ERROR: Input mask 'mask.bmp' is not a supported BMP file type!\n"},
        {"snap.bmp night.ref small.bmp",
         "ERROR: Input mask 'small.bmp' is not a supported BMP file type!\n       An "
         "uncompressed b/w Windows-BMP-File of 384 x 288 pixels is expected.\n"},
        {"snap.bmp nodir/night.ref",
         "ERROR: The reference star file name 'nodir/night.ref' is invalid!\n"},
        {"-update snap.bmp night.ref",
         "ERROR: Invalid reference star file: 'SiteCode' expected!\n"},
        // A site the detection program would refuse in the file, or a code two sites share.
        {"snap.bmp night.ref",
         "ERROR: Site 'Far' in line 3 of 'kalibron.osc' is out of range (longitude above -180 up "
         "to 180, latitude -90 to 90, altitude 0 to 5000 m, code 0 or more)!\n",
         nullptr, "! sites\nHill 11.6 48.1 520 1\nFar 11.6 400 99999999 2\n"},
        {"snap.bmp night.ref",
         "ERROR: Site code 1 in line 4 of 'kalibron.osc' is taken by line 1 already!\n", nullptr,
         "Hill 11.6 48.1 520 1\nValley 11.7 48.2 300 2\n\nRidge 11.8 48.3 900 1\n"},
    };
    const std::string shipped_sites = read_file(dir_ / "kalibron.osc");
    for (const Case& c : cases) {
        write_file(dir_ / "night.ref", old);
        const fs::path moved = dir_ / "moved";
        if (c.remove != nullptr) fs::rename(dir_ / c.remove, moved);
        if (c.site_file != nullptr) write_file(dir_ / "kalibron.osc", c.site_file);
        EXPECT_EQ(run(c.args, guided_session), -1) << c.args;
        if (c.remove != nullptr) fs::rename(moved, dir_ / c.remove);
        write_file(dir_ / "kalibron.osc", shipped_sites);
        EXPECT_NE(console_.find(c.message), std::string::npos) << c.args << "\n" << console_;
        EXPECT_NE(console_.find("Press any key ... "), std::string::npos);
        EXPECT_EQ(read_file(dir_ / "night.ref"), old) << c.args;
        EXPECT_TRUE(leftovers().empty()) << c.args;
        EXPECT_FALSE(fs::exists(dir_ / "night.bak")) << c.args;
    }
    // A reference star file named like a backup is not backed up onto itself.
    write_file(dir_ / "night.bak", old);
    EXPECT_EQ(run("-update snap.bmp night.bak", guided_session), -1);
    EXPECT_NE(console_.find("ERROR: The reference star file name 'night.bak' is invalid!\n"),
              std::string::npos);
    EXPECT_EQ(read_file(dir_ / "night.bak"), old);
}

TEST_F(KalibronRun, AGuidedMeasurementWritesTheCalibration) {
    // The detection program's configuration beside the file: its entry is replaced, the rest
    // stays byte for byte.
    const std::string long_comment = "! " + std::string(300, 'c') + "\n";
    write_file(dir_ / "night.cfg", "VideoInput = x.y4m\nReferenceStars = old.ref  ! stars\n" +
                                       long_comment + "ReferenceStars = second.ref\n" +
                                       "FrameSize = 60  ! the first night's guess\n");
    write_file(dir_ / "night.ref", "an old calibration\n");
    ASSERT_EQ(run("snap.bmp night.ref", guided_session + "y\r"), 0) << console_;
    EXPECT_NE(console_.find("The data has been saved in the file 'night.ref'!"), std::string::npos);
    // The simulated camera's field is 30 degrees high: the first night's FrameSize is told.
    std::smatch advice;
    ASSERT_TRUE(std::regex_search(
        console_, advice,
        std::regex("The field measured is ([0-9.]+) degrees high; FrameSize in 'night.cfg' is "
                   "60.0: set FrameSize = [0-9]+!")))
        << console_;
    EXPECT_NEAR(std::stod(advice[1]), 30.0, 1.5);
    EXPECT_NE(console_.find("The configuration file 'night.cfg' has been updated!"),
              std::string::npos);
    EXPECT_EQ(read_file(dir_ / "night.cfg"),
              "VideoInput = x.y4m\nReferenceStars = night.ref\t! stars\n" + long_comment +
                  "ReferenceStars = second.ref\nFrameSize = 60  ! the first night's guess\n");

    const std::string text = read_file(dir_ / "night.ref");
    EXPECT_EQ(text.substr(0, text.find("MaxStarDiameter")),
              "SiteCode 6\nLongitude 14.780800\nLatitude 49.910599\nAltitude 528\n"
              "OperationMode guided\nNoiseLevel 10\n");
    EXPECT_NE(text.find("VideoBrightness 128\nVideoContrast 128\nCenterOfPlate  192  144\n"
                        "OrderOfPlateConstants 1\nNumOfRefStars 6\n"),
              std::string::npos);
    // Every star is a catalog star of the simulated field, measured where the simulator put it.
    const auto truth = stars_of(read_file(snapshot_dir() / "sim.ref"));
    const auto measured = stars_of(text);
    EXPECT_EQ(measured.size(), 6u);
    for (const auto& [position, star] : measured) {
        const auto it = truth.find(position);
        ASSERT_NE(it, truth.end()) << star.ra << " " << star.dec;
        EXPECT_NEAR(star.x, it->second.x, 0.5);
        EXPECT_NEAR(star.y, it->second.y, 0.5);
        EXPECT_DOUBLE_EQ(star.mag, it->second.mag);
    }
    const std::vector<std::string> config = lines_of(read_file(dir_ / "kalibron.cfg"));
    ASSERT_EQ(config.size(), 14u);
    const std::vector<std::string> want = {"CenterOfFieldOfViewX 192",
                                           "CenterOfFieldOfViewY 144",
                                           "CenterOfFieldOfViewR 144",
                                           "CenterOfFieldOfViewRightAscension 23.150",
                                           "CenterOfFieldOfViewDeclination 20.000",
                                           "TiltOfFieldOfView 0",
                                           "DiameterOfFieldOfView 30.0",
                                           "LimitingMagnitude 5.0",
                                           "NoiseLevel 10"};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(config[i], want[i]);
    EXPECT_EQ(config[11], "SiteCode 6");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(KalibronRun, OrderCoordinateGridAndLimitDialog) {
    // Twelve stars, the order raised to 3, the coordinate grid looked at and left, the image left.
    const std::string twelve = "2\rg\r\r\r" + std::string(12, '\r');
    ASSERT_EQ(run("snap.bmp night.ref", twelve + "oocxx\r\x1by"), 0) << console_;
    std::string text = read_file(dir_ / "night.ref");
    EXPECT_NE(text.find("OrderOfPlateConstants 3\nNumOfRefStars 12\n"), std::string::npos);
    // The limit dialog with 1.5' confirmed: the stars above it go, at least four stay.
    ASSERT_EQ(run("snap.bmp night.ref", twelve + "L1.5\ry\x1by"), 0) << console_;
    text = read_file(dir_ / "night.ref");
    const auto stars = stars_of(text);
    EXPECT_LT(stars.size(), 12u);
    EXPECT_GE(stars.size(), 4u);
    // Esc in the limit dialog deletes nothing.
    ASSERT_EQ(run("snap.bmp night.ref", twelve + "L1.5\x1b\x1by"), 0) << console_;
    EXPECT_NE(read_file(dir_ / "night.ref").find("NumOfRefStars 12\n"), std::string::npos);
}

TEST_F(KalibronRun, GarbageSettingsAreWarnedAboutAndTheRunGoesOn) {
    std::string junk = "TiltOfFieldOfView 1e999\nNoiseLevel -3\nObservingSite 42\n";
    for (int i = 0; i < 256; ++i) junk += static_cast<char>(i * 37 % 256);
    write_file(dir_ / "kalibron.cfg", read_file(dir_ / "kalibron.cfg") + junk);
    ASSERT_EQ(run("snap.bmp night.ref", guided_session), 0) << console_;
    EXPECT_NE(console_.find("WARNING: Invalid value '1e999' of 'TiltOfFieldOfView'"),
              std::string::npos);
    EXPECT_NE(console_.find("WARNING: Invalid value '-3' of 'NoiseLevel'"), std::string::npos);
    EXPECT_NE(console_.find("WARNING: 'ObservingSite' in 'kalibron.cfg' is not in the site list"),
              std::string::npos);
    EXPECT_NE(read_file(dir_ / "night.ref").find("NumOfRefStars 6\n"), std::string::npos);
    EXPECT_NE(read_file(dir_ / "kalibron.cfg").find("TiltOfFieldOfView 0\n"), std::string::npos);
}

TEST_F(KalibronRun, SeveralImagesAndADriftingField) {
    // -num 2: unguided, not asked; the second image skips the site, plate circle and field.
    const std::string first = "2\r\r\r\r\r\r\r\r\r\r\r\x1by";
    ASSERT_EQ(run("-num 2 snap.bmp snap.bmp night.ref", first + "h\r\r\r\r\r\r\x1by"), 0)
        << console_;
    std::string text = read_file(dir_ / "night.ref");
    EXPECT_NE(text.find("OperationMode unguided\n"), std::string::npos);
    EXPECT_NE(text.find("NumOfRefStars 10\n"), std::string::npos);
    // -drift: the second image serves the drift fit only; its stars are not written.
    ASSERT_EQ(run("-drift snap.bmp snap.bmp night.ref", first + "\r\r\r\r\r\r\r\x1by"), 0)
        << console_;
    text = read_file(dir_ / "night.ref");
    EXPECT_NE(text.find("OperationMode drifting\n"), std::string::npos);
    EXPECT_NE(text.find("DriftCorrection 0.000 0.000 15.042\n"), std::string::npos);
    EXPECT_NE(text.find("NumOfRefStars 6\n"), std::string::npos);
}

TEST_F(KalibronRun, UpdateKeepsTheStarsAndBacksTheOldFileUp) {
    const std::string original = read_file(snapshot_dir() / "sim.ref");
    write_file(dir_ / "night.ref", original);
    // Site, date and time, plate centre, threshold, field: Enter; the 42 stars read stay.
    ASSERT_EQ(run("-update snap.bmp night.ref", "\r\r\r\r\r\x1by"), 0) << console_;
    EXPECT_EQ(read_file(dir_ / "night.bak"), original);
    const std::string text = read_file(dir_ / "night.ref");
    EXPECT_NE(text.find("OperationMode unguided\nReferenceDate 2020 8 12\nReferenceTime 1 0 0\n"),
              std::string::npos);
    EXPECT_NE(text.find("MinStarDiameter 1.0\n"), std::string::npos);
    EXPECT_NE(text.find("NumOfRefStars 42\n"), std::string::npos);
    const auto before = stars_of(original), after = stars_of(text);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [position, star] : before) {
        ASSERT_TRUE(after.count(position));
        EXPECT_DOUBLE_EQ(after.at(position).x, star.x);
    }
    // Without a configuration file beside it the tool only asks for Enter.
    EXPECT_EQ(console_.find("has been updated"), std::string::npos);
}

TEST_F(KalibronRun, ASingularFitIsReportedAndTheMeasurementGoesOn) {
    // Five stars on one line of the image: the plate fit of the -update read is singular.
    std::string text = read_file(snapshot_dir() / "sim.ref");
    text = text.substr(0, text.find("NumOfRefStars")) + "NumOfRefStars 5\n";
    for (int i = 1; i <= 5; ++i)
        text += "RefStar" + std::to_string(i) + "  3.0  0.5   300  23." + std::to_string(i) +
                "000  20.0000 " + std::to_string(100 + 10 * i) + ".00 100.00\n";
    write_file(dir_ / "night.ref", text);
    ASSERT_EQ(run("-update snap.bmp night.ref", "\r\r\r\r\r\x1by"), 0) << console_;
    EXPECT_NE(console_.find("GAUSSJ: Singular Matrix"), std::string::npos) << console_;
    EXPECT_NE(read_file(dir_ / "night.ref").find("NumOfRefStars 5\n"), std::string::npos);
}

TEST_F(KalibronRun, TheEndOfTheKeyScriptEndsEveryWait) {
    write_file(dir_ / "night.ref", "old\n");
    // The script ends in the operation-mode question: nobody can answer it.
    EXPECT_EQ(run("snap.bmp night.ref", "\r"), -1);
    EXPECT_NE(console_.find("ERROR: The key input ended before the measurement was complete!\n"),
              std::string::npos);
    EXPECT_EQ(read_file(dir_ / "night.ref"), "old\n");
    // Ended in the selection with too few stars: given up as well.
    EXPECT_EQ(run("snap.bmp night.ref", "2\rg\r\r\r\r"), -1);
    EXPECT_EQ(read_file(dir_ / "night.ref"), "old\n");
    // Ended after enough stars: the image is complete, the file written; the configuration
    // question counts as answered no.
    write_file(dir_ / "night.cfg", "ReferenceStars = old.ref\n");
    EXPECT_EQ(run("snap.bmp night.ref", "2\rg\r\r\r\r\r\r\r\r"), 0) << console_;
    EXPECT_NE(read_file(dir_ / "night.ref").find("NumOfRefStars 5\n"), std::string::npos);
    EXPECT_EQ(read_file(dir_ / "night.cfg"), "ReferenceStars = old.ref\n");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(KalibronRun, LongKeyScriptsArriveWhole) {
    // Unguided: 300 presses of Y take any year of today's date down to 1990; then 23 h.
    std::string keys = "2\ru";
    keys += std::string(300, 'Y');
    keys += std::string(30, 'h') + std::string(7, 'H');
    keys += "\r\r\r\r\r\r\r\r\r\r\x1by";
    ASSERT_EQ(run("snap.bmp night.ref", keys), 0) << console_;
    const std::string text = read_file(dir_ / "night.ref");
    EXPECT_NE(text.find("ReferenceDate 1990 "), std::string::npos) << text;
    EXPECT_NE(read_file(dir_ / "kalibron.cfg").find("ReferenceDate 1990/"), std::string::npos);
}

} // namespace
