// The skysim program end to end on the tiny scenario: deterministic files, videos that FFmpeg
// reads, the truth file, the detection program's configuration and the reference star file,
// and star positions against an independent projection.
#include "common/image/input_mask.h"
#include "skysim/renderer.h"
#include "skysim/scenario.h"
#include "skysim/star_catalog.h"
#include "skysim/time_stamp.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using skysim_test::read_file;
using skysim_test::read_lines;
using skysim_test::run;

// Paths shared by the tests. The prefixes have no extension, because the program appends its own,
// such as .y4m, .ref or .cfg. Folders a and b receive two runs with the same input.
struct Night {
    std::string dir;
    std::string catalog;
    std::string prefix_a, prefix_b, prefix_mkv, prefix_mkv2, prefix_h264;
};

// Set up before the first test of the suite and deleted after the last one. Some tests write
// further files into its folder, so these need names that do not clash with the shared outputs.
Night* night = nullptr;

// Reads night->catalog, so the catalog must have been written before the first call. Standard
// error is joined to standard output, which lets a failed assertion print the program's own
// message.
std::string skysim_command(const std::string& scenario, const std::string& prefix,
                           const char* extra = "") {
    return std::string(SKYSIM_EXE) + " " + scenario + " -o " + prefix + " --catalog " +
           night->catalog + " " + extra + " 2>&1";
}

// The renders are done once for the suite instead of once per test, and the tests then only read
// the shared outputs. The fixture object holds nothing itself; everything is reached through the
// night pointer.
class NightTest : public ::testing::Test {
  protected:
    // The order matters: the folder comes first, then the catalog inside it, then the two output
    // folders, and only then the program runs that need all of them. A failed ASSERT leaves the
    // function at once, so later outputs may be absent while night itself is already set.
    static void SetUpTestSuite() {
        night = new Night;
        night->dir = skysim_test::make_temp_dir("night");
        ASSERT_FALSE(night->dir.empty());
        night->catalog = skysim_test::write_synthetic_catalog(night->dir, 20000);
        ASSERT_FALSE(night->catalog.empty());
        ASSERT_EQ(run("mkdir -p " + night->dir + "/a " + night->dir + "/b"), 0);
        night->prefix_a = night->dir + "/a/night";
        night->prefix_b = night->dir + "/b/night";
        night->prefix_mkv = night->dir + "/a/lossless";
        night->prefix_mkv2 = night->dir + "/b/lossless";
        night->prefix_h264 = night->dir + "/a/h264";
        const std::string tiny = skysim_test::tiny_scenario();
        std::string out;
        ASSERT_EQ(run(skysim_command(tiny, night->prefix_a), &out), 0) << out;
        // The same command as the run before except for the output prefix, as input for the
        // comparison of identical files.
        ASSERT_EQ(run(skysim_command(tiny, night->prefix_b), &out), 0) << out;
        ASSERT_EQ(run(skysim_command(tiny, night->prefix_mkv, "--format mkv"), &out), 0) << out;
        ASSERT_EQ(run(skysim_command(tiny, night->prefix_mkv2, "--format mkv"), &out), 0) << out;
        ASSERT_EQ(run(skysim_command(tiny, night->prefix_h264, "--format h264"), &out), 0) << out;
    }
    static void TearDownTestSuite() {
        // The check for an empty path matters when no folder could be made: there is then nothing
        // to remove. Files that single tests added go away with the folder.
        if (night && !night->dir.empty()) run("rm -rf " + night->dir);
        delete night;
        night = nullptr;
    }
};

/// "width,height,rate,frames,codec" of the first video stream as ffprobe reports them.
std::string probe(const std::string& path) {
    std::string out;
    // With -count_frames ffprobe decodes the stream and counts what it gets, so nb_read_frames
    // does not rest on a number in the file's header.
    run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=width,height,r_frame_rate,nb_read_frames,codec_name -of "
        "default=noprint_wrappers=1 " +
            path,
        &out);
    // The values are collected by key, so the result does not depend on the order in which ffprobe
    // prints them. A key that is absent gives an empty string, and a failed call therefore returns
    // only commas, which matches no expected text.
    std::map<std::string, std::string> v;
    std::istringstream s(out);
    std::string line;
    while (std::getline(s, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return v["width"] + "," + v["height"] + "," + v["r_frame_rate"] + "," + v["nb_read_frames"] +
           "," + v["codec_name"];
}

TEST_F(NightTest, SameSeedGivesIdenticalFiles) {
    // The .cfg is not among these: it holds the paths of the video and the star file, which differ
    // between folders a and b.
    for (const char* ext : {".y4m", ".truth.csv", ".ref"}) {
        const std::string a = read_file(night->prefix_a + ext);
        // Two missing files would otherwise compare as equal empty strings.
        ASSERT_FALSE(a.empty()) << ext;
        EXPECT_TRUE(a == read_file(night->prefix_b + ext)) << ext;
    }
    const std::string m = read_file(night->prefix_mkv + ".mkv");
    ASSERT_FALSE(m.empty());
    // Comparing inside EXPECT_TRUE keeps the contents of a whole video out of the failure message,
    // which EXPECT_EQ would print.
    EXPECT_TRUE(m == read_file(night->prefix_mkv2 + ".mkv"));
}

TEST_F(NightTest, FfprobeReadsBothVideos) {
    // The tiny scenario makes 50 frames at 25 per second, that is 2 s. The video is 768 x 576,
    // twice the 384 x 288 grid in which the star file and the mask give their positions.
    EXPECT_EQ(probe(night->prefix_a + ".y4m"), "768,576,25/1,50,rawvideo");
    EXPECT_EQ(probe(night->prefix_mkv + ".mkv"), "768,576,25/1,50,ffv1");
    EXPECT_EQ(probe(night->prefix_h264 + ".mkv"), "768,576,25/1,50,h264");
}

// The comparison is byte for byte, so the H.264 output has to be coded without loss just like the
// FFV1 one; a lossy setting would fail here.
TEST_F(NightTest, MatroskaVideosDecodeToTheSameFramesAsY4m) {
    int w = 0, h = 0;
    std::vector<std::vector<uint8_t>> frames;
    ASSERT_TRUE(skysim_test::read_y4m(night->prefix_a + ".y4m", w, h, frames));
    ASSERT_EQ(frames.size(), 50u);
    for (const std::string& prefix : {night->prefix_mkv, night->prefix_h264}) {
        std::string decoded;
        ASSERT_EQ(
            run("ffmpeg -v error -i " + prefix + ".mkv -f rawvideo -pix_fmt gray pipe:1", &decoded),
            0);
        // This has to come before the comparison, which reads the decoded data at offsets up to
        // the last frame. Gray output has one byte per pixel, so a frame takes w * h bytes.
        ASSERT_EQ(decoded.size(), frames.size() * static_cast<size_t>(w) * h) << prefix;
        for (size_t n = 0; n < frames.size(); ++n)
            ASSERT_EQ(0, std::memcmp(decoded.data() + n * frames[n].size(), frames[n].data(),
                                     frames[n].size()))
                << prefix << " frame " << n;
    }
}

// One second at 30000/1001 frames per second holds 29.97 frames, and the expected 29 shows that
// only whole frames are written. The rate is checked as an exact fraction in both containers.
TEST_F(NightTest, NtscVideoRunsAt2997FramesPerSecond) {
    const std::string scn = night->dir + "/ntsc.scn";
    FILE* f = std::fopen(scn.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("standard = NTSC\nduration = 1\nstart = 2020-08-12 01:30:00\nsite = 48 11 0\n"
               "centre_altaz = 70 30\nseed = 3\n"
               "meteor start=0.1 duration=0.5 mag=1 from=pixel:20,20 to=pixel:200,150\n",
               f);
    std::fclose(f);
    std::string out;
    ASSERT_EQ(run(skysim_command(scn, night->dir + "/ntsc", "--format mkv"), &out), 0) << out;
    EXPECT_EQ(probe(night->dir + "/ntsc.mkv"), "320,240,30000/1001,29,ffv1");
    ASSERT_EQ(run(skysim_command(scn, night->dir + "/ntsc"), &out), 0) << out;
    EXPECT_EQ(probe(night->dir + "/ntsc.y4m"), "320,240,30000/1001,29,rawvideo");
}

TEST_F(NightTest, FrozenFramesAreIdenticalInTheVideo) {
    int w = 0, h = 0;
    std::vector<std::vector<uint8_t>> frames;
    ASSERT_TRUE(skysim_test::read_y4m(night->prefix_a + ".y4m", w, h, frames));
    // The row begins with "frozen,", a one-digit id and a comma, for example "frozen,1,40". That
    // makes 9 characters to skip before the frame number; a two-digit id would shift it.
    std::set<int> frozen;
    for (const std::string& line : read_lines(night->prefix_a + ".truth.csv"))
        if (line.rfind("frozen,", 0) == 0) frozen.insert(std::atoi(line.c_str() + 9));
    EXPECT_EQ(frozen, (std::set<int>{40, 41, 42, 43, 44}));
    // The frozen frames repeat frame 39, the last one before the gap, including its noise and time
    // stamp. Frame 45 must differ again, which shows that the freeze ends.
    for (int n : frozen) EXPECT_TRUE(frames[n] == frames[39]) << n;
    EXPECT_FALSE(frames[45] == frames[39]);
}

TEST_F(NightTest, TruthFileListsEveryEvent) {
    const std::vector<std::string> lines = read_lines(night->prefix_a + ".truth.csv");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "kind,id,frame,time_s,clock_utc,x_work,y_work,x_grab,y_grab,ra_hours,"
                        "dec_deg,mag,level,shower,line");
    std::map<std::string, int> kinds;
    std::set<int> flash_frames;
    // Indexed by the meteor's id, which is 1 or 2, so element 0 stays unused. The assertion on the
    // id below guards this index.
    int per_meteor[3] = {};
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> cols;
        std::stringstream s(lines[i]);
        std::string c;
        while (std::getline(s, c, ',')) cols.push_back(c);
        // getline yields no field after a final comma. A row whose last column is empty would give
        // 14 fields, so the empty one is added to reach the 15 of the header.
        if (lines[i].back() == ',') cols.push_back("");
        ASSERT_EQ(cols.size(), 15u) << lines[i];
        ++kinds[cols[0]];
        if (cols[0] == "flash") flash_frames.insert(std::stoi(cols[2]));
        if (cols[0] == "meteor") {
            const int id = std::stoi(cols[1]);
            ASSERT_TRUE(id == 1 || id == 2);
            ++per_meteor[id];
            // Column 13 is the shower: the second meteor belongs to one and the first has an empty
            // field.
            EXPECT_EQ(cols[13], id == 2 ? "PER" : "");
            EXPECT_GE(std::stod(cols[5]), 0.0);
            EXPECT_LT(std::stod(cols[5]), 384.0);
            // The brightest three pixels in a line hold at most the brightest pixel's signal.
            EXPECT_GT(std::stod(cols[14]), 0.0) << lines[i];
            // Column 14 is the line value and column 12 the level, with 0.05 of slack between
            // them.
            EXPECT_LE(std::stod(cols[14]), std::stod(cols[12]) + 0.05) << lines[i];
        }
    }
    EXPECT_EQ(kinds["noise"], 1);
    EXPECT_EQ(kinds["hot"], 8);
    EXPECT_EQ(kinds["frozen"], 5);
    // Flash 1 lights frames 30 and 31; flash 2 (1.30 s to 1.34 s) half of frames 32 and 33.
    EXPECT_EQ(flash_frames, (std::set<int>{30, 31, 32, 33}));
    EXPECT_EQ(per_meteor[1], 15); // 0.2 s to 0.8 s: frames 5..19
    // Together with the 15 rows of the first meteor this makes the 28 rows that the sky position
    // test expects.
    EXPECT_EQ(per_meteor[2], 13);
}

// Reads the configuration into a map from key to value and checks its syntax on the way. A line
// "TimeBase = 3" gives the key TimeBase and the value 3. Empty lines and lines that begin with '!'
// are skipped. The checks are EXPECTs because gtest's ASSERT macros can only be used in functions
// that return void.
std::map<std::string, std::string> config_values(const std::string& path) {
    std::map<std::string, std::string> v;
    for (const std::string& line : read_lines(path)) {
        if (line.empty() || line[0] == '!') continue;
        const size_t blank = line.find(' ');
        // The first '=' divides the line, so a value may contain further ones.
        const size_t eq = line.find('=');
        EXPECT_NE(blank, std::string::npos) << line;
        EXPECT_NE(eq, std::string::npos) << line;
        EXPECT_LT(blank, eq) << "a key must be followed by a blank: " << line;
        // An '=' at the very end of the line means an empty value. Only leading blanks are removed
        // afterwards, so blanks inside a value, as in "1 30 0", are kept.
        std::string value = eq + 1 < line.size() ? line.substr(eq + 1) : "";
        while (!value.empty() && value[0] == ' ') value.erase(0, 1);
        // This has to be checked before the value is stored, because the assignment below would
        // silently replace the earlier one.
        EXPECT_EQ(v.count(line.substr(0, blank)), 0u) << "repeated key " << line;
        v[line.substr(0, blank)] = value;
    }
    return v;
}

TEST_F(NightTest, ConfigurationHasEveryKeyTheReaderNeeds) {
    const auto v = config_values(night->prefix_a + ".cfg");
    const char* required[] = {"AutoConfiguration",
                              "VideoSignalType",
                              "InterlacedVideo",
                              "TimeBase",
                              "VideoClockOffset",
                              "VideoTapeStartTime",
                              "TimeDriftCorrection",
                              "TimeZoneCorrection",
                              "DateBase",
                              "DateCorrection",
                              "DSTCorrection",
                              "VideoTapeStartDate",
                              "RecognitionEndTime",
                              "AutoRestart",
                              "QuitBehaviour",
                              "WaitForDusk",
                              "MaximumSolarAltitude",
                              "MinimumLunarDistance",
                              "TracingImage",
                              "SaveMeteorData",
                              "ReferenceStars",
                              "MaximumMeteorTilt",
                              "MaximumMeteorShift",
                              "CreatePosDatEntry",
                              "FrameBufferCount",
                              "DelayTime",
                              "DisplayRefreshRate",
                              "InternalResolution",
                              "MeteorElongation",
                              "StartThreshold",
                              "ConstantThreshold",
                              "RecognitionThreshold",
                              "FloorThreshold",
                              "FlashThreshold",
                              "FlashRecoveryFrameCount",
                              "SaveBackgroundRate",
                              "SaveFlashImage",
                              "Beep",
                              "MinimumMeteorVelocity",
                              "MaximumMeteorVelocity",
                              "PositionAngleOffset",
                              "UseInputMask",
                              "UseOldFlatField",
                              "NewFlatField",
                              "FlatFieldSmooth",
                              "SensitivityImage",
                              "TimeStamp",
                              "SendSerialPing",
                              "SaveSingleFrames",
                              "SaveMeteorBand",
                              "SaveSumImage",
                              "RealTimeFluxUpload",
                              "MinimumFrameCount",
                              "SavePreFrameCount",
                              "SavePostFrameCount",
                              "FileNameRule",
                              "ClockSync",
                              "EquatorialCoordinates",
                              "BaseDirectory",
                              "ULWindowContent",
                              "URWindowContent",
                              "LLWindowContent",
                              "LRWindowContent",
                              "VideoInput",
                              "DisplayWindow",
                              "VideoClockXPosition",
                              "VideoClockYPosition"};
    // Only the presence of each key is tested here. The values that follow from the scenario or
    // from the output paths are compared below, where at() throws for a missing key and so fails
    // the test.
    for (const char* key : required) EXPECT_EQ(v.count(key), 1u) << key;
    EXPECT_EQ(v.at("VideoInput"), night->prefix_a + ".y4m");
    EXPECT_EQ(v.at("ReferenceStars"), night->prefix_a + ".ref");
    EXPECT_EQ(v.at("DisplayWindow"), "no");
    EXPECT_EQ(v.at("VideoSignalType"), "PAL");
    EXPECT_EQ(v.at("InternalResolution"), "max");
    EXPECT_EQ(v.at("EquatorialCoordinates"), "yes");
    EXPECT_EQ(v.at("TimeBase"), "3");
    // Times are hour, minute, second and dates are day, month, year, separated by blanks and
    // without leading zeros.
    EXPECT_EQ(v.at("VideoTapeStartTime"), "1 30 0");
    EXPECT_EQ(v.at("VideoTapeStartDate"), "12 8 2020");
    // The video starts at 1:30:00 and lasts 2 s, so the end time lies one minute after its last
    // frame.
    EXPECT_EQ(v.at("RecognitionEndTime"), "1 31 2");
    // One position for each of the 14 digits. The six date digits follow each other 16 pixels
    // apart; the eight time digits form pairs that start at 180, 220, 260 and 300.
    EXPECT_EQ(v.at("VideoClockXPosition"), "10 26 42 58 74 90 180 196 220 236 260 276 300 316");
}

// The tiny night burns in a time stamp: its digit cells are masked out in an input mask that the
// detection program's own reader accepts and ImageMagick reads as a 1-bit BMP.
TEST_F(NightTest, TheTimeStampIsMaskedForTheDetection) {
    const auto v = config_values(night->prefix_a + ".cfg");
    EXPECT_EQ(v.at("UseInputMask"), "yes");
    const std::string path = night->prefix_a + ".mask.bmp";
    EXPECT_EQ(v.at("InputMask"), path);
    const std::string file = read_file(path);
    // One byte per pixel of the 384 x 288 grid: 0 is masked out and 255 is used for the detection.
    std::vector<uint8_t> mask(384 * 288);
    ASSERT_EQ(image::decode_input_mask(reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                       384, 288, mask.data()),
              image::MaskStatus::ok);
    std::unique_ptr<skysim::Scenario> sc(new skysim::Scenario);
    char error[256];
    // The scenario is loaded again because it holds the digit positions that the program used for
    // the mask.
    ASSERT_TRUE(skysim::load_scenario(SKYSIM_TEST_DIR "/../../../data/scenarios/tiny.scn", *sc,
                                      error, sizeof error))
        << error;
    ASSERT_TRUE(sc->timestamp);
    // The three points fix where the mask ends above a cell: one pixel outside its corner is still
    // masked, and two rows above it the picture is open again.
    for (int i = 0; i < skysim::kStampDigits; ++i) {
        const int x = sc->stamp_x[i], y = sc->stamp_y[i];
        EXPECT_EQ(mask[(y + 10) * 384 + x + 10], 0) << i; // the cell's middle
        EXPECT_EQ(mask[(y - 1) * 384 + x - 1], 0) << i;   // the margin
        EXPECT_EQ(mask[(y - 2) * 384 + x + 10], 255) << i;
    }
    // The last date digit starts at x = 90 and the first time digit at x = 180, so x = 140 must
    // stay open. The mask covers the cells, not the whole strip.
    EXPECT_EQ(mask[272 * 384 + 140], 255); // between the date and the time digits
    EXPECT_EQ(mask[100 * 384 + 200], 255);
    std::string out;
    ASSERT_EQ(run("identify -format '%m %w %h %[bit-depth]' '" + path + "'", &out), 0) << out;
    EXPECT_EQ(out, "BMP3 384 288 1"); // a Windows 3 bitmap, 1 bit deep
}

TEST_F(NightTest, ConfigLinesOfTheScenarioReplaceOrAddKeys) {
    const std::string scn = night->dir + "/override.scn";
    FILE* f = std::fopen(scn.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // MinimumFrameCount is a key that the program writes anyway, so it has to be replaced in
    // place; a second line with the same key would be reported by config_values. ThresholdHistory
    // is not among the keys required above, so it covers the case of an added key.
    std::fputs("duration = 0.2\ncentre_altaz = 70 30\nconfig.MinimumFrameCount = 3\n"
               "config.ThresholdHistory = thresholds.txt\n",
               f);
    std::fclose(f);
    std::string out;
    ASSERT_EQ(run(skysim_command(scn, night->dir + "/override"), &out), 0) << out;
    const auto v = config_values(night->dir + "/override.cfg");
    EXPECT_EQ(v.at("MinimumFrameCount"), "3");
    EXPECT_EQ(v.at("ThresholdHistory"), "thresholds.txt");
}

// One line of the reference star file without its name. The sum stays 0 for a star whose sum
// column is "---".
struct RefStarLine {
    double mag, bv, ra, dec, x, y;
    int sum;
};

TEST_F(NightTest, ReferenceStarFileHasTheHeaderInOrderAndValidStars) {
    const std::vector<std::string> lines = read_lines(night->prefix_a + ".ref");
    const char* header[] = {"SiteCode 7",
                            "Longitude 11.600000",
                            "Latitude 48.100000",
                            "Altitude 520",
                            "OperationMode unguided",
                            "ReferenceDate 2020 8 12",
                            "ReferenceTime 1 30 0",
                            "NoiseLevel",
                            "MaxStarDiameter 5.0",
                            "MinStarDiameter 2.0",
                            "VideoBrightness 128",
                            "VideoContrast 128",
                            "CenterOfPlate  192  144",
                            "OrderOfPlateConstants 3",
                            "NumOfRefStars"};
    ASSERT_GT(lines.size(), 15u);
    // rfind with position 0 tests whether the line begins with the text, so entries such as
    // NoiseLevel are checked by key and place but not by value.
    for (size_t i = 0; i < 15; ++i)
        EXPECT_EQ(lines[i].rfind(header[i], 0), 0u) << lines[i] << " should begin " << header[i];
    // Skips the 13 letters of NumOfRefStars and the blank after them. The next check then makes
    // sure that the file has exactly that many star lines, which the loop relies on for its index.
    const int count = std::atoi(lines[14].c_str() + 14);
    ASSERT_EQ(lines.size(), 15u + count);
    ASSERT_GE(count, 20);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int with_sum = 0;
    std::set<int> bins;
    for (int i = 0; i < count; ++i) {
        char name[32], sum[16];
        RefStarLine s{};
        // The columns are name, magnitude, colour, sum, right ascension, declination, x and y. The
        // sum is read as text because it may be "---", and the widths 31 and 15 leave room for the
        // final zero in the buffers.
        ASSERT_EQ(std::sscanf(lines[15 + i].c_str(), "%31s %lf %lf %15s %lf %lf %lf %lf", name,
                              &s.mag, &s.bv, sum, &s.ra, &s.dec, &s.x, &s.y),
                  8)
            << lines[15 + i];
        EXPECT_EQ(std::string(name), "RefStar" + std::to_string(i + 1));
        EXPECT_TRUE(s.mag >= -5 && s.mag <= 10 && s.bv >= -2 && s.bv <= 5);
        EXPECT_TRUE(s.ra >= 0 && s.ra < 24 && s.dec >= -90 && s.dec <= 90);
        EXPECT_TRUE(s.x >= 0 && s.x < 384 && s.y >= 0 && s.y < 288) << lines[15 + i];
        // Stars without a measured sum have passed the range checks above but take no part in the
        // fit.
        if (std::string(sum) == "---") continue;
        s.sum = std::atoi(sum);
        ASSERT_TRUE(s.sum > 0 && s.sum <= 100000) << lines[15 + i];
        ++with_sum;
        // Bins of 0.1 magnitude, rounded down so that negative magnitudes are grouped alike: -0.05
        // falls in bin -1, where a plain cast would put it in bin 0 with +0.05. Eight different
        // bins show that the fit below rests on a spread of magnitudes.
        bins.insert(static_cast<int>(std::floor(10 * s.mag)));
        const double lx = std::log10(s.sum);
        // Running sums of a least-squares line with log10 of the pixel sum as abscissa and the
        // magnitude as ordinate.
        sx += lx, sy += s.mag, sxx += lx * lx, sxy += lx * s.mag;
    }
    ASSERT_GE(with_sum, 10);
    EXPECT_GE(bins.size(), 8u);
    // The pixel sums follow the magnitudes: m = A log10(sum) + B with A close to -2.5.
    const double slope = (sxy * with_sum - sx * sy) / (sxx * with_sum - sx * sx);
    // Five magnitudes are a factor of 100 in light, so each factor of ten in the pixel sum lowers
    // the magnitude by 2.5.
    EXPECT_NEAR(slope, -2.5, 0.1);
}

// Takes the sky positions from the reference star file and compares three results for each star:
// the pixel from the Python script, the pixel from the renderer's own projection, and the centroid
// in the file. The first pair tests the geometry, and the centroids test that the light was drawn
// there.
TEST_F(NightTest, StarsLandWhereAnIndependentProjectionPutsThem) {
    auto sc = std::make_unique<skysim::Scenario>();
    char error[256] = {};
    ASSERT_TRUE(
        skysim::load_scenario(skysim_test::tiny_scenario().c_str(), *sc, error, sizeof error));
    const std::vector<std::string> lines = read_lines(night->prefix_a + ".ref");
    const int count = std::atoi(lines.at(14).c_str() + 14);
    const std::string input = night->dir + "/stars.txt";
    FILE* f = std::fopen(input.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::vector<RefStarLine> stars;
    for (int i = 0; i < count; ++i) {
        char name[32], sum[16];
        RefStarLine s{};
        std::sscanf(lines[15 + i].c_str(), "%31s %lf %lf %15s %lf %lf %lf %lf", name, &s.mag, &s.bv,
                    sum, &s.ra, &s.dec, &s.x, &s.y);
        stars.push_back(s);
        // One star per line in file order. The script's answers carry no names, so this order is
        // what ties each output pair to its star.
        std::fprintf(f, "%.4f %.4f\n", s.ra, s.dec);
    }
    // Closing writes out the buffered lines; the script started below would otherwise find the
    // file incomplete.
    std::fclose(f);
    char args[512];
    // The order is fixed by the script: date and time as six integers, then latitude, longitude,
    // the two centre coordinates, field of view, rotation and k1, and last the picture size.
    std::snprintf(args, sizeof args, "%i %i %i %i %i %i %.6f %.6f %.6f %.6f %.6f %.6f %.6f 384 288",
                  sc->year, sc->month, sc->day, sc->hour, sc->minute, sc->second, sc->latitude_deg,
                  sc->longitude_deg, sc->centre_a, sc->centre_b, sc->fov_deg, sc->rotation_deg,
                  sc->k1);
    std::string out;
    ASSERT_EQ(run(std::string("/usr/bin/python3 ") + SKYSIM_TEST_DIR + "/project_stars.py " + args +
                      " < " + input,
                  &out),
              0)
        << out;
    std::istringstream s(out);
    std::vector<skysim::CatalogStar> catalog;
    ASSERT_TRUE(skysim::read_catalog(night->catalog.c_str(), catalog, error, sizeof error));
    skysim::Renderer renderer;
    ASSERT_TRUE(renderer.init(*sc, catalog, error, sizeof error));
    double worst_centroid = 0;
    for (const RefStarLine& star : stars) {
        double px = 0, py = 0;
        // A script that prints too few lines stops the test here instead of leaving px and py at
        // 0.
        ASSERT_TRUE(s >> px >> py);
        double x = 0, y = 0;
        // Time 0 is the start of the video, the same moment as the date and time handed to the
        // script.
        ASSERT_TRUE(renderer.sky_to_pixel(0.0, star.ra, star.dec, x, y));
        // The file's right ascension and declination are rounded to 0.0001 h and 0.0001 deg.
        EXPECT_NEAR(x, px, 0.01);
        EXPECT_NEAR(y, py, 0.01);
        worst_centroid = std::max(worst_centroid, std::hypot(star.x - px, star.y - py));
    }
    // Light centroids measured on the snapshot, written with two decimals.
    EXPECT_LT(worst_centroid, 0.05);
}

} // namespace

namespace {

/// Reads one digit the way the detection program's video clock does at the centre position:
/// the 20 x 20 patch (every scale-th pixel), the threshold min + (max - min) / 4 over rows 3..16,
/// and the 16 x 16 bitmap at row 2, column 2; -1 when no bitmap matches exactly.
int read_digit(const std::vector<uint8_t>& frame, int width, int scale, int x, int y) {
    int lo = 255, hi = 0;
    // Positions are given on the working grid, and scale converts them to video pixels. With scale
    // 2, row 3 of a cell at y = 260 is video row 2 * 263 = 526.
    auto at = [&](int r, int c) {
        return frame[static_cast<size_t>(scale * (y + r)) * width + scale * (x + c)];
    };
    // The unary plus turns the byte into an int, since std::min and std::max need both arguments
    // to be of one type.
    for (int r = 3; r <= 16; ++r)
        for (int c = 0; c < 20; ++c) lo = std::min(lo, +at(r, c)), hi = std::max(hi, +at(r, c));
    // The threshold adapts to the picture: with values from 20 to 220 it is 70. A patch of one
    // even value has no pixel above it and reads as empty.
    const int t = lo + (hi - lo) / 4;
    // Bit 15 of a row is its leftmost pixel. All 256 pixels have to agree with the bitmap, so a
    // single wrong one rejects the digit; there is no nearest match.
    for (int d = 0; d < 10; ++d) {
        bool same = true;
        for (int r = 0; r < 16 && same; ++r)
            for (int c = 0; c < 16 && same; ++c)
                same =
                    (at(r + 2, c + 2) > t) == (((skysim::kDigitRows[d][r] >> (15 - c)) & 1) != 0);
        if (same) return d;
    }
    return -1;
}

TEST_F(NightTest, BurntInTimeStampReadsAsTheFrameTime) {
    auto sc = std::make_unique<skysim::Scenario>();
    char error[256] = {};
    ASSERT_TRUE(
        skysim::load_scenario(skysim_test::tiny_scenario().c_str(), *sc, error, sizeof error));
    int w = 0, h = 0;
    std::vector<std::vector<uint8_t>> frames;
    ASSERT_TRUE(skysim_test::read_y4m(night->prefix_a + ".y4m", w, h, frames));
    for (size_t n = 0; n < frames.size(); ++n) {
        int d[14];
        for (int i = 0; i < 14; ++i) {
            d[i] = read_digit(frames[n], w, sc->grab_scale, sc->stamp_x[i], sc->stamp_y[i]);
            // Stops at the first unreadable digit, because -1 would only produce a meaningless
            // date or time below.
            ASSERT_GE(d[i], 0) << "frame " << n << " digit " << i;
        }
        // The first six digits are year, month and day with two digits each.
        EXPECT_EQ(d[0] * 100000 + d[1] * 10000 + d[2] * 1000 + d[3] * 100 + d[4] * 10 + d[5],
                  200812);
        // The last two digits count fiftieths of a second, and the stamp runs 0.02 s ahead of the
        // frame's start. Frame 13 shows 27, so 2 / 5.0 + 7 / 50.0 - 0.02 = 0.52 s, which is 13 *
        // 0.04.
        const double seconds = (10 * d[6] + d[7]) * 3600.0 + (10 * d[8] + d[9]) * 60.0 +
                               10 * d[10] + d[11] + d[12] / 5.0 + d[13] / 50.0 - 0.02;
        // Frames 40..44 repeat frame 39.
        const size_t shown = n >= 40 && n <= 44 ? 39 : n;
        EXPECT_NEAR(seconds, 1 * 3600 + 30 * 60 + shown * 0.04, 1e-9) << "frame " << n;
    }
}

} // namespace

namespace {

// The exit code tells the two kinds of failure apart: 2 for a wrong command line, 1 when the
// scenario, the catalog or an output file cannot be used. The messages are checked as well, since
// several causes share code 1.
TEST_F(NightTest, ProgramReportsUsageAndInputErrors) {
    const std::string exe = SKYSIM_EXE;
    const std::string tiny = skysim_test::tiny_scenario();
    std::string out;
    EXPECT_EQ(run(exe + " 2>&1", &out), 2);
    EXPECT_NE(out.find("usage: skysim"), std::string::npos);
    // No catalog is given here either, yet the code is 2 and not 1, so an unknown format is
    // refused before the catalog is missed.
    EXPECT_EQ(run(exe + " " + tiny + " -o " + night->dir + "/x --format avi 2>&1", &out), 2);
    // No catalog: the tiny scenario names none.
    EXPECT_EQ(run(exe + " " + tiny + " -o " + night->dir + "/x 2>&1", &out), 1);
    EXPECT_NE(out.find("no star catalog"), std::string::npos) << out;
    EXPECT_EQ(run(exe + " " + tiny + " -o " + night->dir + "/x --catalog " + night->dir +
                      "/missing.tyc 2>&1",
                  &out),
              1);
    EXPECT_NE(out.find("cannot open star catalog"), std::string::npos) << out;
    const std::string bad = night->dir + "/bad.scn";
    FILE* f = std::fopen(bad.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The bad value stands on the second line, so that the line number in the message is tested
    // too.
    std::fputs("standard = PAL\nfov = 300\n", f);
    std::fclose(f);
    EXPECT_EQ(
        run(exe + " " + bad + " -o " + night->dir + "/x --catalog " + night->catalog + " 2>&1",
            &out),
        1);
    EXPECT_NE(out.find("line 2: bad value for: fov"), std::string::npos) << out;
    // Scenario and catalog are good in this case, which leaves the missing folder as the cause.
    // The program does not create folders, and that is why the suite's set-up makes a and b
    // itself.
    EXPECT_EQ(run(exe + " " + tiny + " -o " + night->dir + "/no/such/dir/x --catalog " +
                      night->catalog + " 2>&1",
                  &out),
              1);
    EXPECT_NE(out.find("cannot create video"), std::string::npos) << out;
}

} // namespace

namespace {

// The truth file gives each meteor's place both as a pixel and as a sky position. The script turns
// the sky position back into a pixel, which must agree with the one in the file.
TEST_F(NightTest, MeteorSkyPositionsAgreeWithTheIndependentProjection) {
    auto sc = std::make_unique<skysim::Scenario>();
    char error[256] = {};
    ASSERT_TRUE(
        skysim::load_scenario(skysim_test::tiny_scenario().c_str(), *sc, error, sizeof error));
    // Meteor rows: the sky position at the light's mean time, which lies within the frame's
    // exposure; the independent projection at the middle of the exposure.
    struct Row {
        double x, y;
    };
    std::vector<Row> rows;
    const std::string input = night->dir + "/meteors.txt";
    FILE* f = std::fopen(input.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (const std::string& line : read_lines(night->prefix_a + ".truth.csv")) {
        if (line.rfind("meteor,", 0) != 0) continue;
        std::vector<std::string> cols;
        std::stringstream s(line);
        std::string c;
        while (std::getline(s, c, ',')) cols.push_back(c);
        // Columns up to 10 are used below: 3 is the time, 5 and 6 the pixel on the working grid, 9
        // and 10 right ascension and declination.
        ASSERT_GE(cols.size(), 11u);
        rows.push_back({std::stod(cols[5]), std::stod(cols[6])});
        // The coordinates are passed on as the text in the file, so they are not rounded a second
        // time. The added 0.02 s moves from the start of the frame to the middle of its 0.04 s
        // exposure.
        std::fprintf(f, "%s %s %.4f\n", cols[9].c_str(), cols[10].c_str(),
                     std::stod(cols[3]) + 0.02);
    }
    std::fclose(f);
    // Without this check a truth file with no meteor rows would pass, as the loop at the end would
    // have nothing to compare.
    ASSERT_EQ(rows.size(), 28u);
    char args[512];
    std::snprintf(args, sizeof args, "%i %i %i %i %i %i %.6f %.6f %.6f %.6f %.6f %.6f %.6f 384 288",
                  sc->year, sc->month, sc->day, sc->hour, sc->minute, sc->second, sc->latitude_deg,
                  sc->longitude_deg, sc->centre_a, sc->centre_b, sc->fov_deg, sc->rotation_deg,
                  sc->k1);
    std::string out;
    ASSERT_EQ(run(std::string("/usr/bin/python3 ") + SKYSIM_TEST_DIR + "/project_stars.py " + args +
                      " < " + input,
                  &out),
              0)
        << out;
    std::istringstream s(out);
    // The rows keep the order in which they were written to the input, so each pair read from the
    // script belongs to the row at hand.
    for (const Row& r : rows) {
        double px = 0, py = 0;
        ASSERT_TRUE(s >> px >> py);
        // Rounding of the file (1e-5 h, 1e-4 deg) and at most 0.02 s of drift: 0.01 pixel.
        EXPECT_NEAR(px, r.x, 0.01);
        EXPECT_NEAR(py, r.y, 0.01);
    }
}

} // namespace
