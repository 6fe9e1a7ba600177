// The real stelor program under the faults of an unattended night: serial consumers that stop
// reading, kills and hang-ups, closed pipes, full disks, bad log arguments, a second instance,
// a video whose time stamps jump back and an output folder that cannot be made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "stelor/output/temp_dir.h"
#include "support/night_wait.h"

namespace {

using testing_support::count_of;
using testing_support::read_file;

namespace fs = std::filesystem;

constexpr int timed_out = -1000;
constexpr std::size_t flat_size = 384u * 288u;

class StelorFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("stelor-faults-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        values_ = {
            {"@VIDEO@", "video.y4m"}, {"@QUIT@", "0"},          {"@DELAY@", "0"},
            {"@RESOLUTION@", "full"}, {"@PING@", "no"},         {"@PINGDEVICE@", "/dev/null"},
            {"@END@", "6 0 0"},       {"@OLDFLAT@", "no"},      {"@RESTART@", "no"},
            {"@BGRATE@", "0"},        {"@TAPESTART@", "21 0 0"}};
    }
    void TearDown() override {
        for (pid_t pid : started_) {
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        std::error_code ignored;
        if (!HasFailure()) fs::remove_all(dir_, ignored);
    }

    // A PAL test pattern of the given length (seconds) in the test folder.
    void make_video(const std::string& name, double seconds, const std::string& extra = "") {
        std::string cmd = "cd '" + dir_.string() +
                          "' && ffmpeg -v error -y -f lavfi -i testsrc=size=384x288:rate=25 -t " +
                          std::to_string(seconds) + " " +
                          (extra.empty() ? "-vf format=gray -pix_fmt gray" : extra) + " " + name;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    void write_config(const std::string& name = "stelor.cfg", const std::string& extra = "") {
        std::string text = read_file(fs::path(STELOR_SOURCE_DIR) / "tests/stelor/run/e2e/base.cfg");
        for (const auto& [key, value] : values_) {
            for (std::size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), value);
        }
        std::ofstream(dir_ / name) << text << extra;
    }

    // Starts stelor in `folder` (the test folder by default) with its input from /dev/null and
    // its console output in console.txt of the test folder.
    pid_t start(const std::vector<std::string>& args, const fs::path& folder = {}) {
        const fs::path where = folder.empty() ? dir_ : folder;
        const std::string console_path = (dir_ / "console.txt").string();
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(where.c_str()) != 0) _exit(127);
            int in = open("/dev/null", O_RDONLY);
            int out = open(console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            std::vector<char*> argv{const_cast<char*>(STELOR_PROGRAM)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(STELOR_PROGRAM, argv.data());
            _exit(127);
        }
        if (pid > 0) started_.push_back(pid);
        return pid;
    }

    // The exit code (signed) of a started run, or timed_out when it still ran after the bound of
    // a hang (the run is then killed).
    int finish(pid_t pid) {
        int status = 0;
        if (!night_wait::wait_for_exit(pid, &status)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return timed_out;
        }
        if (WIFEXITED(status)) return static_cast<signed char>(WEXITSTATUS(status));
        return -2000 - WTERMSIG(status);
    }

    int run(const std::vector<std::string>& args) { return finish(start(args)); }

    // Waits (at most a minute) until the file in the test folder holds the text.
    bool wait_for(const std::string& file, const std::string& text) {
        return night_wait::wait_for_text(dir_ / file, text);
    }

    std::string log(const std::string& name = "stelor.log") { return read_file(dir_ / name); }
    std::string console() { return read_file(dir_ / "console.txt"); }
    // The ends of the console output and the log, for a failing test.
    std::string why() {
        return night_wait::tail(dir_ / "console.txt") + night_wait::tail(dir_ / "stelor.log");
    }

    fs::path dir_;
    std::map<std::string, std::string> values_;
    std::vector<pid_t> started_;
};

// A pseudo-terminal whose other end nobody reads, its buffer already full: a stalled serial
// consumer.
class StalledPty {
  public:
    StalledPty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        char name[128];
        if (ptsname_r(master_, name, sizeof name) != 0) return;
        path_ = name;
        slave_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (slave_ < 0) return;
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        // The terminal layer moves written data on a little later: fill until nothing more goes
        // in.
        const std::string block(1024, 'x');
        for (bool took = true; took; usleep(50000)) {
            took = false;
            while (write(slave_, block.data(), block.size()) > 0) took = true;
        }
    }
    ~StalledPty() {
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    bool ok() const { return slave_ >= 0; }
    const std::string& path() const { return path_; }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

TEST_F(StelorFaults, StalledSerialPortsNeitherStopTheNightNorItsStop) {
    // The log port and the ping port are terminals nobody reads: the night runs on, reports the
    // bytes it had to drop, and a SIGTERM still ends it in order.
    StalledPty log_port, ping_port;
    ASSERT_TRUE(log_port.ok() && ping_port.ok());
    make_video("video.y4m", 30.0);
    values_["@DELAY@"] = "20";
    values_["@PING@"] = "yes";
    values_["@PINGDEVICE@"] = ping_port.path();
    write_config("stelor.cfg", "SerialDevice1 = " + log_port.path() + "\n");
    const pid_t pid = start({"stelor.cfg", "stelor.log", "com1"});
    // The learning's 288 frames, at 20 ms each at least: a few frame-rate pings.
    ASSERT_TRUE(wait_for("stelor.log", "Start recognition")) << why();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(pid), 0) << why();
    const std::string text = log();
    EXPECT_NE(text.find(" End of recognition request!\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Freeing resources and finishing ... ok!\n"), std::string::npos);
    EXPECT_NE(text.find(" bytes could not be sent to the serial log port!\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" bytes could not be sent to the serial ping port!\n"), std::string::npos)
        << text;
    EXPECT_EQ(fs::file_size(dir_ / "flat.raw"), flat_size);
}

TEST_F(StelorFaults, AKilledNightLeavesTheFlatFieldForTheNext) {
    // OldFlatField and NewFlatField are the same file: a night killed halfway leaves the last
    // night's flat field whole, and the next night starts with it.
    make_video("video.y4m", 20.0);
    write_config();
    make_video("short.y4m", 1.0);
    values_["@VIDEO@"] = "short.y4m";
    write_config("first.cfg");
    ASSERT_EQ(run({"first.cfg", "first.log"}), 0) << read_file(dir_ / "first.log");
    const std::string flat = read_file(dir_ / "flat.raw");
    ASSERT_EQ(flat.size(), flat_size);

    values_["@VIDEO@"] = "video.y4m";
    values_["@OLDFLAT@"] = "yes";
    values_["@DELAY@"] = "20";
    write_config();
    const pid_t pid = start({"stelor.cfg", "stelor.log"});
    ASSERT_TRUE(wait_for("stelor.log", "Start recognition")) << why();
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    finish(pid);
    EXPECT_EQ(read_file(dir_ / "flat.raw"), flat);

    values_["@DELAY@"] = "0";
    values_["@VIDEO@"] = "short.y4m";
    write_config();
    EXPECT_EQ(run({"stelor.cfg", "next.log"}), 0) << log("next.log");
    EXPECT_NE(log("next.log").find("Reading flatfield ... ok!\n"), std::string::npos)
        << log("next.log");
    EXPECT_FALSE(fs::exists(dir_ / "flat.raw.tmp"));
}

TEST_F(StelorFaults, AHangUpEndsTheNightInOrder) {
    make_video("video.y4m", 20.0);
    values_["@DELAY@"] = "20";
    write_config();
    const pid_t pid = start({"stelor.cfg", "stelor.log"});
    ASSERT_TRUE(wait_for("stelor.log", "Initialize flatfield")) << why();
    ASSERT_EQ(kill(pid, SIGHUP), 0);
    EXPECT_EQ(finish(pid), 0) << why();
    const std::string text = log();
    EXPECT_NE(text.find(" End of recognition request!\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Saving flatfield ... ok!\n"), std::string::npos) << text;
    EXPECT_EQ(fs::file_size(dir_ / "flat.raw"), flat_size);
}

TEST_F(StelorFaults, AClosedStandardOutputEndsOnlyThatOutput) {
    // "stelor ... lpt | head": the reader goes away after the first lines; the night goes on to
    // its end with the log complete.
    make_video("video.y4m", 3.0);
    write_config();
    const std::string cmd = "cd '" + dir_.string() +
                            "' && ( '" STELOR_PROGRAM
                            "' stelor.cfg stelor.log lpt </dev/null; echo $? > code ) | head -n 2 "
                            ">head.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    night_wait::wait_until([&] { return !read_file(dir_ / "code").empty(); });
    EXPECT_EQ(read_file(dir_ / "code"), "0\n");
    EXPECT_NE(log().find("Freeing resources and finishing ... ok!\n"), std::string::npos) << log();
    EXPECT_EQ(fs::file_size(dir_ / "flat.raw"), flat_size);
}

TEST_F(StelorFaults, ABadLogArgumentIsRefused) {
    make_video("video.y4m", 0.4);
    write_config();
    const std::string config = read_file(dir_ / "stelor.cfg");
    fs::create_directory(dir_ / "logs");
    EXPECT_EQ(run({"stelor.cfg", "logs"}), -1);
    EXPECT_NE(console().find("ERROR: Logfile 'logs' is a directory!\n"), std::string::npos)
        << console();
    EXPECT_TRUE(fs::is_directory(dir_ / "logs"));
    EXPECT_FALSE(fs::exists(dir_ / "logs.000"));
    EXPECT_EQ(run({"stelor.cfg", "."}), -1);
    EXPECT_TRUE(fs::exists(dir_ / "stelor.cfg"));

    EXPECT_EQ(run({"stelor.cfg", "stelor.cfg"}), -1);
    EXPECT_NE(console().find("ERROR: Logfile 'stelor.cfg' is the configuration file"),
              std::string::npos)
        << console();
    EXPECT_EQ(read_file(dir_ / "stelor.cfg"), config);
    EXPECT_FALSE(fs::exists(dir_ / "stelor.000"));

    // Every old-log name taken: the newest old log is kept all the same, under the oldest name.
    std::ofstream(dir_ / "n.log") << "the night before\n";
    for (int k = 0; k <= 1000; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "n.%03i", k);
        std::ofstream(dir_ / name) << "";
    }
    EXPECT_EQ(run({"stelor.cfg", "n.log"}), 0) << console();
    const std::string kept =
        read_file(dir_ / "n.log").find("was replaced by the last log!") != std::string::npos
            ? "found"
            : read_file(dir_ / "n.log");
    EXPECT_EQ(kept, "found");
    int holding = 0;
    for (int k = 0; k <= 1000; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "n.%03i", k);
        if (read_file(dir_ / name) == "the night before\n") ++holding;
    }
    EXPECT_EQ(holding, 1);
}

TEST_F(StelorFaults, ALogThatCannotBeWrittenIsReportedAndEndsWithItsOwnCode) {
    // A file size limit makes the disk "full" after 2 KiB: the log stops mid-line, the rest of
    // the night's messages reach the console, and the exit code tells of it.
    make_video("video.y4m", 1.0);
    write_config();
    const std::string cmd = "cd '" + dir_.string() +
                            "' && ulimit -f 4 && '" STELOR_PROGRAM
                            "' stelor.cfg stelor.log </dev/null >console.txt 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << console();
    const std::string shown = console();
    EXPECT_NE(shown.find("ERROR: Could not write to logfile 'stelor.log': File too large!\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Freeing resources and finishing ... ok!\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("ERROR: Could not write new flatfield 'flat.raw'!"), std::string::npos)
        << shown;
    EXPECT_EQ(count_of(shown, "Could not write to logfile"), 1);
    EXPECT_LE(fs::file_size(dir_ / "stelor.log"), 2048u);
}

TEST_F(StelorFaults, AFullFileSystemIsReportedAndEndsWithItsOwnCode) {
    // A real full file system, where a small tmpfs can be mounted (as root): the night runs in
    // it with one page left.
    make_video("video.y4m", 1.0);
    const fs::path full = dir_ / "full";
    fs::create_directory(full);
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    struct Unmount {
        fs::path p;
        ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
    } unmount{full};
    values_["@VIDEO@"] = (dir_ / "video.y4m").string();
    write_config("full/stelor.cfg");
    struct statvfs fs_info;
    ASSERT_EQ(statvfs(full.c_str(), &fs_info), 0);
    const std::size_t free_bytes = fs_info.f_bavail * fs_info.f_frsize;
    {
        std::ofstream filler(full / "filler", std::ios::binary);
        filler << std::string(free_bytes - 4096, 'f');
    }
    EXPECT_EQ(finish(start({"stelor.cfg", "stelor.log"}, full)), 3);
    const std::string shown = console();
    EXPECT_NE(
        shown.find("ERROR: Could not write to logfile 'stelor.log': No space left on device!"),
        std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Freeing resources and finishing ... ok!\n"), std::string::npos) << shown;
}

TEST_F(StelorFaults, ASecondInstanceInTheSameFolderIsRefused) {
    make_video("video.y4m", 20.0);
    values_["@DELAY@"] = "20";
    write_config();
    const pid_t first = start({"stelor.cfg", "stelor.log"});
    ASSERT_TRUE(wait_for("stelor.log", "Initialize flatfield")) << why();
    const std::string first_log = log();
    fs::create_directory(dir_ / "second");
    // The second one's console goes to its own file; its log argument is the first one's.
    const std::string cmd = "cd '" + dir_.string() +
                            "' && '" STELOR_PROGRAM
                            "' stelor.cfg stelor.log </dev/null >second/console.txt 2>&1";
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(static_cast<signed char>(WEXITSTATUS(status)), -1);
    EXPECT_NE(read_file(dir_ / "second/console.txt")
                  .find("ERROR: Stelor is already running in '" + dir_.string() + "/' (process " +
                        std::to_string(first) + ")!\n"),
              std::string::npos)
        << read_file(dir_ / "second/console.txt");
    EXPECT_FALSE(fs::exists(dir_ / "stelor.000")); // the first one's log stays where it is
    EXPECT_EQ(log().substr(0, first_log.size()), first_log);
    kill(first, SIGTERM);
    EXPECT_EQ(finish(first), 0) << why();
    // Once the first has ended the folder is free again.
    values_["@DELAY@"] = "0";
    make_video("short.y4m", 0.4);
    values_["@VIDEO@"] = "short.y4m";
    write_config();
    EXPECT_EQ(run({"stelor.cfg", "again.log"}), 0) << console();
}

TEST_F(StelorFaults, ALinkedLockFileIsRefused) {
    // Two working folders whose lock files link to one file (or to none) would not keep each
    // other out.
    make_video("video.y4m", 0.4);
    write_config();
    fs::create_symlink(dir_ / "elsewhere.lck", dir_ / "stelor.lck");
    EXPECT_EQ(run({"stelor.cfg", "stelor.log"}), -1) << console();
    const std::string shown = console();
    EXPECT_NE(
        shown.find("ERROR: Lock file '" + dir_.string() + "/stelor.lck' is not a regular file!"),
        std::string::npos)
        << shown;
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere.lck"));
}

TEST_F(StelorFaults, AClipLeftUnfinishedByAKilledRunIsRemovedAtTheNextStart) {
    make_video("video.y4m", 0.4);
    write_config();
    fs::create_directories(dir_ / "out/20260812");
    const fs::path part = dir_ / "out/20260812/me004.mp4.part";
    std::ofstream(part) << "a clip cut off by a kill";
    fs::last_write_time(part, fs::file_time_type::clock::now() - std::chrono::hours(2));
    EXPECT_EQ(run({"stelor.cfg", "stelor.log"}), 0) << console();
    EXPECT_FALSE(fs::exists(part));
    EXPECT_NE(log().find("Removing unfinished clip 'me004.mp4.part' ... ok!\n"), std::string::npos)
        << log();
}

TEST_F(StelorFaults, AStationWhoseOldLogNamesRanOutStillStarts) {
    // A camera down for a day: every failed start keeps its log, until every name up to
    // stelor.1000 is taken. The camera's next failure and the start after it, once it is back,
    // each reuse the oldest name and say so in their log.
    const auto now = fs::file_time_type::clock::now();
    for (int k = 0; k <= 1000; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "stelor.%03i", k);
        std::ofstream(dir_ / name) << "failed start " << k << "\n";
        fs::last_write_time(dir_ / name, now - std::chrono::minutes(2000 - k));
    }
    std::ofstream(dir_ / "stelor.log") << "the last failed start\n";
    values_["@VIDEO@"] = "no-camera-here.y4m";
    write_config();
    EXPECT_EQ(run({"stelor.cfg", "stelor.log"}), -1) << console();
    EXPECT_NE(log().find("WARNING: All names of old logs up to 'stelor.1000' were taken: the "
                         "oldest, 'stelor.000', was replaced by the last log!\n"),
              std::string::npos)
        << log();
    EXPECT_EQ(read_file(dir_ / "stelor.000"), "the last failed start\n");
    make_video("video.y4m", 0.4);
    values_["@VIDEO@"] = "video.y4m";
    write_config();
    EXPECT_EQ(run({"stelor.cfg", "stelor.log"}), 0) << console();
    EXPECT_NE(log().find("the oldest, 'stelor.001', was replaced"), std::string::npos) << log();
    EXPECT_NE(log().find("End of video input!"), std::string::npos) << log();
    EXPECT_NE(read_file(dir_ / "stelor.001").find("DigAlloc failed!"), std::string::npos);
}

// A video input that cannot be opened: the log gives FFmpeg's reason on the line after
// "DigAlloc failed!", once.
TEST_F(StelorFaults, AVideoInputThatCannotBeOpenedIsLoggedWithItsReason) {
    std::ofstream(dir_ / "garbage.y4m") << "this is not a video\n";
    struct Case {
        const char* input;
        const char* reason;
    };
    const Case cases[] = {
        {"no-camera-here.y4m", "no-camera-here.y4m: No such file or directory\n"},
        {"garbage.y4m", "garbage.y4m: "}, // the demuxer's own words
    };
    for (const Case& c : cases) {
        values_["@VIDEO@"] = c.input;
        write_config();
        fs::remove(dir_ / "stelor.log");
        EXPECT_EQ(run({"stelor.cfg", "stelor.log"}), -1) << console();
        EXPECT_NE(log().find(std::string("\nERROR: DigAlloc failed!\n") + c.reason),
                  std::string::npos)
            << log();
        EXPECT_EQ(count_of(log(), "DigAlloc failed!"), 1) << log();
    }
}

TEST_F(StelorFaults, AMisspeltKeyIsShownWithItsLineAndTheKeyItMeans) {
    make_video("video.y4m", 0.4);
    write_config("stelor.cfg", "VidoeInput = /dev/video7\nFloorThreshold=1.5\n");
    const int lines = count_of(read_file(dir_ / "stelor.cfg"), "\n");
    EXPECT_EQ(run({"stelor.cfg", "stelor.log"}), 0) << console();
    EXPECT_NE(log().find("WARNING: Ignoring unknown entry 'VidoeInput' (line " +
                         std::to_string(lines - 1) + "), did you mean 'VideoInput'?\n"),
              std::string::npos)
        << log();
    EXPECT_NE(log().find("WARNING: Ignoring line " + std::to_string(lines) +
                         ": 'FloorThreshold' needs a blank before its '='"),
              std::string::npos)
        << log();
}

TEST_F(StelorFaults, TimesGoOnAcrossAJumpBackOfTheTimeStamps) {
    // Two recordings of 2 s each, concatenated as MPEG transport streams: the second one's time
    // stamps start again. The frame time goes on, and the jump is logged once.
    make_video("a.ts", 2.0, "-pix_fmt yuv420p -c:v mpeg2video -q:v 2");
    make_video("b.ts", 2.0, "-pix_fmt yuv420p -c:v mpeg2video -q:v 2");
    ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && cat a.ts b.ts > video.ts").c_str()), 0);
    values_["@VIDEO@"] = "video.ts";
    write_config();
    EXPECT_EQ(run({"stelor.cfg", "stelor.log"}), 0) << console();
    const std::string text = log();
    EXPECT_NE(text.find("21:00:03 End of video input!\n"), std::string::npos) << text;
    EXPECT_EQ(count_of(text, "WARNING: The time stamps of the video jump back"), 1) << text;
}

TEST_F(StelorFaults, ALongWorkingFolderIsUsedWholeOrRefusedWithItsReason) {
    // The configuration holds absolute folders of up to 255 characters with their '/': a working
    // folder that fits (with its BaseDirectory, out/) is used whole, a longer one is refused with
    // its reason, never shortened or replaced by another folder.
    make_video("video.y4m", 0.4);
    const struct {
        std::size_t length;
        bool runs;
    } cases[] = {{245, true}, {250, true}, {255, false}, {300, false}}; // 250: out/ has 255
    for (const auto& c : cases) {
        fs::path folder = dir_ / std::to_string(c.length);
        while (folder.string().size() + 101 < c.length) folder /= std::string(100, 'w');
        folder /= std::string(c.length - folder.string().size() - 1, 'w');
        ASSERT_EQ(folder.string().size(), c.length);
        fs::create_directories(folder);
        fs::copy_file(dir_ / "video.y4m", folder / "video.y4m");
        write_config();
        fs::copy_file(dir_ / "stelor.cfg", folder / "stelor.cfg");
        const int code = finish(start({"stelor.cfg", "stelor.log"}, folder));
        const std::string text = read_file(folder / "stelor.log");
        if (c.runs) {
            EXPECT_EQ(code, 0) << c.length << "\n" << console() << text;
            EXPECT_NE(text.find(" End of video input!\n"), std::string::npos) << c.length << "\n"
                                                                              << text;
            EXPECT_TRUE(fs::is_directory(folder / "out/20260812")) << c.length;
        } else {
            EXPECT_EQ(code, -1) << c.length << "\n" << console() << text;
            // The message text holds 259 characters: a long path's end is cut off.
            EXPECT_NE(text.find("ERROR: The working directory is longer than 254 characters: '" +
                                folder.string().substr(0, 150)),
                      std::string::npos)
                << c.length << "\n"
                << text;
            EXPECT_FALSE(fs::exists(folder / "out")) << c.length;
        }
        EXPECT_FALSE(fs::exists(dir_ / "stelor.log")) << c.length;
    }
}

TEST_F(StelorFaults, AnOutputFolderThatCannotBeMadeIsReported) {
    make_video("video.y4m", 0.4);
    write_config();
    fs::create_directory(dir_ / "out");
    std::ofstream(dir_ / "out/20260812") << "a file where the night's folder should be\n";
    EXPECT_EQ(run({"stelor.cfg", "stelor.log"}), -1);
    const std::string text = log();
    EXPECT_EQ(text.find("Creating auto-subdirectory '20260812' ... ok!"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Creating auto-subdirectory '20260812' ... \nERROR: Could not create "
                        "auto-subdirectory '" +
                        dir_.string() + "/out/20260812': Not a directory!\n"),
              std::string::npos)
        << text;
}

} // namespace
