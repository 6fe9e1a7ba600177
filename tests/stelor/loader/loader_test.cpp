/*
 * Checks how the loader reacts to the end of the program it starts, at two levels. The plain tests
 * call its decision functions directly with made-up statuses and log texts. The fixture tests run
 * the real loader through a shell, in a folder of their own, with a fake stelor in place of the
 * real one. A test scripts the fake through the file `codes`, one line for one start, and then
 * reads `calls`, where the starts leave a line, and `loader.err`, which holds the loader's
 * messages. `codes` must therefore be written before run(), and `calls` removed when a later run
 * in the same test is to be counted alone.
 */
#include "stelor/loader/loader_action.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Counts newline characters, so a last line without its newline is not counted: "a\nb" gives 1.
int count_lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TEST(LoaderAction, MapsEveryExitCode) {
    struct Case {
        int code;
        stelor::loader::Action action;
    } cases[] = {
        {100, stelor::loader::Action::restart}, {99, stelor::loader::Action::rename_log_restart},
        {1, stelor::loader::Action::shut_down}, {0, stelor::loader::Action::finish},
        {-1, stelor::loader::Action::finish},   {2, stelor::loader::Action::finish},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stelor::loader::action_for_exit_code(c.code), c.action) << c.code;
}

TEST(LoaderAction, ReadsTheStatusByteAsSigned) {
    // A wait status carries the exit code in its second byte: 255 << 8 is exit(-1), and 255 read
    // as a signed byte is -1 again. A death by signal leaves that byte 0, so it has to be told
    // apart or it would pass for a normal exit 0.
    EXPECT_EQ(stelor::loader::exit_code_from_status(255 << 8), -1);
    EXPECT_EQ(stelor::loader::exit_code_from_status(100 << 8), 100);
    EXPECT_EQ(stelor::loader::exit_code_from_status(SIGKILL), -1); // ended by a signal
}

TEST(LoaderAction, SplitsCommandsAtBlanksWithoutAShell) {
    char buffer[64];
    char* args[4] = {};
    // Leading, repeated and trailing blanks must give no empty words, and ';' is a character like
    // any other.
    int n = stelor::loader::split_command("  systemctl   poweroff ;rm ", buffer, sizeof buffer,
                                          args, 4);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(args[0], "systemctl");
    EXPECT_STREQ(args[1], "poweroff");
    EXPECT_STREQ(args[2], ";rm");
    EXPECT_EQ(stelor::loader::split_command("   ", buffer, sizeof buffer, args, 4), 0);
}

class LoaderRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("loader-test-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, and leftover `calls` or `codes` of an earlier run
        // would falsify the counts.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the loader starts.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name) << text;
    }
    // A file that is missing reads as an empty string, so the comparison in the test fails instead
    // of an exception ending it.
    std::string read(const std::string& name) {
        std::ifstream in(dir_ / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs the loader in the test folder (restarting at once unless `extra` sets the pause) and
    // returns its exit code (signed).
    int run(const std::string& extra, const std::string& prefix = "") {
        const std::string pause =
            extra.find("--restart-pause") == std::string::npos ? "--restart-pause 0 " : "";
        // The cd comes first so that relative names such as night.log and loader.err land in the
        // test folder. `extra` goes in unquoted: the shell splits it into words, and a test puts
        // its own quotes where a word holds blanks or ';'. loader.err is emptied by each run.
        std::string cmd = "cd '" + dir_.string() + "' && " + prefix +
                          " '" LOADER_PROGRAM "' --stelor '" FAKE_STELOR "' " + pause + extra +
                          " 2>loader.err";
        int status = std::system(cmd.c_str());
        // WEXITSTATUS gives 0 to 255; the cast turns 255 back into the -1 that the tests compare
        // with.
        return static_cast<signed char>(WEXITSTATUS(status));
    }
    // Seconds a call of run() takes.
    double timed_run(const std::string& extra, int* code) {
        const auto begin = std::chrono::steady_clock::now();
        *code = run(extra);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }

    fs::path dir_;
};

TEST_F(LoaderRun, RestartsOnHundredAndPassesArgumentsAndTheLoaderVariable) {
    write("codes", "100\n100\n0\n");
    EXPECT_EQ(run("night.cfg night.log COM1"), 0);
    EXPECT_EQ(read("calls"), "COM|night.cfg|night.log|COM1\n"
                             "COM|night.cfg|night.log|COM1\n"
                             "COM|night.cfg|night.log|COM1\n");
}

TEST_F(LoaderRun, NinetyNineKeepsTheLogUnderTheNextNumber) {
    // Two renames, then an end without one: the first two logs become night.000 and night.001, and
    // the third start writes a new night.log, which is why that holds a single "run".
    write("codes", "99\n99\n255\n"); // 255: exit(-1)
    EXPECT_EQ(run("night.cfg night.log"), -1);
    EXPECT_TRUE(fs::exists(dir_ / "night.000"));
    EXPECT_TRUE(fs::exists(dir_ / "night.001"));
    EXPECT_FALSE(fs::exists(dir_ / "night.002"));
    EXPECT_EQ(read("night.log"), "run\n");
}

TEST_F(LoaderRun, OneRunsTheShutdownCommandWithoutAShell) {
    write("codes", "1\n");
    // The quotes are for the shell of run() only; the loader gets the command as one argument. A
    // second shell would split it at ';' and create `shut` instead.
    EXPECT_EQ(run("--shutdown-command 'touch shut;down' night.cfg night.log"), 0);
    EXPECT_TRUE(fs::exists(dir_ / "shut;down"));
    EXPECT_EQ(read("calls"), "COM|night.cfg|night.log|\n");
}

TEST_F(LoaderRun, AnEmptyShutdownCommandOnlyLogs) {
    write("codes", "1\n");
    EXPECT_EQ(run("--shutdown-command '' night.cfg night.log"), 0);
    EXPECT_NE(read("loader.err").find("no shutdown command"), std::string::npos);
}

TEST_F(LoaderRun, WrongArgumentsGiveUsage) {
    EXPECT_EQ(run("only-one"), 2);
    EXPECT_NE(read("loader.err").find("usage: stelor-loader"), std::string::npos);
    // As `extra` names the option itself, run() adds no pause of its own and the bad value is the
    // only one given.
    EXPECT_EQ(run("--restart-pause soon night.cfg night.log"), 2);
    EXPECT_EQ(run("--restart-pause -1 night.cfg night.log"), 2);
}

TEST_F(LoaderRun, ADeathBySignalIsRestartedAfterAGrowingPause) {
    write("codes", "kill\nkill\nkill\n0\n");
    int code = 0;
    const double took = timed_run("--restart-pause 0.2 night.cfg night.log", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(count_lines(read("calls")), 4);
    // Pauses of 0.2, 0.4 and 0.8 s.
    EXPECT_GE(took, 1.4);
    // The upper bound is wide because the time includes starting the shell and the programs.
    EXPECT_LT(took, 5.0);
    const std::string err = read("loader.err");
    EXPECT_NE(
        err.find("stelor ended by signal 9 (Killed), failure 1 in a row; restarting in 0.2 s"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("failure 3 in a row; restarting in 0.8 s"), std::string::npos) << err;
}

TEST_F(LoaderRun, AProgramThatAsksForItsRestartAtOnceIsNotStartedFasterThanThePause) {
    // Exit 100 at once, over and over: at most one start per pause; SIGTERM ends the loader in a
    // pause.
    std::string codes;
    // Far more codes than 1.3 s can use up, so the loop cannot end because the list does.
    for (int i = 0; i < 200; ++i) codes += "100\n";
    write("codes", codes);
    // The result is ignored: it is the exit code of `timeout`, not the loader's. Starts are due at
    // about 0, 0.3, 0.6, 0.9 and 1.2 s, five in all, and the limits of 3 and 6 allow for a slow
    // machine.
    run("--restart-pause 0.3 night.cfg night.log", "timeout -s TERM 1.3");
    const int starts = count_lines(read("calls"));
    EXPECT_GE(starts, 3);
    EXPECT_LE(starts, 6);
    EXPECT_NE(read("loader.err").find("stopped by signal 15, no restart"), std::string::npos)
        << read("loader.err");
}

TEST_F(LoaderRun, AVideoInputThatCannotBeOpenedIsTriedAgainAFewTimes) {
    // Two failed starts, then the camera is there: the third start runs the night.
    write("codes", "nocamera\nnocamera\n0\n");
    int code = 0;
    const double took =
        timed_run("--camera-pause 0.2 --camera-retries 3 night.cfg night.log", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(count_lines(read("calls")), 3);
    EXPECT_GE(took, 0.4);
    const std::string err = read("loader.err");
    EXPECT_NE(err.find("stelor could not open the video input; try 1 of 3 in 0.2 s"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("try 2 of 3"), std::string::npos) << err;

    // A camera that never comes: the first start and the retries, then -1.
    write("codes", "nocamera\nnocamera\nnocamera\nnocamera\n0\n");
    fs::remove(dir_ / "calls");
    // Two retries after the first start make 3 starts. The lines left over in `codes` would show a
    // start too many, as a fifth start would end with 0.
    EXPECT_EQ(run("--camera-pause 0 --camera-retries 2 night.cfg night.log"), -1);
    EXPECT_EQ(count_lines(read("calls")), 3);
    EXPECT_NE(read("loader.err").find("could not be opened in 3 starts; giving up"),
              std::string::npos);

    // Any other start-up error ends the loader at once.
    write("codes", "255\n0\n");
    fs::remove(dir_ / "calls");
    // Were 255 retried like a missing camera, the second start would read 0 and the result would
    // be 0 with two calls.
    EXPECT_EQ(run("--camera-pause 0 night.cfg night.log"), -1);
    EXPECT_EQ(count_lines(read("calls")), 1);
}

TEST_F(LoaderRun, HelpAndVersionPrintAndEndAtOnce) {
    for (const char* option : {"--help", "--version"}) {
        // Bypasses run(), which would add --stelor and a pause; without its cd the output file
        // needs the full path.
        const std::string cmd = std::string("'" LOADER_PROGRAM "' ") + option + " </dev/null >'" +
                                (dir_ / "out").string() + "'";
        const int status = std::system(cmd.c_str());
        EXPECT_EQ(WEXITSTATUS(status), 0) << option;
        EXPECT_NE(read("out").find("stelor-loader"), std::string::npos) << option;
    }
    EXPECT_FALSE(fs::exists(dir_ / "calls"));
}

TEST(LoaderAction, TellsAVideoInputThatCouldNotBeOpened) {
    EXPECT_TRUE(stelor::loader::camera_not_opened(
        "Allocating resources ... \nERROR: DigAlloc failed!\n/dev/video0: busy\n"));
    // An error line alone is not enough: the text must tell of the video input, or a faulty setup
    // would be retried in vain.
    EXPECT_FALSE(stelor::loader::camera_not_opened(
        "\nERROR: Could not open ephemeris index file 'planets.ndx' for read!\n"));
    EXPECT_FALSE(stelor::loader::camera_not_opened(""));
}

TEST(LoaderAction, CrashPausesDoubleUpToSixtyFourTimes) {
    EXPECT_EQ(stelor::loader::crash_pause_seconds(5.0, 1), 5.0);
    EXPECT_EQ(stelor::loader::crash_pause_seconds(5.0, 2), 10.0);
    // Failure n waits 5 * 2^(n-1) s: the seventh gives 5 * 64 = 320, and later ones stay there.
    EXPECT_EQ(stelor::loader::crash_pause_seconds(5.0, 7), 320.0);
    EXPECT_EQ(stelor::loader::crash_pause_seconds(5.0, 100), 320.0);
}

TEST_F(LoaderRun, TheEndOfTheLoaderSaysWhy) {
    struct Case {
        const char* codes;
        int exit_code;
        const char* said;
    } cases[] = {
        {"badkey\n", -1,
         "stelor-loader: stelor ended with -1 (ERROR: Missing valid entry for FrameSize!); no "
         "restart\n"},
        {"255\n", -1,
         "stelor-loader: stelor ended with -1 (no error in the log 'night.log'); no "
         "restart\n"},
        {"0\n", 0, "stelor-loader: stelor ended with exit code 0; no restart\n"},
    };
    // The cases share one folder, so the second also shows that the error logged in the first is
    // not reported again.
    for (const Case& c : cases) {
        write("codes", c.codes);
        EXPECT_EQ(run("night.cfg night.log"), c.exit_code) << c.codes;
        EXPECT_EQ(read("loader.err"), c.said) << c.codes;
    }
}

TEST(LoaderAction, FindsTheLastErrorLineOfALog) {
    char line[40];
    // The later of the two error lines wins, without its leading blanks and the carriage return.
    EXPECT_TRUE(stelor::loader::last_error_line(
        "a\nERROR: first!\nb\n  ERROR: second one!\r\nPress", line, sizeof line));
    EXPECT_STREQ(line, "ERROR: second one!");
    // Room for 12 leaves 11 characters and the terminator.
    EXPECT_TRUE(stelor::loader::last_error_line("ERROR: a line longer than the room it gets here",
                                                line, 12));
    EXPECT_STREQ(line, "ERROR: a li");
    EXPECT_FALSE(stelor::loader::last_error_line("all went well\n", line, sizeof line));
    // A search without a result empties the buffer, so the line found before does not linger.
    EXPECT_STREQ(line, "");
    EXPECT_FALSE(stelor::loader::last_error_line(nullptr, line, sizeof line));
}

} // namespace
