/*
 * Runs read_config_file on real files, mostly written into a temporary directory, and compares the
 * log it produces: a header, then the parameter summary or an error. The time and the start
 * directory are fixed in the request, so the expected text can be spelt out. Separate tests cover
 * the early look at the log encoding and the build text. The last test carries a failed read on
 * through the log file, the console and fatal_exit.
 */
#include "stelor/config/config_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>

#include "common/platform/key_queue.h"
#include "stelor/config/config_support.h"
#include "stelor/config/log_encoding.h"
#include "stelor/config/program_version.h"
#include "stelor/output/fatal_exit.h"
#include "stelor/output/log_file.h"

namespace {

using config_support::example_config;
using config_support::FakeHost;
using config_support::RecordingSink;
using stelor::config::Config;
using testing_support::TempDir;

// Date and time here repeat the fixed moment set in ReaderTest::read and in the last test, so all
// three places have to change together.
std::string header(const std::string& path) {
    char build[32];
    // The build text changes with the build, so it is fetched instead of written out; its shape is
    // checked in the BuildText test.
    stelor::config::format_build_text(build, sizeof build);
    return std::string("Software: Stelor V5.1 (") + build + ")\n" + "Date    : 2026/03/01\n" +
           "Time    : 02:04:09\n\n" + "Examining configfile '" + path + "' ...\n";
}

// Each test gets a new fixture, but config and sink persist across several reads within one test.
// Such a test has to clear sink.all itself.
struct ReaderTest : ::testing::Test {
    TempDir dir;
    Config config;
    RecordingSink sink;
    FakeHost host;

    bool read(const std::string& path) {
        stelor::config::ReadRequest request;
        request.path = path.c_str();
        request.start_directory = "/home/obs";
        request.now = stelor::config::LocalDateTime{2026, 3, 1, 2, 4, 9};
        return stelor::config::read_config_file(config, request, sink, host);
    }
};

TEST_F(ReaderTest, ExampleFileReadsWithoutWarnings) {
    const std::string path = std::string(STELOR_SOURCE_DIR) + "/data/stelor.cfg";
    ASSERT_TRUE(read(path)) << sink.all;
    // Searching backwards from position 0 can match just at the start, so this checks that the log
    // begins with the header.
    EXPECT_EQ(sink.all.rfind(header(path) + "\nStelor Parameters\n", 0), 0u) << sink.all;
    EXPECT_EQ(sink.all.find("WARNING"), std::string::npos);
    EXPECT_EQ(config.grab_scale, 2);
    EXPECT_STREQ(config.date_text_digits, "20260301");
    // The request gives the directory without a final slash, and the reader adds it.
    EXPECT_STREQ(config.start_directory, "/home/obs/");
}

TEST_F(ReaderTest, TheLogEncodingIsReadAheadAndUtf8WithoutTheKey) {
    struct Case {
        const char* text;
        int encoding;
    };
    // The later line decides even if its value is unknown: CP437 followed by EBCDIC gives UTF-8.
    // An entry without a blank before its '=' is ignored, as in the full parse.
    const Case cases[] = {
        {"AutoConfiguration = no\n", stelor::config::log_encoding_utf8},
        {"LogEncoding = CP437\n", stelor::config::log_encoding_cp437},
        {"LogEncoding = CP437\nLogEncoding = UTF-8\n", stelor::config::log_encoding_utf8},
        {"LogEncoding = CP437\nLogEncoding = EBCDIC\n", stelor::config::log_encoding_utf8},
        {"LogEncoding=CP437\n", stelor::config::log_encoding_utf8},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the next line reads it.
        std::ofstream(dir.file("a.cfg")) << c.text;
        EXPECT_EQ(stelor::config::log_encoding_of_file(dir.file("a.cfg").c_str()), c.encoding)
            << c.text;
    }
    EXPECT_EQ(stelor::config::log_encoding_of_file(dir.file("missing.cfg").c_str()),
              stelor::config::log_encoding_utf8);
    EXPECT_EQ(stelor::config::log_encoding_of_file(nullptr), stelor::config::log_encoding_utf8);
}

TEST_F(ReaderTest, FilesThatCannotBeRead) {
    // On Linux a directory can be opened for reading and fails at the first read, so it needs a
    // case besides the missing file and the empty path.
    std::filesystem::create_directory(dir.file("a.cfg"));
    for (const std::string& path : {dir.file("missing.cfg"), dir.file("a.cfg"), std::string()}) {
        sink.all.clear();
        EXPECT_FALSE(read(path)) << path;
        EXPECT_EQ(sink.all,
                  header(path) + "ERROR: Could not open configfile '" + path + "' for read!\n");
    }
}

TEST_F(ReaderTest, EmptyFileMissesAutoConfiguration) {
    dir.write("empty.cfg", "");
    EXPECT_FALSE(read(dir.file("empty.cfg")));
    // One error ends the read, although an empty file lacks other required keys too.
    EXPECT_EQ(sink.all, header(dir.file("empty.cfg")) +
                            "ERROR: Missing valid entry 'AutoConfiguration' in configfile!\n");
}

TEST_F(ReaderTest, ReadingResetsAnEarlierRecord) {
    config.Beep = 1;
    dir.write("empty.cfg", "! nothing\n");
    EXPECT_FALSE(read(dir.file("empty.cfg")));
    EXPECT_EQ(config.Beep, stelor::config::not_set);
}

TEST_F(ReaderTest, OverlongLinesInAFileAreReadInPieces) {
    std::string text = example_config();
    // A later piece of this comment begins with '=' and must not be reported as an entry without a
    // name.
    text = "! " + std::string(1000, '=') + "\n" + text;
    text = config_support::with(text, "Beep", "no" + std::string(700, ' ') + "! long");
    // Counts the newlines before DelayTime is appended; with n finished lines the new one is
    // number n + 1.
    const auto last_line = std::count(text.begin(), text.end(), '\n') + 1;
    text += "DelayTime = 7\n";
    dir.write("long.cfg", text);
    ASSERT_TRUE(read(dir.file("long.cfg"))) << sink.all;
    EXPECT_EQ(config.Beep, 0);
    EXPECT_EQ(config.DelayTime, 7);
    // The example already sets DelayTime, so the appended line repeats it and its warning reveals
    // the line number.
    EXPECT_NE(sink.all.find("WARNING: Reconfiguration of 'DelayTime' (line " +
                            std::to_string(last_line) + ")!\n"),
              std::string::npos)
        << sink.all;
}

TEST_F(ReaderTest, BinaryGarbageEndsInAnError) {
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::string bytes(4096, '\0');
        for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
        dir.write("garbage.cfg", bytes);
        sink.all.clear();
        EXPECT_FALSE(read(dir.file("garbage.cfg")));
        EXPECT_NE(sink.all.find("ERROR: "), std::string::npos);
        // The log must end with a complete line, whatever the bytes were.
        EXPECT_EQ(sink.all.back(), '\n');
    }
}

TEST(BuildText, CompilerDateBecomesDigits) {
    int y = 0;
    int m = 0;
    int d = 0;
    // The compiler's date pads a one-digit day with a second blank, which the parser has to
    // accept.
    ASSERT_TRUE(stelor::config::parse_build_date("Mar  5 2026", y, m, d));
    EXPECT_EQ(y, 2026);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(d, 5);
    EXPECT_FALSE(stelor::config::parse_build_date("Foo 12 2026", y, m, d));
    char text[32];
    stelor::config::format_build_text(text, sizeof text);
    // Ten characters of date and the four of " W32" make 14.
    EXPECT_EQ(std::string(text).size(), 14u);
    EXPECT_EQ(std::string(text).substr(10), " W32");
}

} // namespace

namespace {

// The way the program's entry uses the reader: a missing key ends in the fatal exit, which shows
// the whole log on the console and returns -1.
TEST(ConfigFatalExit, MissingKeyShowsTheLogAndReturnsMinusOne) {
    TempDir dir;
    dir.write("station.cfg", config_support::without(example_config(), "FrameBufferCount"));
    stelor::output::MessageOutput out;
    // A temporary file takes the place of the console so that its output can be read back.
    out.console = std::tmpfile();
    ASSERT_TRUE(stelor::output::open_log(out, dir.file("night.log").c_str()));
    Config config;
    FakeHost host;
    stelor::config::ReadRequest request;
    // Kept in a variable because the request is given a pointer into it, which must stay valid
    // until the read is done.
    const std::string path = dir.file("station.cfg");
    request.path = path.c_str();
    request.start_directory = dir.path().c_str();
    request.now = stelor::config::LocalDateTime{2026, 3, 1, 2, 4, 9};
    ASSERT_FALSE(stelor::config::read_config_file(config, request, out, host));

    platform::KeyQueue keys;
    // Queued beforehand, so that the prompt for a key finds one waiting.
    keys.push(' ');
    EXPECT_EQ(stelor::output::fatal_exit(out, keys), -1);
    const std::string log = header(path) + "ERROR: Missing valid entry 'FrameBufferCount' in "
                                           "configfile!\n";
    EXPECT_EQ(testing_support::read_file(dir.file("night.log")), log);
    // The prompt goes to the console alone; the log file checked above ends with the error.
    EXPECT_EQ(testing_support::read_stream(out.console), log + "Press any key ... ");
    std::fclose(out.console);
}

} // namespace
