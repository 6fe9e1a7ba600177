// The installed station: `cmake --install` into a fresh prefix, then the installed programs,
// their data files, the example configurations, the systemd unit and the manual pages, used as a
// new observer would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "stelor/output/temp_dir.h"
#include "support/night_wait.h"

namespace {

using testing_support::read_file;

namespace fs = std::filesystem;

// The shell's built-in lookup exits with 0 only when it can resolve the name. Tests use this to
// skip the checks that need an outside tool instead of failing on machines without it.
bool on_path(const char* program) {
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// WEXITSTATUS gives 0 to 255, so a program that ends with -1 shows up as 255; the cast to signed
// char turns that back into -1, which the tests can compare directly. A child ended by a signal
// has no exit code and gives -1000, outside the range -128 to 127 and so never mistaken for one.
int exit_code(int status) {
    return WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -1000;
}

// One prefix for the whole suite: the install takes a moment and every test reads it.
class Installed : public ::testing::Test {
  protected:
    // Runs once, before the first test. It only stores the outcome of the install; SetUp checks it
    // for each test, so a failed install is reported with its output everywhere.
    static void SetUpTestSuite() {
        root_ = new fs::path(fs::temp_directory_path() /
                             ("stelor-install-" + std::to_string(getpid())));
        // Process ids are reused: files left by an earlier run under the same id could otherwise
        // pass for freshly installed ones.
        fs::remove_all(*root_);
        fs::create_directories(*root_);
        // The quoted macros are string literals joined at compile time, and the single quotes keep
        // a path with spaces one shell word. The install's output goes beside the prefix, not into
        // it.
        const std::string cmd = "'" CMAKE_PROGRAM "' --install '" STELOR_BINARY_DIR "' --prefix '" +
                                prefix().string() + "' >'" + (*root_ / "install.txt").string() +
                                "' 2>&1";
        install_status_ = std::system(cmd.c_str());
    }
    static void TearDownTestSuite() {
        // With an error code the removal reports a problem instead of throwing, so a file that
        // cannot be deleted does not fail the suite.
        std::error_code ignored;
        fs::remove_all(*root_, ignored);
        delete root_;
        root_ = nullptr;
    }
    // A fatal failure here keeps the test body from running. Each test works in a folder named
    // after itself below the shared root, so outputs do not mix and one removal at the end clears
    // them all.
    void SetUp() override {
        ASSERT_EQ(install_status_, 0) << read_file(*root_ / "install.txt");
        work_ = *root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(work_);
    }

    // Valid only between SetUpTestSuite and TearDownTestSuite, while root_ is set.
    static fs::path prefix() { return *root_ / "prefix"; }

    // Renders a short PAL night (no time stamp) into work/<name>.mkv with its configuration and
    // reference star file; `extra` adds scenario lines.
    void simulate(const std::string& name, double seconds, const std::string& extra) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the scenario before the simulator reads it.
        std::ofstream(work_ / (name + ".scn"))
            << "standard = PAL\ngrab_scale = 1\nduration = " << seconds
            << "\nstart = 2020-08-12 22:00:45\nsite = 48.1 11.6 520\nsite_code = 1\n"
               "centre_altaz = 60 90\nfov = 30\nrotation = 0\ndistortion = 0.01\n"
               "tracking = fixed\nbackground = 30\nread_noise = 2.5\nshot_gain = 0.4\n"
               "limiting_magnitude = 6\npsf_sigma = 0.8\nseed = 5\nconfig.WaitForDusk = no\n"
            << extra;
        const std::string cmd =
            "cd '" + work_.string() + "' && '" SKYSIM_PROGRAM "' " + name + ".scn -o " + name +
            " --format mkv --catalog '" STELOR_DATA_DIR "/kalibron.tyc' >skysim.txt 2>&1";
        // ASSERT returns from this helper only; the calling test goes on with its next statement.
        ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(work_ / "skysim.txt");
    }

    // Runs an installed program in the test's folder with the given arguments (a shell word
    // list), standard input closed; its exit code.
    int run(const std::string& program, const std::string& args) {
        // The change of folder makes relative names in args resolve in work_. console.txt is
        // overwritten by every call, so read it before the next run. End of file on standard input
        // means a program that asks for a key does not block here.
        const std::string cmd = "cd '" + work_.string() + "' && '" +
                                (prefix() / "bin" / program).string() + "' " + args +
                                " </dev/null >console.txt 2>&1";
        return exit_code(std::system(cmd.c_str()));
    }

    static fs::path* root_;
    // Starts at a non-zero value, so the tests fail unless an install has really succeeded.
    static int install_status_;
    fs::path work_;
};

fs::path* Installed::root_ = nullptr;
int Installed::install_status_ = -1;

TEST_F(Installed, ProgramsDataExamplesAndManualPagesAreInThePrefix) {
    const char* files[] = {
        "bin/stelor",
        "bin/stelor-loader",
        "bin/kalibron",
        "bin/stelor-export",
        "bin/stelor-selftest",
        "share/stelor/kalibron.tyc",
        "share/stelor/kalibron.osc",
        "share/stelor/stelor.shw",
        "share/stelor/planets.ndx",
        "share/stelor/planets.dat",
        "share/doc/stelor/stelor.cfg",
        "share/doc/stelor/stelor-first-night.cfg",
        "share/doc/stelor/stelor-loader.service",
        "share/man/man1/stelor.1",
        "share/man/man1/stelor-loader.1",
        "share/man/man1/kalibron.1",
        "share/man/man1/stelor-export.1",
        "share/man/man1/stelor-selftest.1",
    };
    // EXPECT rather than ASSERT, so that one run names every missing file.
    for (const char* f : files) EXPECT_TRUE(fs::is_regular_file(prefix() / f)) << f;
    // An install rule can copy a program without its execute permission, which the check for a
    // regular file would not notice.
    for (const char* f : {"bin/stelor", "bin/stelor-loader", "bin/kalibron"})
        EXPECT_EQ(access((prefix() / f).c_str(), X_OK), 0) << f;
    // The data files are the build's own.
    for (const char* f : {"kalibron.tyc", "planets.ndx", "planets.dat", "stelor.shw"})
        EXPECT_EQ(read_file(prefix() / "share/stelor" / f),
                  read_file(fs::path(STELOR_DATA_DIR) / f))
            << f;
}

TEST_F(Installed, TheSystemdUnitStartsTheInstalledLoaderAndRestartsItAfterAFailure) {
    const fs::path unit = prefix() / "share/doc/stelor/stelor-loader.service";
    const std::string text = read_file(unit);
    // The leading newline ties the key to the start of a line, and the trailing space makes the
    // path end there with arguments after it. The path must be that of the prefix chosen at
    // install time.
    EXPECT_NE(text.find("\nExecStart=" + (prefix() / "bin/stelor-loader").string() + " "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nRestart=on-failure\n"), std::string::npos) << text;
    // The first digit must not be 0: a zero pause would restart a failing loader without any
    // delay.
    EXPECT_TRUE(std::regex_search(text, std::regex("\nRestartSec=[1-9][0-9]*\n"))) << text;
    // The skip comes after the text checks, so those still count on a machine without systemd.
    if (!on_path("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
    // The unit as installed, under its own name in a folder of its own.
    const std::string cmd = "cd '" + work_.string() + "' && systemd-analyze verify '" +
                            unit.string() + "' >verify.txt 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(work_ / "verify.txt");
}

TEST_F(Installed, ManualPagesShowTheCommandLineTheExitCodesAndTheFiles) {
    if (!on_path("groff")) GTEST_SKIP() << "groff is not installed";
    for (const char* page :
         {"stelor", "stelor-loader", "kalibron", "stelor-export", "stelor-selftest"}) {
        // The -P options reach groff's terminal driver and turn off colour, bold and underline.
        // Otherwise a bold letter could be written as letter, backspace, letter, and a search for
        // SYNOPSIS would find nothing.
        const std::string cmd =
            "groff -man -Tutf8 -P-c -P-b -P-u '" +
            (prefix() / "share/man/man1" / (std::string(page) + ".1")).string() + "' >'" +
            (work_ / "page.txt").string() + "' 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << page;
        const std::string text = read_file(work_ / "page.txt");
        for (const char* section : {"SYNOPSIS", "EXIT STATUS"})
            EXPECT_NE(text.find(section), std::string::npos) << page << " " << section << "\n"
                                                             << text;
        if (std::string(page) == "stelor") {
            EXPECT_NE(text.find("FILES"), std::string::npos);
            EXPECT_NE(text.find("planets.ndx"), std::string::npos);
            EXPECT_NE(text.find("share/stelor/"), std::string::npos);
        }
    }
}

TEST_F(Installed, HelpAndVersionPrintAndEndAtOnceWithNoKeyToPress) {
    struct Case {
        const char* program;
        const char* option;
        const char* text;
    } cases[] = {
        {"stelor", "--help", "usage: stelor filename.cfg filename.log [com1 | com2 | lpt]"},
        {"stelor", "--version", "Stelor V5.1 ("},
        {"stelor-loader", "--help", "usage: stelor-loader"},
        {"stelor-loader", "--version", "stelor-loader V5.1"},
        {"kalibron", "--help", "usage: kalibron"},
        {"kalibron", "--version", "Kalibron V5.1 ("},
        {"stelor-selftest", "--help", "usage: stelor-selftest"},
        {"stelor-selftest", "--version", "stelor-selftest V5.1"},
    };
    for (const Case& c : cases) {
        // Standard input stays open and silent: a program that waited for a key would hang.
        int keys[2];
        ASSERT_EQ(pipe(keys), 0);
        const fs::path out = work_ / "out.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, keys[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, keys[1]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string program = (prefix() / "bin" / c.program).string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(c.option), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(keys[0]);
        int status = 0;
        const bool ended = night_wait::wait_for_exit(pid, &status);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        close(keys[1]);
        EXPECT_TRUE(ended) << c.program << " " << c.option << " waits";
        EXPECT_EQ(exit_code(status), 0) << c.program << " " << c.option;
        const std::string text = read_file(out);
        EXPECT_NE(text.find(c.text), std::string::npos) << c.program << " " << c.option << "\n"
                                                        << text;
        EXPECT_EQ(text.find("Press any key"), std::string::npos) << c.program << " " << c.option;
    }
}

TEST_F(Installed, TheDataFilesComeFromTheInstalledFolderWhenTheWorkingDirectoryLacksThem) {
    // A night with sky coordinates needs the catalog, the ephemeris and the shower list; none of
    // them is in the working directory.
    simulate("sky", 3.0, "");
    ASSERT_EQ(run("stelor", "sky.cfg sky.log"), 0) << read_file(work_ / "sky.log");
    const std::string log = read_file(work_ / "sky.log");
    EXPECT_NE(log.find("Reading meteor shower list ... ok!"), std::string::npos) << log;
    EXPECT_NE(log.find("Computing position of Moon and Sun ... ok!"), std::string::npos) << log;
    EXPECT_NE(log.find("Initialize flatfield"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    // A data file in neither place: the message names the file as on disk and both places.
    const fs::path shower_list = prefix() / "share/stelor/stelor.shw";
    // The prefix is shared by all tests, so the list is put back before any check on the result is
    // made. Both folders lie below root_, so the rename is a plain move.
    fs::rename(shower_list, work_ / "kept.shw");
    const int code = run("stelor", "sky.cfg sky2.log");
    fs::rename(work_ / "kept.shw", shower_list);
    EXPECT_EQ(code, -1);
    const std::string failed = read_file(work_ / "sky2.log");
    EXPECT_NE(failed.find("ERROR: Could not open meteor shower list 'stelor.shw' for read "
                          "(neither in '" +
                          work_.string() + "/' nor in '" + (prefix() / "share/stelor/").string() +
                          "')!\n"),
              std::string::npos)
        << failed;
}

TEST_F(Installed, TheFirstNightConfigurationRunsWithACameraAndNothingElse) {
    // The noise map is learned over the first 288 frames (11.5 s); the meteor comes after that.
    simulate("camera", 16.0,
             "meteor start=13.0 duration=0.8 mag=0.0 from=pixel:100,100 to=pixel:200,150\n");
    // The example with only VideoInput edited; nothing else beside it in the working directory.
    std::ifstream example(prefix() / "share/doc/stelor/stelor-first-night.cfg");
    std::ofstream edited(work_ / "first.cfg");
    int video_lines = 0;
    for (std::string line; std::getline(example, line);) {
        // Searching backwards from position 0 can match only at the start of the line, and the
        // space in the pattern excludes longer keys that begin with the same word.
        if (line.rfind("VideoInput ", 0) == 0) {
            line = "VideoInput = camera.mkv";
            ++video_lines;
        }
        edited << line << "\n";
    }
    // Closed explicitly because the program reads the file while this stream is still in scope;
    // unflushed lines would be missing.
    edited.close();
    // A missing example or a differently written key gives 0 here, and the run would then not use
    // the simulated video.
    ASSERT_EQ(video_lines, 1);
    // The simulator's own configuration and star file must go, or the run could not show that the
    // video alone is enough.
    for (const char* f : {"camera.cfg", "camera.ref"}) fs::remove(work_ / f);
    ASSERT_EQ(run("stelor", "first.cfg first.log"), 0) << read_file(work_ / "first.log");
    const std::string log = read_file(work_ / "first.log");
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("Start recognition"), std::string::npos) << log;
    // At PAL's 25 frames per second the meteor starts at frame 13.0 * 25 = 325, after the 288
    // learning frames. The space after the number keeps #1 from matching #10.
    EXPECT_NE(log.find(" Meteor #1 "), std::string::npos) << log;
    // The start of recognition is quiet: no full candidate list of noise in the top rows, taken
    // for a flash or for meteors there.
    EXPECT_EQ(log.find(" Meteor #2 "), std::string::npos) << log;
    EXPECT_EQ(log.find(" Flash #"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(work_ / "flat.raw")) << "the flat field for the next night";
}

TEST_F(Installed, TheLoaderTriesAgainWhenTheCameraCannotBeOpened) {
    // The installed loader with the installed stelor beside it; the camera is not there.
    std::ifstream example(prefix() / "share/doc/stelor/stelor-first-night.cfg");
    std::ofstream edited(work_ / "first.cfg");
    for (std::string line; std::getline(example, line);) {
        if (line.rfind("VideoInput ", 0) == 0) line = "VideoInput = /dev/no-such-camera";
        edited << line << "\n";
    }
    edited.close();
    // Two retries after the first start make three starts, which is the number in the final
    // message. The short pause keeps the test quick.
    EXPECT_EQ(run("stelor-loader", "--camera-retries 2 --camera-pause 0.1 first.cfg first.log"),
              -1);
    const std::string err = read_file(work_ / "console.txt");
    EXPECT_NE(err.find("stelor could not open the video input; try 1 of 2 in 0.1 s"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("try 2 of 2"), std::string::npos) << err;
    EXPECT_NE(err.find("could not be opened in 3 starts; giving up"), std::string::npos) << err;
    // Each start kept the log of the one before.
    EXPECT_TRUE(fs::exists(work_ / "first.000"));
    // Of the three starts, the first two leave the numbered files and the last one leaves
    // first.log.
    EXPECT_TRUE(fs::exists(work_ / "first.001"));
    EXPECT_NE(read_file(work_ / "first.log").find("ERROR: DigAlloc failed!"), std::string::npos);
}

} // namespace
