/*
 * Runs real child processes through ChildProcesses and checks their arguments, standard input,
 * collection and exit status. spawn() starts a child, reap() collects finished ones and returns
 * how many still run, and ended() hands out a kept status. The tests use common Unix programs and
 * a temporary directory for the files the children write.
 */
#include "common/platform/process_spawn.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

class ChildProcessesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp() replaces the X characters in place, so this has to be a writable array.
        char tmpl[] = "/tmp/stelor-spawn-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // rmdir() removes an empty directory only, so a test that writes a file under another name
        // must add it here.
        for (const char* f : {"/out", "/in"}) unlink((dir_ + f).c_str());
        rmdir(dir_.c_str());
    }
    // Reaps until no child runs (at most 10 s).
    static int wait_all(platform::ChildProcesses& c) {
        for (int i = 0; i < 1000 && c.reap() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return c.running();
    }
    static std::string read_file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir_;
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
    // Started behind the back of ChildProcesses. If reap() waited for any child instead of its own
    // process ids, it would take this status and the waitpid() at the end would fail.
    ASSERT_EQ(posix_spawnp(&foreign, "true", nullptr, nullptr, const_cast<char* const*>(true_argv),
                           environ),
              0);

    const char* sleeper[] = {"sleep", "0.3", nullptr};
    ASSERT_TRUE(children.spawn(sleeper));
    ASSERT_TRUE(children.spawn(true_argv));
    // Still 2 even if true has already exited, since a child counts until it is collected.
    EXPECT_EQ(children.running(), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(children.reap(), 1); // true has finished, sleep still runs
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
    const char* sleeper[] = {"sleep", "0.3", nullptr};
    pid_t failed = -1, sleeping = -1;
    ASSERT_TRUE(children.spawn(failing, &failed));
    ASSERT_TRUE(children.spawn(sleeper, &sleeping));
    EXPECT_FALSE(children.ended(sleeping));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    children.reap(); // collected here, its status kept for ended()
    int status = 0;
    // The first query hands over the kept status and forgets it; the next still says ended but
    // gives -1. The value is a raw wait status, so the exit code 3 has to be taken out with
    // WEXITSTATUS.
    EXPECT_TRUE(children.ended(failed, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_TRUE(children.ended(failed, &status)); // asked twice: ended, status no longer known
    EXPECT_EQ(status, -1);
    EXPECT_EQ(wait_all(children), 0);
    // wait_all() collected the sleeper through reap(), and its status is still there to be asked
    // for.
    EXPECT_TRUE(children.ended(sleeping, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
