// A recorded night gives the same files every run: its frame times come from the video and the
// configured tape time alone, not from the wall time the run started at. Only the lines that say
// when the night was processed (the log's header, the FTPdetectinfo file's "Processed" line) and
// the machine's free disk space may differ.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "stelor/output/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::read_file;

// The text without its wall-clock lines and its free disk space.
std::string without_wall_clock(const std::string& text) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The end lies one past the newline, so a kept line carries its newline along and the
        // filtered text stays byte-exact. A last line without a newline runs to the end of the
        // text: for "ab\ncd" the pieces end at 3 and 5, and the loop stops.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        // Searching backwards from position 0 can match at the line's start only, so these words
        // further inside a line do not remove it. The disk space text is looked for anywhere in
        // the line.
        const bool wall_clock = line.rfind("Date    : ", 0) == 0 ||
                                line.rfind("Time    : ", 0) == 0 ||
                                line.rfind("Processed with stelor ", 0) == 0 ||
                                line.find("Free disk space: ") != std::string::npos;
        if (!wall_clock) kept += line;
        start = end;
    }
    return kept;
}

// The files below `folder`, by their path relative to it, without their wall-clock lines.
std::map<std::string, std::string> night_files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        // Directories themselves are skipped, so an empty directory in one run only would not show
        // up as a difference.
        if (e.is_regular_file())
            files[fs::relative(e.path(), folder).string()] =
                without_wall_clock(read_file(e.path()));
    }
    return files;
}

class RepeatableNight : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // The process id and the parameter keep the two instances, and test programs running side
        // by side, out of each other's files.
        dir_ = fs::temp_directory_path() / ("stelor-repeat-" + std::to_string(getpid()) + "-" +
                                            std::to_string(GetParam() ? 1 : 0));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The programs run inside the scratch directory, and the catalogue is passed to the
        // simulator by its bare name, so the data must be there first. A missing source file makes
        // the copy throw, which fails the test here.
        for (const char* name : {"kalibron.tyc", "planets.ndx", "planets.dat", "stelor.shw"})
            fs::copy_file(fs::path(STELOR_DATA_DIR) / name, dir_ / name);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    fs::path dir_;
};

TEST_P(RepeatableNight, TwoRunsOfOneVideoWriteTheSameFiles) {
    const bool self_test = GetParam();
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // simulator reads the scenario.
    std::ofstream(dir_ / "night.scn")
        << "standard = PAL\nduration = 16\nstart = 2026-08-12 22:00:00\nsite = 48.1 11.6 520\n"
           "site_code = 1\ncentre_altaz = 60 90\nfov = 30\nread_noise = 2.5\nshot_gain = 0.4\n"
           "limiting_magnitude = 6.5\nseed = 3\nconfig.WaitForDusk = no\n"
           "config.StationCode = XX0001\nconfig.SaveMeteorData = yes\n"
           "config.SelfTest = "
        << (self_test ? "yes\nconfig.SelfTestRate = 3600\n" : "no\n")
        << "meteor start=12.0 duration=0.8 mag=1.0 from=pixel:80,60 to=pixel:200,140\n"
           "meteor start=13.7 duration=0.6 mag=1.5 from=pixel:300,230 to=pixel:220,160\n";
    // The video is rendered once, ahead of the loop, so both runs read the same input and a
    // difference can only arise in the detection run.
    const std::string render = "cd '" + dir_.string() +
                               "' && '" SKYSIM_PROGRAM
                               "' night.scn -o sim --catalog kalibron.tyc >skysim.txt 2>&1";
    ASSERT_EQ(std::system(render.c_str()), 0) << read_file(dir_ / "skysim.txt");
    std::map<std::string, std::string> runs[2];
    for (int run = 0; run < 2; ++run) {
        // Without this, a file left by run 0 that run 1 failed to write would still be found and
        // compare equal.
        fs::remove_all(dir_ / "sim.night");
        const std::string cmd = "cd '" + dir_.string() +
                                "' && '" STELOR_PROGRAM
                                "' sim.cfg sim.log </dev/null >console.txt 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(dir_ / "console.txt");
        runs[run] = night_files(dir_ / "sim.night");
        // The log and the threshold file lie outside the night's directory, so they are added by
        // hand. The threshold file is compared unfiltered.
        runs[run]["sim.log"] = without_wall_clock(read_file(dir_ / "sim.log"));
        runs[run]["threshold.txt"] = read_file(dir_ / "threshold.txt");
        // Moving the log away gives the second run the same start as the first, without a log, and
        // keeps both logs for comparison after a failure.
        fs::rename(dir_ / "sim.log", dir_ / ("run" + std::to_string(run) + ".log"));
    }
    // Two runs that wrote next to nothing would also agree. The count includes the two files added
    // by hand, so at least six must come from the night's directory.
    ASSERT_GE(runs[0].size(), 8u);
    EXPECT_NE(runs[0]["sim.log"].find("Meteor #2"), std::string::npos) << runs[0]["sim.log"];
    for (const auto& [name, text] : runs[0]) {
        ASSERT_TRUE(runs[1].count(name)) << name;
        // Comparing inside EXPECT_TRUE keeps the contents of binary files out of the failure
        // message.
        EXPECT_TRUE(text == runs[1][name]) << name << " differs between the runs";
    }
    // The loop walks the names of run 0 only; the equal count catches a file that only run 1
    // wrote.
    EXPECT_EQ(runs[0].size(), runs[1].size());
}

INSTANTIATE_TEST_SUITE_P(SelfTest, RepeatableNight, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithSelfTest" : "WithoutSelfTest");
                         });

} // namespace
