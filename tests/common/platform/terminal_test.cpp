#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ostream>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/platform/bell.h"
#include "common/platform/key_codes.h"
#include "common/platform/key_queue.h"
#include "common/platform/key_reader.h"
#include "common/platform/terminal_key_reader.h"
#include "common/platform/terminal_mode.h"
#include "pty_pair.h"
#include "support/night_wait.h"
#include "support/thread_state.h"

extern char** environ;

namespace {

using platform_test::PtyPair;

// The longest wait for a key that is on its way, milliseconds (a bound against a hang).
constexpr int key_wait_ms = 60000;

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool is_raw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    return (t.c_lflag & (ICANON | ECHO)) == 0 && (t.c_lflag & ISIG) != 0 &&
           (t.c_iflag & (IXON | ICRNL)) == 0;
}

std::vector<int> pop_codes(platform::KeyQueue& q, size_t count) {
    std::vector<int> codes;
    while (codes.size() < count) {
        int c = q.pop(key_wait_ms);
        if (c == platform::key_none) break;
        codes.push_back(c);
    }
    return codes;
}

// Starts the helper program with the given mode on the pty's slave, its standard output into a
// pipe (read end returned in out_fd). The child starts with default signal handling whatever
// the test runner ignores (a runner started in the background ignores SIGINT and SIGQUIT).
pid_t start_child(const char* mode, const std::string& slave, int* out_fd, bool own_group = false) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_group) {
        // A process group of its own whose parent (the test) is outside it: not orphaned, so
        // that job-control stops are delivered.
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);
    std::string path = STELOR_TERMINAL_CHILD;
    std::string slave_path = slave;
    std::string mode_text = mode;
    char* argv[] = {path.data(), mode_text.data(), slave_path.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &fa, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return -1;
    }
    *out_fd = out[0];
    return pid;
}

// Bytes waiting to be read from fd (a terminal or a pipe).
int unread_bytes(int fd) {
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Waits until the reader thread is blocked while input is still waiting on read_end: it waits
// for room in the full queue.
bool reader_waits_for_room(int read_end) {
    return night_wait::wait_until(
        [read_end] { return unread_bytes(read_end) > 0 && test_support::other_threads_asleep(); });
}

// Waits for the child to end (bounded against a hang); a child that does not end is killed
// (false).
bool wait_child(pid_t pid, int* status) {
    if (night_wait::wait_until([&] { return waitpid(pid, status, WNOHANG) == pid; })) return true;
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}

TEST(TerminalKeyReader, DecodesKeysTypedOnAPseudoTerminalAndRestoresIt) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
    ASSERT_FALSE(is_raw(pty.slave()));
    {
        platform::KeyQueue q;
        platform::TerminalKeyReader reader;
        ASSERT_TRUE(reader.start(pty.slave(), q));
        EXPECT_TRUE(reader.raw());
        EXPECT_TRUE(is_raw(pty.slave()));
        EXPECT_TRUE(platform::terminal_is_raw());

        ASSERT_TRUE(pty.type("a\x1b[A\x1bOP\x1b[1;2D\r\x0f\x12+\x1b[6;2~\x1bs"));
        const std::vector<int> want = {'a',
                                       platform::key_up,
                                       platform::key_f1,
                                       '4',
                                       platform::key_enter,
                                       platform::key_ctrl_o,
                                       platform::key_ctrl_r,
                                       platform::key_plus,
                                       '3',
                                       platform::key_alt_s};
        EXPECT_EQ(pop_codes(q, want.size()), want);
        EXPECT_EQ(pty.output(50), "") << "typed keys must not be echoed";

        // A lone ESC becomes Esc after the escape time-out; the next byte is a key of its own.
        ASSERT_TRUE(pty.type("\x1b"));
        EXPECT_EQ(q.pop(key_wait_ms), platform::key_esc);
        ASSERT_TRUE(pty.type("x"));
        EXPECT_EQ(q.pop(key_wait_ms), 'x');
        reader.stop();
        EXPECT_FALSE(platform::terminal_is_raw());
    }
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
    EXPECT_TRUE(same_settings(before, after));
}

TEST(TerminalKeyReader, KeysSentInUnusualWaysNeverStopTheReader) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    platform::KeyQueue q;
    platform::TerminalKeyReader reader;
    ASSERT_TRUE(reader.start(pty.slave(), q));
    // Bytes that are not UTF-8 come through as they are; an unknown sequence is swallowed.
    ASSERT_TRUE(pty.type("\xff\x80\x1b[99~\xfe"));
    EXPECT_EQ(pop_codes(q, 3), (std::vector<int>{0xff, 0x80, 0xfe}));
    // A sequence split across two writes, as a slow link delivers it: the second half is typed
    // once the reader has taken the first and waits for more. One key when the halves arrive
    // within the escape time-out (Shift+Up, the digit 8); when they do not, the unfinished
    // sequence is dropped and the rest are keys of their own; never a stall.
    ASSERT_TRUE(pty.type("\x1b[1;"));
    ASSERT_TRUE(night_wait::wait_until([&] {
        return unread_bytes(pty.slave()) == 0 && test_support::other_threads_asleep();
    })) << "the reader did not take the first half";
    ASSERT_TRUE(pty.type("2A"));
    ASSERT_TRUE(pty.type("q"));
    std::vector<int> codes;
    int c = q.pop(key_wait_ms);
    for (; c != platform::key_none && c != 'q'; c = q.pop(key_wait_ms)) codes.push_back(c);
    EXPECT_EQ(c, 'q') << "the reader stalled";
    EXPECT_TRUE(codes == std::vector<int>{'8'} || codes == (std::vector<int>{'2', 'A'}))
        << testing::PrintToString(codes);
    // A key held down faster than the keys are taken: the queue keeps what it can hold, the
    // reader goes on reading, and the next key arrives once the queue has room again.
    ASSERT_TRUE(pty.type(std::string(3 * platform::KeyQueue::capacity, 'z')));
    // Every byte typed has been read: the reader sleeps and the terminal holds nothing.
    ASSERT_TRUE(night_wait::wait_until([&] {
        return q.has_key() && unread_bytes(pty.slave()) == 0 &&
               test_support::other_threads_asleep();
    })) << "the reader did not take the typed keys";
    int held = 0;
    while (q.has_key() && q.pop(0) == 'z') ++held;
    EXPECT_GE(held, 1);
    EXPECT_LE(held, static_cast<int>(platform::KeyQueue::capacity));
    ASSERT_TRUE(pty.type("y"));
    EXPECT_EQ(q.pop(key_wait_ms), 'y');
    reader.stop();
    EXPECT_FALSE(platform::terminal_is_raw());
}

TEST(TerminalKeyReader, HangUpOfTheTerminalEndsTheInput) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    platform::KeyQueue q;
    platform::TerminalKeyReader reader;
    ASSERT_TRUE(reader.start(pty.slave(), q));
    pty.close_master();
    EXPECT_EQ(q.pop(key_wait_ms), platform::key_enter);
    EXPECT_TRUE(q.input_closed());
}

TEST(TerminalKeyReader, PipedInputGivesKeysThenEndsWithEnterAndNoKey) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    platform::KeyQueue q;
    platform::TerminalKeyReader reader;
    ASSERT_TRUE(reader.start(p[0], q));
    EXPECT_FALSE(reader.raw());
    const char text[] = "y\r\n\x1b[Bq\x1b";
    ASSERT_EQ(write(p[1], text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(p[1]);
    const std::vector<int> want = {'y', platform::key_enter, platform::key_down, 'q',
                                   platform::key_esc};
    EXPECT_EQ(pop_codes(q, want.size()), want);
    // Input has ended: a blocking wait answers Enter at once, the test reports no key.
    EXPECT_EQ(platform::read_key(q), platform::key_enter);
    EXPECT_EQ(platform::wait_for_key_with_screenshot(q, nullptr), platform::key_enter);
    EXPECT_FALSE(platform::key_waiting(q));
    EXPECT_TRUE(q.input_closed());
    reader.stop();
    close(p[0]);
}

// A key script longer than the queue arrives whole: the reader waits for room instead of
// dropping keys; stopping it while it waits ends it.
TEST(TerminalKeyReader, PipedInputLongerThanTheQueueLosesNoKey) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    platform::KeyQueue q;
    platform::TerminalKeyReader reader;
    ASSERT_TRUE(reader.start(p[0], q));
    const int total = 3 * static_cast<int>(platform::KeyQueue::capacity) + 7;
    std::string text;
    for (int i = 0; i < total; ++i) text += static_cast<char>('a' + i % 26);
    ASSERT_EQ(write(p[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(p[1]);
    ASSERT_TRUE(reader_waits_for_room(p[0])) << "the queue did not fill up";
    for (int i = 0; i < total; ++i) ASSERT_EQ(q.pop(key_wait_ms), 'a' + i % 26) << "key " << i;
    EXPECT_EQ(q.pop(key_wait_ms), platform::key_enter);
    EXPECT_TRUE(q.input_closed());
    reader.stop();
    close(p[0]);

    int p2[2];
    ASSERT_EQ(pipe(p2), 0);
    platform::KeyQueue full;
    platform::TerminalKeyReader blocked;
    ASSERT_TRUE(blocked.start(p2[0], full));
    ASSERT_EQ(write(p2[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_TRUE(reader_waits_for_room(p2[0])) << "the queue did not fill up";
    blocked.stop(); // returns although the reader waits for room
    close(p2[1]);
    close(p2[0]);
}

TEST(KeyReader, ScreenshotKeyTakesAScreenshotAndReadsOn) {
    platform::KeyQueue q;
    int shots = 0;
    auto shot = [&shots] { ++shots; };
    q.push(platform::key_alt_s);
    q.push('a');
    EXPECT_EQ(platform::read_key_with_screenshot(q, shot), platform::key_none);
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(platform::read_key_with_screenshot(q, shot), 'a');
    q.push(platform::key_alt_s);
    q.push(platform::key_alt_s);
    q.push(platform::key_esc);
    EXPECT_EQ(platform::wait_for_key_with_screenshot(q, shot), platform::key_esc);
    EXPECT_EQ(shots, 3);
}

// Runs the helper program on the pty's slave; returns its wait status.
struct ChildCase {
    const char* mode;
    int send_signal; // 0: none
    bool expect_signaled;
    int expect_value; // signal number or exit code
};

void PrintTo(const ChildCase& c, std::ostream* os) {
    *os << c.mode << " signal " << c.send_signal;
}

class TerminalRestore : public ::testing::TestWithParam<ChildCase> {};

TEST_P(TerminalRestore, EveryWayOutOfTheProgramRestoresTheTerminal) {
    const ChildCase& c = GetParam();
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);

    int out = -1;
    const pid_t pid = start_child(c.mode, pty.slave_path(), &out);
    ASSERT_GT(pid, 0);

    char ready[6] = {};
    ssize_t got = 0;
    while (got < 6) {
        ssize_t n = read(out, ready + got, sizeof ready - static_cast<size_t>(got));
        if (n <= 0) break;
        got += n;
    }
    close(out);
    const bool child_ready = got == 6 && std::memcmp(ready, "ready\n", 6) == 0;
    if (child_ready && c.send_signal == 0) {
        // The child ends by itself right after saying ready; nothing to check in between.
    } else if (child_ready) {
        EXPECT_TRUE(is_raw(pty.slave()));
        kill(pid, c.send_signal);
    }
    int status = 0;
    ASSERT_TRUE(wait_child(pid, &status)) << c.mode << ": the child did not end";
    ASSERT_TRUE(child_ready) << c.mode << " status " << status;
    if (c.expect_signaled) {
        ASSERT_TRUE(WIFSIGNALED(status)) << c.mode << " status " << status;
        EXPECT_EQ(WTERMSIG(status), c.expect_value);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << c.mode << " status " << status;
        EXPECT_EQ(WEXITSTATUS(status), c.expect_value);
    }
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
    EXPECT_TRUE(same_settings(before, after)) << c.mode;
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, TerminalRestore,
    ::testing::Values(ChildCase{"wait", SIGTERM, true, SIGTERM},
                      ChildCase{"wait", SIGINT, true, SIGINT},
                      ChildCase{"wait", SIGHUP, true, SIGHUP},
                      ChildCase{"wait", SIGQUIT, true, SIGQUIT},
                      ChildCase{"segv", 0, true, SIGSEGV}, ChildCase{"abort", 0, true, SIGABRT},
                      ChildCase{"exit", 0, false, 0}, ChildCase{"stop", SIGINT, false, 7},
                      ChildCase{"stop", SIGTERM, false, 7}),
    [](const ::testing::TestParamInfo<ChildCase>& info) {
        return std::string(info.param.mode) + "_" + std::to_string(info.param.send_signal);
    });

TEST(TerminalKeyReader, ABackgroundJobIsNotStoppedAndReadsKeysOnceInTheForeground) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
    int out = -1;
    const pid_t pid = start_child("background", pty.slave_path(), &out);
    ASSERT_GT(pid, 0);

    std::string text;
    char buf[256];
    bool typed = false;
    for (;;) {
        ssize_t n = read(out, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        if (!typed && text.find('\n') != std::string::npos) {
            // A line typed while the program is in the background belongs to the foreground job.
            EXPECT_TRUE(pty.type("k\n"));
            typed = true;
        }
    }
    close(out);
    int status = 0;
    ASSERT_TRUE(wait_child(pid, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(text, "background raw=0\nnokey\nforeground raw=1 key=107\n");
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
    EXPECT_TRUE(same_settings(before, after));
}

// Reads the helper's "ready" line.
bool child_says_ready(int out) {
    char ready[6] = {};
    ssize_t got = 0;
    while (got < 6) {
        ssize_t n = read(out, ready + got, sizeof ready - static_cast<size_t>(got));
        if (n <= 0) break;
        got += n;
    }
    return got == 6 && std::memcmp(ready, "ready\n", 6) == 0;
}

// Waits until the terminal's raw state is `raw` (bounded against a hang).
bool becomes(int fd, bool raw) {
    return night_wait::wait_until([fd, raw] { return is_raw(fd) == raw; });
}

TEST(TerminalKeyReader, CtrlZGivesTheTerminalBackAndContinuingTakesItAgain) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
    int out = -1;
    const pid_t pid = start_child("wait", pty.slave_path(), &out, true);
    ASSERT_GT(pid, 0);
    const bool ready = child_says_ready(out);
    close(out);
    if (ready) {
        EXPECT_TRUE(is_raw(pty.slave()));
        kill(pid, SIGTSTP); // Ctrl+Z
        int status = 0;
        const bool stopped_seen = night_wait::wait_until(
            [&] { return waitpid(pid, &status, WUNTRACED | WNOHANG) == pid; });
        EXPECT_TRUE(stopped_seen && WIFSTOPPED(status)) << "status " << status;
        termios stopped{};
        ASSERT_EQ(tcgetattr(pty.slave(), &stopped), 0);
        EXPECT_TRUE(same_settings(before, stopped));
        kill(pid, SIGCONT); // fg
        EXPECT_TRUE(becomes(pty.slave(), true));
        kill(pid, SIGTERM);
    }
    int status = 0;
    ASSERT_TRUE(wait_child(pid, &status));
    ASSERT_TRUE(ready);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
    EXPECT_TRUE(same_settings(before, after));
}

TEST(Bell, RingsOnATerminalOnly) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    EXPECT_TRUE(platform::ring_terminal_bell(pty.slave()));
    EXPECT_EQ(pty.output(key_wait_ms), "\a");
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    EXPECT_FALSE(platform::ring_terminal_bell(p[1]));
    close(p[1]);
    char c;
    EXPECT_EQ(read(p[0], &c, 1), 0);
    close(p[0]);
}

} // namespace
