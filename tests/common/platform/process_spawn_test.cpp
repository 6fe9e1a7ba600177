#include "common/platform/process_spawn.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/night_wait.h"

extern char** environ;

namespace {

class ChildProcessesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/stelor-spawn-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        hold_ = dir_ + "/hold";
        ASSERT_EQ(mkfifo(hold_.c_str(), 0600), 0);
    }
    void TearDown() override {
        // A held child left by a failed test ends too.
        const int fd = open(hold_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) close(fd);
        for (const char* f : {"/out", "/in", "/hold"}) unlink((dir_ + f).c_str());
        rmdir(dir_.c_str());
    }
    // Reaps until no child runs (bounded against a hang); the number still running.
    static int wait_all(platform::ChildProcesses& c) {
        night_wait::wait_until([&c] { return c.reap() == 0; });
        return c.running();
    }
    // Whether the child pid has ended (collected already, or waiting to be), not collecting it.
    static bool has_ended(pid_t pid) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno == ECHILD;
        return info.si_pid == pid;
    }
    // Lets the children of held_argv() end: opens the pipe they read and closes it again.
    bool release_held() const {
        int fd = -1;
        night_wait::wait_until([&] {
            fd = open(hold_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fd >= 0;
        });
        if (fd < 0) return false;
        close(fd);
        return true;
    }
    // A program that runs until release_held(): it reads the named pipe to its end.
    const char* const* held_argv() {
        held_[1] = hold_.c_str();
        return held_;
    }
    static std::string read_file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir_;
    std::string hold_;
    const char* held_[3] = {"cat", nullptr, nullptr};
};

TEST_F(ChildProcessesTest, ArgumentsArriveUnchangedAndNoZombieStays) {
    platform::ChildProcesses children;
    const std::string out = dir_ + "/out";
    // A shell parsing this text would change it. As $1 in double quotes it passes through
    // literally, and printf %s adds no newline, so the file must equal it exactly.
    const std::string arg = "arg with blanks and \"quotes\", 'single', $HOME; | * `x` \\";
    // sh is only the started program here; the arguments are passed as a vector, not parsed.
    const char* argv[] = {"sh",        "-c",   "printf %s \"$1\" > \"$2\"", "sh", arg.c_str(),
                          out.c_str(), nullptr};
    pid_t pid = -1;
    ASSERT_TRUE(children.spawn(argv, &pid));
    EXPECT_GT(pid, 0);
    EXPECT_EQ(wait_all(children), 0);
    EXPECT_EQ(read_file(out), arg);
    // waitpid() failing with ECHILD shows that the child's status was already taken; a zombie
    // would also still have its /proc entry.
    errno = 0;
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "the child has been collected";
    EXPECT_NE(access(("/proc/" + std::to_string(pid)).c_str(), F_OK), 0);
}

TEST_F(ChildProcessesTest, ChildReadsNothingFromOurStandardInput) {
    platform::ChildProcesses children;
    const std::string out = dir_ + "/out";
    const char* argv[] = {"sh", "-c", "cat > \"$1\"", "sh", out.c_str(), nullptr};
    ASSERT_TRUE(children.spawn(argv));
    EXPECT_EQ(wait_all(children), 0);
    EXPECT_EQ(read_file(out), "");
}

TEST_F(ChildProcessesTest, StartingCollectsFinishedChildrenAndLeavesOthersAlone) {
    platform::ChildProcesses children;
    // A child of the program that was not started here: its status stays for its owner.
    const char* true_argv[] = {"true", nullptr};
    pid_t foreign = -1;
    ASSERT_EQ(posix_spawnp(&foreign, "true", nullptr, nullptr, const_cast<char* const*>(true_argv),
                           environ),
              0);

    pid_t finished = -1;
    ASSERT_TRUE(children.spawn(held_argv()));
    ASSERT_TRUE(children.spawn(true_argv, &finished));
    EXPECT_EQ(children.running(), 2);
    ASSERT_TRUE(night_wait::wait_until([&] { return has_ended(finished); })) << "true did not end";
    EXPECT_EQ(children.reap(), 1); // true has finished, the held child still runs
    EXPECT_TRUE(release_held());
    EXPECT_EQ(wait_all(children), 0);

    int status = -1;
    EXPECT_EQ(waitpid(foreign, &status, 0), foreign);
    EXPECT_TRUE(WIFEXITED(status));
}

TEST_F(ChildProcessesTest, AMissingProgramFailsToStart) {
    platform::ChildProcesses children;
    const char* argv[] = {"no-such-program-stelor", "x", nullptr};
    // The failure is reported by spawn() itself, with no child left to collect. An argument list
    // without a program name is refused too.
    EXPECT_FALSE(children.spawn(argv));
    EXPECT_EQ(children.last_error(), ENOENT);
    EXPECT_EQ(children.running(), 0);
    const char* empty[] = {nullptr};
    EXPECT_FALSE(children.spawn(empty));
}

TEST_F(ChildProcessesTest, TheExitStatusOfAChildIsKeptUntilAsked) {
    platform::ChildProcesses children;
    const char* failing[] = {"sh", "-c", "exit 3", nullptr};
    pid_t failed = -1, held = -1;
    ASSERT_TRUE(children.spawn(failing, &failed));
    ASSERT_TRUE(children.spawn(held_argv(), &held));
    EXPECT_FALSE(children.ended(held));
    ASSERT_TRUE(night_wait::wait_until([&] { return has_ended(failed); }))
        << "sh -c 'exit 3' did not end";
    children.reap(); // collected here, its status kept for ended()
    int status = 0;
    EXPECT_TRUE(children.ended(failed, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_TRUE(children.ended(failed, &status)); // asked twice: ended, status no longer known
    EXPECT_EQ(status, -1);
    EXPECT_FALSE(children.ended(held));
    EXPECT_TRUE(release_held());
    EXPECT_EQ(wait_all(children), 0);
    EXPECT_TRUE(children.ended(held, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
