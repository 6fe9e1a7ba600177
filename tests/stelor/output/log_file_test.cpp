/*
 * Checks the life of the log file on a real file system: opening it in place of an older one,
 * showing it, copying it to a base directory and reopening a stream for append. The fixture joins
 * a scratch directory to a message output whose console is a temporary file, so a test prints
 * through the output and then compares the bytes on disk and on the console. The output's log
 * pointer is shared state: while it is not null at the end of a test, the fixture closes the
 * stream. Plain tests without the fixture cover the path rules and the file copy, and the last
 * test covers the exit after a fatal error.
 */
#include "stelor/output/log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/platform/key_queue.h"
#include "stelor/output/fatal_exit.h"
#include "stelor/output/file_copy.h"
#include "stelor/output/temp_dir.h"

namespace {

using stelor::output::LogCopyPlace;
using stelor::output::MessageOutput;
using testing_support::read_file;
using testing_support::read_stream;
using testing_support::TempDir;

struct LogFile : ::testing::Test {
    TempDir dir;
    MessageOutput out;
    void SetUp() override { out.console = std::tmpfile(); }
    void TearDown() override {
        // Null when no log was opened or when close_log() has cleared it. A test that closes the
        // stream by hand must set the pointer to null as well, or the stream would be closed twice
        // here.
        if (out.log != nullptr) std::fclose(out.log);
        std::fclose(out.console);
    }
};

TEST_F(LogFile, OpenReplacesAnOlderLogAndEveryMessageIsOnDiskAtOnce) {
    dir.write("night.log", "old content\n");
    ASSERT_TRUE(stelor::output::open_log(out, dir.file("night.log").c_str()));
    out.print("Date    : %s\n", "2026/12/18");
    // The log is still open at this point, so the text is found only if print() has already passed
    // it to the file and not left it in the stream's buffer.
    EXPECT_EQ(read_file(dir.file("night.log")), "Date    : 2026/12/18\n");
}

TEST_F(LogFile, OpenFailureIsReportedOnTheConsole) {
    const std::string path = dir.file("missing/night.log");
    EXPECT_FALSE(stelor::output::open_log(out, path.c_str()));
    EXPECT_EQ(read_stream(out.console),
              "ERROR: Could not open logfile '" + path + "' for write!\n");
}

TEST_F(LogFile, OverlongPathIsAnOpenFailure) {
    const std::string path = dir.file(std::string(300, 'a'));
    EXPECT_FALSE(stelor::output::open_log(out, path.c_str()));
    EXPECT_EQ(out.log, nullptr);
}

TEST_F(LogFile, PathsUpTo255CharactersAreAcceptedAndLongerOnesRefused) {
    // A folder inside the scratch directory brings each path to its exact length.
    const std::string folder = dir.file(std::string(120, 'f'));
    // The folder takes up much of the length, which keeps the last part of each path below the 255
    // bytes that common file systems allow for one name. A refusal then comes from the length of
    // the whole path.
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const struct {
        std::size_t length;
        bool opened;
    } cases[] = {{255, true}, {256, false}, {257, false}};
    for (const auto& c : cases) {
        // The folder, one slash and the filler add up to the wanted length. With a folder path of
        // 140 characters, 255 leaves 255 - 140 - 1 = 114 times 'n'.
        const std::string path = folder + "/" + std::string(c.length - folder.size() - 1, 'n');
        ASSERT_EQ(path.size(), c.length);
        EXPECT_EQ(stelor::output::open_log(out, path.c_str()), c.opened) << c.length;
        EXPECT_EQ(out.log != nullptr, c.opened) << c.length;
        EXPECT_EQ(std::filesystem::exists(path), c.opened) << c.length;
        // An accepted path must be kept in full in log_path. A refused one is looked for by its
        // first 200 characters: the 31 characters before it in the message leave at most 228 of
        // the 259 for the path.
        if (c.opened) {
            EXPECT_EQ(std::string(out.log_path), path);
            // Closed and cleared by hand, so that the next case starts without a log and the
            // fixture does not close this one again.
            std::fclose(out.log);
            out.log = nullptr;
        } else {
            // The message text holds 259 characters: the path's end is cut off.
            EXPECT_NE(read_stream(out.console)
                          .find("ERROR: Could not open logfile '" + path.substr(0, 200)),
                      std::string::npos)
                << c.length;
            // The console has just been read. A stream open for both needs a positioning call
            // before it is written again, and the next message belongs after the earlier ones.
            std::fseek(out.console, 0, SEEK_END);
        }
    }
}

TEST_F(LogFile, CloseWithShowPrintsTheWholeLog) {
    ASSERT_TRUE(stelor::output::open_log(out, dir.file("night.log").c_str()));
    out.print("line one\n");
    out.print("FrameSize................: 60 \xF8\n");
    // Set after the printing, so the log already holds the byte F8. The change to C2 B0 happens
    // while close_log() shows the log, and the file itself keeps its byte.
    out.console_utf8 = true;
    stelor::output::close_log(out, true, false, LogCopyPlace{});
    EXPECT_EQ(out.log, nullptr);
    EXPECT_EQ(read_stream(out.console), "line one\nFrameSize................: 60 \xC2\xB0\n");
    EXPECT_EQ(read_file(dir.file("night.log")), "line one\nFrameSize................: 60 \xF8\n");
}

TEST(LogCopy, OnlyIntoAnotherDirectoryAndWithImageSaving) {
    struct Case {
        const char* base;
        const char* start;
        bool saving;
        bool wanted;
    };
    // The first case meets all the conditions, and each of the others breaks one: the base equals
    // the start directory, images are not saved, or the base is empty.
    const Case cases[] = {
        {"/data/", "/home/obs/", true, true},
        {"/data/", "/data/", true, false},
        {"/data/", "/home/obs/", false, false},
        {"", "/home/obs/", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stelor::output::log_copy_wanted(LogCopyPlace{c.base, c.start, c.saving}),
                  c.wanted)
            << c.base << " " << c.start;
}

TEST_F(LogFile, CloseWithCopyAppendsToTheCopyInTheBaseDirectory) {
    std::filesystem::create_directory(dir.file("base"));
    dir.write("base/night.log", "earlier night\n");
    ASSERT_TRUE(stelor::output::open_log(out, dir.file("night.log").c_str()));
    std::string body;
    // 40 lines of 38 characters make 1520 bytes, far more than the 259 characters of one message,
    // so a copy that stopped after a first short piece would be noticed.
    for (int i = 0; i < 40; ++i) body += "a line of the log that is long enough\n";
    out.print("%s", "first\n");
    for (int i = 0; i < 40; ++i) out.print("a line of the log that is long enough\n");
    const std::string base = dir.file("base/");
    const std::string start = dir.path() + "/";
    // Show is false and copy is true: the console must stay empty, while the older content of the
    // copy is kept in front of the new text.
    stelor::output::close_log(out, false, true, LogCopyPlace{base.c_str(), start.c_str(), true});
    EXPECT_EQ(read_file(dir.file("base/night.log")), "earlier night\nfirst\n" + body);
    EXPECT_EQ(read_stream(out.console), "");
}

TEST_F(LogFile, CopyOfALogInsideTheBaseDirectoryIsSkipped) {
    std::filesystem::create_directory(dir.file("base"));
    ASSERT_TRUE(stelor::output::open_log(out, dir.file("base/night.log").c_str()));
    out.print("only once\n");
    const std::string base = dir.file("base/");
    // The start directory differs from the base, so the rule on directories alone would ask for a
    // copy. The log already lies in the base, though, and appending it to itself would double its
    // text.
    stelor::output::close_log(out, false, true, LogCopyPlace{base.c_str(), "/elsewhere/", true});
    EXPECT_EQ(read_file(dir.file("base/night.log")), "only once\n");
}

TEST_F(LogFile, ReopenForAppendKeepsWhatWasWritten) {
    const std::string directory = dir.path() + "/";
    std::FILE* f = std::fopen(dir.file("hist.txt").c_str(), "w");
    std::fputs("one\n", f);
    // The call takes over the old stream: its buffered "one" must reach the disk, and the test
    // goes on with the returned stream alone.
    f = stelor::output::reopen_for_append(directory.c_str(), f, "hist.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_file(dir.file("hist.txt")), "one\n");
    std::fputs("two\n", f);
    std::fclose(f);
    EXPECT_EQ(read_file(dir.file("hist.txt")), "one\ntwo\n");
    // A null stream is accepted, and a directory that does not exist gives null back.
    EXPECT_EQ(stelor::output::reopen_for_append("/nonexistent-dir/", nullptr, "x"), nullptr);
}

TEST(CopyIntoDirectory, ReplacesAnOlderCopyByteForByte) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("base"));
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 4 + 1 + 2 + 6 = 13 bytes.
    std::string content("mask\0\xF8\xFF bytes", 13);
    dir.write("mask.bmp", content);
    // Longer than the new content, so that a copy written over it without cutting the file would
    // leave a visible tail.
    dir.write("base/mask.bmp", "an older and longer copy of the mask");
    const std::string base = dir.file("base/");
    ASSERT_TRUE(stelor::output::copy_into_directory(base.c_str(), dir.file("mask.bmp").c_str()));
    EXPECT_EQ(read_file(dir.file("base/mask.bmp")), content);
}

TEST(CopyIntoDirectory, FileAlreadyInTheDirectoryIsLeftIntact) {
    TempDir dir;
    dir.write("mask.bmp", "keep me");
    const std::string base = dir.path() + "/";
    // Source and target are the same file here. Opening it for writing as a target would empty it
    // before it was read, so the call must notice this and still report success.
    EXPECT_TRUE(stelor::output::copy_into_directory(base.c_str(), dir.file("mask.bmp").c_str()));
    EXPECT_EQ(read_file(dir.file("mask.bmp")), "keep me");
    EXPECT_FALSE(stelor::output::copy_into_directory(base.c_str(), dir.file("none.bmp").c_str()));
}

TEST(FileNameOf, PartAfterTheLastSlash) {
    EXPECT_STREQ(stelor::output::file_name_of("/a/b/night.log"), "night.log");
    EXPECT_STREQ(stelor::output::file_name_of("night.log"), "night.log");
    EXPECT_STREQ(stelor::output::file_name_of("dir/"), "");
}

TEST_F(LogFile, FatalExitShowsTheLogWaitsForAKeyAndReturnsMinusOne) {
    ASSERT_TRUE(stelor::output::open_log(out, dir.file("night.log").c_str()));
    out.print("ERROR: Missing valid entry '%s' in configfile!\n", "AutoConfiguration");
    platform::KeyQueue keys;
    // The key is queued beforehand, otherwise the wait for a key would not end. The empty queue
    // afterwards shows that the key was taken.
    keys.push('x');
    EXPECT_EQ(stelor::output::fatal_exit(out, keys), -1);
    EXPECT_FALSE(keys.has_key());
    EXPECT_EQ(read_stream(out.console),
              "ERROR: Missing valid entry 'AutoConfiguration' in configfile!\nPress any key ... ");
}

} // namespace
