/*
 * Checks how one message is spread over the log, the serial port and the console, and what happens
 * when one of them fails. The fixture replaces all three with streams the test can read back:
 * temporary files for the log and the console, and a pipe for the port. A text is formatted into
 * the output's own buffer, cut to its limit and sent on; the console joins in when its flag is set
 * or when the log is absent or has failed. The remaining tests cover the neighbouring helpers for
 * formatted reports, the locale and the port argument.
 */
#include "stelor/output/message_output.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "common/core/message_report.h"
#include "stelor/output/console_text.h"
#include "stelor/output/port_argument.h"
#include "stelor/output/temp_dir.h"

namespace {

using testing_support::read_stream;

// A message output with a temporary log, a temporary console and a pipe as serial port.
struct Outputs : ::testing::Test {
    stelor::output::MessageOutput out;
    platform::SerialPort serial;
    // Index 0 is the end the test reads, index 1 the end the serial port writes to.
    int port[2] = {-1, -1};

    void SetUp() override {
        out.log = std::tmpfile();
        out.console = std::tmpfile();
        ASSERT_EQ(::pipe(port), 0);
        ::fcntl(port[0], F_SETFL, O_NONBLOCK);
        // The write end is handed to the serial port, so TearDown() closes just the read end.
        serial.adopt(port[1]);
        out.port = &serial;
    }
    void TearDown() override {
        // Closed without a check for null: a test that closes the log or clears the pointer must
        // put an open stream back before it ends.
        std::fclose(out.log);
        std::fclose(out.console);
        ::close(port[0]);
    }
    // Empties the pipe, so a second call returns just what was sent in between. The read end is
    // non-blocking: on an empty pipe read() returns -1 and ends the loop, where a blocking one
    // would hang the test.
    std::string port_bytes() {
        std::string all;
        char block[512];
        ssize_t n;
        while ((n = ::read(port[0], block, sizeof block)) > 0) all.append(block, n);
        return all;
    }
};

TEST_F(Outputs, TextGoesToLogAndPortButNotToTheConsoleWithoutTheFlag) {
    out.print("Examining configfile '%s' ...\n", "a.cfg");
    EXPECT_EQ(read_stream(out.log), "Examining configfile 'a.cfg' ...\n");
    EXPECT_EQ(port_bytes(), "Examining configfile 'a.cfg' ...\n");
    EXPECT_EQ(read_stream(out.console), "");
}

TEST_F(Outputs, OwnTextCanBeHandedBack) {
    out.format("%s Start recognition\n", "21:03:44");
    // The argument is the output's own buffer, so message() must cope with source and destination
    // being the same memory.
    out.message(out.text);
    EXPECT_EQ(read_stream(out.log), "21:03:44 Start recognition\n");
}

TEST_F(Outputs, StandardOutputFlagAlsoWritesTheConsole) {
    out.to_standard_output = true;
    out.message("ok!\n");
    EXPECT_EQ(read_stream(out.console), "ok!\n");
    EXPECT_EQ(read_stream(out.log), "ok!\n");
}

TEST_F(Outputs, WithoutAnOpenLogTheConsoleGetsTheText) {
    std::fclose(out.log);
    // With a null log the console gets the text although the flag for standard output is not set.
    out.log = nullptr;
    out.print("Freeing resources and finishing ... ok!\n\n");
    EXPECT_EQ(read_stream(out.console), "Freeing resources and finishing ... ok!\n\n");
    // Gives TearDown() an open stream to close.
    out.log = std::tmpfile();
}

TEST_F(Outputs, EmptyTextIsWrittenToTheLogButNotToThePort) {
    out.print("first\n");
    out.message("");
    out.print("second\n");
    EXPECT_EQ(port_bytes(), "first\nsecond\n");
    EXPECT_EQ(read_stream(out.log), "first\nsecond\n");
}

TEST_F(Outputs, TheLogAndTheConsoleEachTakeTheirEncodingAndThePortKeepsTheByte) {
    struct Case {
        bool log_utf8, console_utf8;
        const char* log;
        const char* console;
    };
    // All four combinations of the two flags. The text carries the degree sign as the single byte
    // F8; an output whose flag is set gets C2 B0 in its place, and the other one keeps F8.
    const Case cases[] = {
        {true, true, "dir=45\xC2\xB0 vel=20.0\xC2\xB0/s\n", "dir=45\xC2\xB0 vel=20.0\xC2\xB0/s\n"},
        {true, false, "dir=45\xC2\xB0 vel=20.0\xC2\xB0/s\n", "dir=45\xF8 vel=20.0\xF8/s\n"},
        {false, true, "dir=45\xF8 vel=20.0\xF8/s\n", "dir=45\xC2\xB0 vel=20.0\xC2\xB0/s\n"},
        {false, false, "dir=45\xF8 vel=20.0\xF8/s\n", "dir=45\xF8 vel=20.0\xF8/s\n"},
    };
    out.to_standard_output = true;
    for (const Case& c : cases) {
        out.log_utf8 = c.log_utf8;
        out.console_utf8 = c.console_utf8;
        out.print("dir=%i\xF8 vel=%.1f\xF8/s\n", 45, 20.0);
        EXPECT_EQ(read_stream(out.log), c.log) << c.log_utf8 << c.console_utf8;
        EXPECT_EQ(read_stream(out.console), c.console) << c.log_utf8 << c.console_utf8;
        EXPECT_EQ(port_bytes(), "dir=45\xF8 vel=20.0\xF8/s\n");
        // Fresh streams for the next case, since read_stream() would otherwise return the lines of
        // the earlier cases too. The loop goes over the addresses of the members, so that the
        // output itself gets the new streams. The port needs nothing of the kind, as port_bytes()
        // empties it.
        for (std::FILE** stream : {&out.log, &out.console}) {
            std::fclose(*stream);
            *stream = std::tmpfile();
        }
    }
}

TEST_F(Outputs, DegreeSignIsConvertedOnAUtf8ConsoleOnly) {
    out.to_standard_output = true;
    out.console_utf8 = true;
    out.print("FrameSize................: %i \xF8\n", 60);
    EXPECT_EQ(read_stream(out.console), "FrameSize................: 60 \xC2\xB0\n");
    // The flag of the log was left at its default, which keeps the byte.
    EXPECT_EQ(read_stream(out.log), "FrameSize................: 60 \xF8\n");
    EXPECT_EQ(port_bytes(), "FrameSize................: 60 \xF8\n");
}

TEST_F(Outputs, LongTextIsCutAt259CharactersAndKeepsItsLineFeed) {
    const std::string long_name(400, 'x');
    out.print("BaseDirectory............: %s\n", long_name.c_str());
    // In full the text would have 27 + 400 + 1 = 428 characters. Of the 259 that are kept, the
    // last one, at index 258, is the line feed, so the next message still starts on a new line.
    EXPECT_EQ(std::strlen(out.text), 259u);
    EXPECT_EQ(out.text[258], '\n');
    out.message(std::string(300, 'y').c_str());
    EXPECT_EQ(std::strlen(out.text), 259u);
}

TEST(Report, FormatsIntoTheSink) {
    struct Sink : core::MessageSink {
        std::string all;
        void message(const char* text) override { all += text; }
    } sink;
    core::report(sink, "WARNING: Reconfiguration of '%s' (line %i)!\n", "Beep", 7);
    EXPECT_EQ(sink.all, "WARNING: Reconfiguration of 'Beep' (line 7)!\n");
}

TEST(ConsoleLocale, FirstSetVariableDecides) {
    struct Case {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        bool utf8;
    };
    // LC_ALL comes before LC_CTYPE and LC_CTYPE before LANG. A variable that is set decides even
    // against a later one, as "C" does in the third case, but an empty one counts as not set, so
    // "C.UTF-8" decides in the fourth. Both spellings, "UTF-8" and "utf8", are accepted.
    const Case cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", true},
        {nullptr, nullptr, "de_DE.utf8", true},
        {"C", nullptr, "en_US.UTF-8", false},
        {"", "C.UTF-8", "C", true},
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "POSIX", false},
        {nullptr, "en_GB.ISO-8859-1", "en_GB.UTF-8", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stelor::output::locale_is_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
            << (c.lang == nullptr ? "-" : c.lang);
}

TEST(PortArgument, ComPortsAndLptInAnyCase) {
    struct Case {
        const char* text;
        bool ok;
        int port;
        bool to_stdout;
    };
    // The whole word has to match: "lpt1" and "com" are refused, and so is "com3". A refused text
    // leaves port 0 and no standard output, the values of a fresh argument.
    const Case cases[] = {
        {"com1", true, 1, false},  {"COM1", true, 1, false}, {"Com2", true, 2, false},
        {"lpt", true, 0, true},    {"LPT", true, 0, true},   {"com3", false, 0, false},
        {"lpt1", false, 0, false}, {"", false, 0, false},    {"com", false, 0, false},
    };
    for (const Case& c : cases) {
        stelor::output::PortArgument arg;
        EXPECT_EQ(stelor::output::parse_port_argument(c.text, arg), c.ok) << c.text;
        EXPECT_EQ(arg.port, c.port) << c.text;
        EXPECT_EQ(arg.to_standard_output, c.to_stdout) << c.text;
    }
}

TEST_F(Outputs, ALogThatCannotBeWrittenIsReportedOnceAndTheConsoleTakesOver) {
    std::fclose(out.log);
    // On Linux this device can be opened for writing, but whatever reaches it fails with "No space
    // left on device".
    out.log = std::fopen("/dev/full", "w");
    ASSERT_NE(out.log, nullptr);
    // The log was opened without open_log(), so the name that the error message quotes is filled
    // in by hand.
    std::snprintf(out.log_path, sizeof out.log_path, "night.log");
    out.print("21:00:00 Start recognition\n");
    out.print("21:00:01 WARNING: No video signal present!\n");
    EXPECT_TRUE(out.log_failed);
    // The error comes once, in front of the text that met it, and the second text follows without
    // another error. The port shows the same order, so the log has to be tried before the port is
    // written.
    const std::string expected = "\nERROR: Could not write to logfile 'night.log': No space left "
                                 "on device!\n21:00:00 Start recognition\n"
                                 "21:00:01 WARNING: No video signal present!\n";
    EXPECT_EQ(read_stream(out.console), expected);
    EXPECT_EQ(port_bytes(), expected);
}

TEST_F(Outputs, AUtf8LogThatCannotBeWrittenIsReportedToo) {
    std::fclose(out.log);
    out.log = std::fopen("/dev/full", "w");
    ASSERT_NE(out.log, nullptr);
    // The text now takes the path with the conversion, where a failed write has to be noticed as
    // well.
    out.log_utf8 = true;
    out.print("MaximumSolarAltitude.....: -12 \xF8\n");
    EXPECT_TRUE(out.log_failed);
}

TEST_F(Outputs, AClosedConsoleEndsOnlyTheConsoleOutput) {
    // "stelor ... lpt | head": the reader has gone; the log and the port go on.
    std::signal(SIGPIPE, SIG_IGN);
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::close(pipe_ends[0]);
    // The fixture's console is set aside and put back below, because TearDown() closes whatever
    // the pointer holds.
    std::FILE* console = out.console;
    // The read end is already closed, so a write to this stream fails with an error. With SIGPIPE
    // ignored, the process lives to see it.
    out.console = ::fdopen(pipe_ends[1], "w");
    out.to_standard_output = true;
    out.print("first\n");
    EXPECT_TRUE(out.console_ended);
    out.print("second\n");
    // Called after the console has ended: it must neither fail nor add anything to the log or the
    // port.
    out.console_print("Press any key ... ");
    std::fclose(out.console);
    out.console = console;
    EXPECT_EQ(read_stream(out.log), "first\nsecond\n");
    EXPECT_EQ(port_bytes(), "first\nsecond\n");
    // The signal setting belongs to the whole process, so it is put back for the tests that run
    // after this one.
    std::signal(SIGPIPE, SIG_DFL);
}

} // namespace
