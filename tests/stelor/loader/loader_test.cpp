#include "stelor/loader/loader_action.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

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
    EXPECT_EQ(stelor::loader::exit_code_from_status(255 << 8), -1);
    EXPECT_EQ(stelor::loader::exit_code_from_status(100 << 8), 100);
    EXPECT_EQ(stelor::loader::exit_code_from_status(SIGKILL), -1); // ended by a signal
}

TEST(LoaderAction, SplitsCommandsAtBlanksWithoutAShell) {
    char buffer[64];
    char* args[4] = {};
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
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name) << text;
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir_ / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs the loader in the test folder and returns its exit code (signed).
    int run(const std::string& extra) {
        std::string cmd = "cd '" + dir_.string() +
                          "' && '" LOADER_PROGRAM "' --stelor '" FAKE_STELOR "' " + extra +
                          " 2>loader.err";
        int status = std::system(cmd.c_str());
        return static_cast<signed char>(WEXITSTATUS(status));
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
    write("codes", "99\n99\n255\n"); // 255: exit(-1)
    EXPECT_EQ(run("night.cfg night.log"), -1);
    EXPECT_TRUE(fs::exists(dir_ / "night.000"));
    EXPECT_TRUE(fs::exists(dir_ / "night.001"));
    EXPECT_FALSE(fs::exists(dir_ / "night.002"));
    EXPECT_EQ(read("night.log"), "run\n");
}

TEST_F(LoaderRun, OneRunsTheShutdownCommandWithoutAShell) {
    write("codes", "1\n");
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
}

} // namespace
