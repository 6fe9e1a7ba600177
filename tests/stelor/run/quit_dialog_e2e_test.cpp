// ESC during a night without video signal asks before it ends the night, as everywhere else:
// a camera on a named pipe that falls silent, keys typed on standard input once the log and the
// console show the state they are meant for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "stelor/output/temp_dir.h"
#include "support/base_config.h"
#include "support/night_wait.h"

namespace {

namespace fs = std::filesystem;

using testing_support::base_config;
using testing_support::read_file;

class QuitDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("stelor-quit-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (keys_ >= 0) close(keys_);
        if (camera_ >= 0) close(camera_);
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // Starts stelor on a camera pipe that got 40 frames and then nothing; its keys come from
    // keys_, its console goes to console.txt.
    void start_silent_camera() {
        const std::string make = "cd '" + dir_.string() +
                                 "' && ffmpeg -v error -y -f lavfi -i "
                                 "testsrc=size=384x288:rate=25 -t 1.6 -vf format=gray "
                                 "-pix_fmt gray camera.y4m";
        ASSERT_EQ(std::system(make.c_str()), 0);
        std::string config = base_config({{"@VIDEO@", "camera"}, {"@END@", "6 0 0"}});
        std::ofstream(dir_ / "stelor.cfg") << config;
        ASSERT_EQ(mkfifo((dir_ / "camera").c_str(), 0600), 0);
        // Read and write: the pipe stays open, so the camera never ends, it only falls silent.
        camera_ = open((dir_ / "camera").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(camera_, 0);
        int keys[2];
        ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
        keys_ = keys[1];
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(127);
            const int out = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(keys[0], 0);
            dup2(out, 1);
            dup2(out, 2);
            execl(STELOR_PROGRAM, STELOR_PROGRAM, "stelor.cfg", "stelor.log",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(keys[0]);
        ASSERT_GT(pid_, 0);
        const std::string frames = read_file(dir_ / "camera.y4m");
        ASSERT_EQ(write(camera_, frames.data(), frames.size()),
                  static_cast<ssize_t>(frames.size()));
        type(" "); // starts the tape
    }

    void type(const char* keys) {
        ASSERT_EQ(write(keys_, keys, std::char_traits<char>::length(keys)),
                  static_cast<ssize_t>(std::char_traits<char>::length(keys)));
    }

    // Waits until the file holds `text` `times` times (a bound of a minute on a hang).
    bool wait_for(const char* file, const std::string& text, int times = 1) {
        return night_wait::wait_until([&] {
            const std::string all = read_file(dir_ / file);
            int found = 0;
            for (std::size_t at = all.find(text); at != std::string::npos;
                 at = all.find(text, at + 1))
                ++found;
            return found >= times;
        });
    }

    // The exit code (signed) once the run has ended (a bound of a minute on a hang).
    int finish() {
        int status = 0;
        if (!night_wait::wait_for_exit(pid_, &status)) return -1000;
        pid_ = 0;
        return WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -999;
    }

    std::string tails() {
        return "--- console\n" + read_file(dir_ / "console.txt") + "--- log\n" +
               read_file(dir_ / "stelor.log");
    }

    fs::path dir_;
    pid_t pid_ = 0;
    int keys_ = -1, camera_ = -1;
};

TEST_F(QuitDialog, EscapeWithoutVideoSignalAsksAndOnlyYesEnds) {
    start_silent_camera();
    ASSERT_TRUE(wait_for("stelor.log", "WARNING: No video signal present!")) << tails();
    const std::string question = "Do you really want to leave Stelor (y/n)?";
    type("\x1b");
    ASSERT_TRUE(wait_for("console.txt", question)) << tails();
    type("n"); // no: the night goes on
    type("\x1b");
    ASSERT_TRUE(wait_for("console.txt", question, 2)) << tails();
    EXPECT_EQ(waitpid(pid_, nullptr, WNOHANG), 0) << "the night ended without its yes\n" << tails();
    type("y");
    EXPECT_EQ(finish(), 0) << tails();
    EXPECT_NE(read_file(dir_ / "stelor.log").find("End of recognition request"), std::string::npos)
        << tails();
}

} // namespace
