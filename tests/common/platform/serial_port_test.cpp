/*
 * Checks the serial port against pseudo-terminals, so no hardware is needed: how a device path is
 * chosen, which line settings are applied, that bytes pass unchanged, that a second open is
 * refused, and what happens when the other end stops reading. The tests that need two connected
 * ends let socat create them and take the device names from its log. Ports are used in the order
 * open, configure, write; the stalled reader is played by a pseudo-terminal whose master side is
 * simply left unread.
 */
#include "common/platform/serial_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "support/night_wait.h"
#include "support/thread_state.h"

extern char** environ;

namespace {

TEST(SerialDevicePath, ComNamesTtySUnlessADeviceIsConfigured) {
    char path[64];
    ASSERT_TRUE(platform::serial_device_path(1, nullptr, path, sizeof path));
    EXPECT_STREQ(path, "/dev/ttyS0");
    ASSERT_TRUE(platform::serial_device_path(10, "", path, sizeof path));
    // The device number is one less than the port number: 10 gives ttyS9, and 0 is refused below
    // because nothing comes before ttyS0.
    EXPECT_STREQ(path, "/dev/ttyS9");
    ASSERT_TRUE(platform::serial_device_path(2, "/dev/ttyUSB0", path, sizeof path));
    EXPECT_STREQ(path, "/dev/ttyUSB0");
    EXPECT_FALSE(platform::serial_device_path(0, nullptr, path, sizeof path));
    // The path needs 13 bytes with its terminator. When it doesn't fit, the buffer is left as an
    // empty string, not a cut-off path that might name another device.
    char small[8];
    EXPECT_FALSE(platform::serial_device_path(1, "/dev/ttyUSB0", small, sizeof small));
    EXPECT_STREQ(small, "");
}

// A pair of connected pseudo-terminals made by socat, as a null-modem cable between two ports.
class SocatPair : public ::testing::Test {
  protected:
    // Starts socat with its standard error on a pipe and reads the log until both ends are
    // connected, then picks the two device names out of it. A test body therefore runs only once
    // a_ and b_ can be opened.
    void SetUp() override {
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&fa, err[0]);
        const char* argv[] = {"socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0", nullptr};
        const int rc =
            posix_spawnp(&pid_, "socat", &fa, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        // Our copy of the write end must go, or read() would never report end of file if socat
        // ended early.
        close(err[1]);
        ASSERT_EQ(rc, 0) << "socat is needed (scripts/setup installs it)";
        // socat reports "... N PTY is /dev/pts/K" for each end, then "starting data transfer".
        std::string log;
        pollfd p{err[0], POLLIN, 0};
        // The 60 seconds apply to each wait for more output, not to the whole start.
        while (poll(&p, 1, 60000) > 0) {
            char buf[512];
            ssize_t n = read(err[0], buf, sizeof buf);
            if (n <= 0) break;
            log.append(buf, static_cast<size_t>(n));
            if (log.find("starting data transfer") != std::string::npos) break;
        }
        // The read end stays open until TearDown(): socat writing its log to a pipe without a
        // reader would get SIGPIPE.
        stderr_fd_ = err[0];
        size_t at = 0;
        for (std::string* name : {&a_, &b_}) {
            at = log.find("PTY is ", at);
            ASSERT_NE(at, std::string::npos) << log;
            // Skips the 7 characters of "PTY is ". The second round searches on from here and so
            // finds the second name, not the first again.
            at += 7;
            size_t end = log.find('\n', at);
            *name = log.substr(at, end - at);
        }
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            // Collects the killed child so that no zombie stays behind.
            waitpid(pid_, nullptr, 0);
        }
        if (stderr_fd_ >= 0) close(stderr_fd_);
    }

    pid_t pid_ = -1;
    int stderr_fd_ = -1;
    std::string a_;
    std::string b_;
};

TEST_F(SocatPair, BytesWrittenAt115200EightNOneArriveAtTheOtherEnd) {
    platform::SerialPort port;
    ASSERT_TRUE(port.open(a_.c_str()));
    ASSERT_TRUE(port.configure());
    // The settings are read back from the terminal itself, so they show what took effect, not just
    // what configure() returned.
    termios t{};
    ASSERT_EQ(tcgetattr(port.fd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (INPCK | IXON | IXOFF), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u) << "output must be raw: \\n stays one byte";

    const int other = open(b_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(other, &raw), 0);
    // The receiving end must be raw too; otherwise its own terminal layer could hold bytes back
    // until a newline, turn carriage returns into newlines or swallow control characters.
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(other, TCSANOW, &raw), 0);

    std::string sent = "A fps=25\nMeteorSaved=1,warning=0\n";
    // Every byte value is sent, including 0, newline and the flow control characters 0x11 and
    // 0x13, which a port not fully raw would alter or drop.
    for (int i = 0; i < 256; ++i) sent.push_back(static_cast<char>(i));
    ASSERT_TRUE(port.write_text("A fps=25\n"));
    // The first 9 bytes, "A fps=25\n", have gone out through write_text(); this sends the rest, so
    // the two calls together make up `sent`.
    ASSERT_TRUE(port.write(sent.data() + 9, sent.size() - 9));

    std::string got;
    pollfd p{other, POLLIN, 0};
    // The bytes may arrive in several pieces, so reading goes on until the full length is there or
    // nothing comes for a minute.
    while (got.size() < sent.size() && poll(&p, 1, 60000) > 0) {
        char buf[512];
        ssize_t n = read(other, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    close(other);
    EXPECT_EQ(got, sent);
}

TEST_F(SocatPair, APortIsOpenedExclusively) {
    platform::SerialPort first;
    platform::SerialPort second;
    ASSERT_TRUE(first.open(a_.c_str()));
    EXPECT_TRUE(first.open(b_.c_str())) << "an open port keeps its device";
    EXPECT_FALSE(second.open(a_.c_str()));
    EXPECT_FALSE(second.is_open());
    // After the refused open the port has no device, and configuring or writing fails instead of
    // reaching the first port's line.
    EXPECT_FALSE(second.configure());
    EXPECT_FALSE(second.write("x", 1));
    first.close();
    EXPECT_TRUE(second.open(a_.c_str()));
}

TEST(SerialPort, AConsumerThatStopsReadingCostsOneShortWaitAndTheRestIsDropped) {
    // A pseudo-terminal whose other end is never read, its buffer full: the first write waits at
    // most write_wait_ms, later ones do not wait at all, and every byte not sent is counted.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    char name[128];
    ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
    platform::SerialPort port;
    ASSERT_TRUE(port.open(name));
    ASSERT_TRUE(port.configure());
    // The terminal layer moves written data on to the other end's buffer a little later: fill
    // until that buffer is full (the terminal layer keeps one byte of its 4096 free) and nothing
    // more goes in, so that no room can appear any more.
    const std::string block(1024, 'x');
    // Writes straight to the descriptor, past the port's waiting and counting, until the terminal
    // takes no more. This needs a non-blocking descriptor; a blocking one would hang here. Returns
    // whether anything went in.
    auto fill = [&] {
        bool took = false;
        while (write(port.fd(), block.data(), block.size()) > 0) took = true;
        return took;
    };
    // Bytes waiting at the unread end, or -1 if they can't be counted.
    auto unread = [master] {
        int n = 0;
        return ioctl(master, FIONREAD, &n) == 0 ? n : -1;
    };
    ASSERT_TRUE(night_wait::wait_until([&] {
        fill();
        return unread() >= 4095 && !fill();
    })) << "the pseudo-terminal did not fill up: "
        << unread() << " bytes at the other end";
    // The waits are measured as the time the thread sleeps, which a loaded machine leaves alone.
    using clock = std::chrono::steady_clock;
    // Two measures are taken: elapsed time for the lower bound, which load can only lengthen, and
    // time asleep for the upper bound, which load would otherwise spoil.
    auto begin = clock::now();
    test_support::SleepTimer first_wait;
    EXPECT_FALSE(port.write(block.data(), block.size()));
    const auto first_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - begin).count();
    EXPECT_GE(first_ms, platform::SerialPort::write_wait_ms - 5);
    EXPECT_LT(first_wait.asleep_ms(), platform::SerialPort::write_wait_ms + 50);
    test_support::SleepTimer later_waits;
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(port.write_text("A fps=25\n"));
    // The bound covers all 100 writes together, so even one full wait among them would fail it.
    EXPECT_LT(later_waits.asleep_ms(), platform::SerialPort::write_wait_ms) << "no wait each time";
    // 1024 for the block and 9 for each of the 100 lines, 1924 in all: nothing of them was sent in
    // part.
    EXPECT_EQ(port.dropped_bytes(), 1024u + 100u * 9u);
    // Once the other end reads again, the port sends again.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char sink[4096];
    // Empties the other end; with the master now non-blocking, read() fails once nothing is left
    // and the loop ends.
    while (read(master, sink, sizeof sink) > 0) {
    }
    EXPECT_TRUE(port.write_text("E\n"));
    // The total stays as it was: the new text went out whole, and a successful write doesn't reset
    // the count.
    EXPECT_EQ(port.dropped_bytes(), 1024u + 100u * 9u);
    port.close();
    close(master);
}

TEST(SerialPort, MissingDeviceAndNonTerminalFail) {
    platform::SerialPort port;
    EXPECT_FALSE(port.open("/dev/nonexistent-serial-port"));
    EXPECT_FALSE(port.open(""));
    // Opening doesn't check for a terminal, so /dev/null gets this far; configure() is the step
    // that fails, as there are no line settings to change.
    ASSERT_TRUE(port.open("/dev/null"));
    EXPECT_FALSE(port.configure());
}

} // namespace
