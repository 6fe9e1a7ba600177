// The flat field file and the flat-field start state.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "common/image/flat_field.h"
#include "common/image/recording_sink.h"
#include "stelor/output/temp_dir.h"

namespace {

using image_testing::RecordingSink;
using testing_support::read_file;
using testing_support::TempDir;

// One file byte per pixel makes a flat field 384 * 288 = 110592 bytes. The oversize message in the
// failure table spells out both numbers, so a change here has to be made there too.
constexpr int w = 384;
constexpr int h = 288;

TEST(FlatField, OldFlatFieldIsReadAndAccumulatorMarksMaskedPixels) {
    TempDir dir;
    std::string levels(w * h, '\0');
    // Levels run from 1 to 200 and repeat every 200 pixels, which does not divide the row width of
    // 384, so neighbouring rows differ and data read at a wrong offset would not compare equal.
    for (int i = 0; i < w * h; ++i) levels[i] = static_cast<char>(1 + i % 200);
    dir.write("old.flt", levels);
    std::vector<std::uint8_t> mask(w * h, 255), flat(w * h, 0);
    // The 77 is a filler: the zeros expected below can only come from the call itself.
    std::vector<std::uint32_t> acc(w * h, 77);
    mask[5] = 0;
    image::FlatFieldStart start;
    start.smooth = 2;
    start.use_old = true;
    start.use_mask = true;
    // The start state takes bare character pointers, so both strings need names that outlive the
    // call; a temporary's c_str() would dangle.
    const std::string old_path = dir.file("old.flt"), new_path = dir.file("new.flt");
    start.old_path = old_path.c_str();
    start.new_path = new_path.c_str();
    image::SmoothingPattern pattern;
    RecordingSink sink;
    ASSERT_TRUE(
        image::start_flat_field(start, w, h, mask.data(), flat.data(), acc.data(), pattern, sink));
    EXPECT_EQ(sink.all(), "Reading flatfield ... ok!\n");
    EXPECT_EQ(std::string(flat.begin(), flat.end()), levels);
    EXPECT_EQ(acc[5], image::masked_accumulator);
    EXPECT_EQ(acc[4], 0);
    EXPECT_EQ(acc[6], 0);
    EXPECT_FALSE(dir.exists("new.flt")); // only checked, written at the end of the night
    EXPECT_FALSE(dir.exists("new.flt.tmp"));
    EXPECT_EQ(pattern.cell[3][3], 1);
}

TEST(FlatField, TheOldFlatFieldAsTheNewOneIsNotEmptiedAtTheStart) {
    // The usual set-up: OldFlatField and NewFlatField name the same file. A night that dies
    // before its end must leave the file for the next start as it was.
    TempDir dir;
    const std::string levels(w * h, '\x07');
    dir.write("flat.raw", levels);
    const std::string path = dir.file("flat.raw");
    image::FlatFieldStart start;
    start.use_old = true;
    start.old_path = path.c_str();
    start.new_path = path.c_str();
    std::vector<std::uint8_t> mask(w * h, 255), flat(w * h);
    std::vector<std::uint32_t> acc(w * h);
    image::SmoothingPattern pattern;
    RecordingSink sink;
    ASSERT_TRUE(
        image::start_flat_field(start, w, h, mask.data(), flat.data(), acc.data(), pattern, sink));
    // The start has to find out whether the new path can be written, as the failure table shows,
    // yet here that path holds the only copy of the data. Opening it with truncation would leave 0
    // bytes.
    EXPECT_EQ(read_file(path), levels);
}

TEST(FlatField, AWriteThatFailsHalfwayKeepsTheOldFile) {
    // A full disk, shown by a file size limit below the flat field's size in a child process:
    // the write fails and the old flat field stays whole.
    TempDir dir;
    const std::string old_levels(w * h, '\x05');
    dir.write("flat.raw", old_levels);
    const std::string path = dir.file("flat.raw");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail with an
        // error instead, so the function can return false and the child exits normally, as
        // WIFEXITED demands.
        signal(SIGXFSZ, SIG_IGN);
        // 50000 bytes is less than the 110592 to be written, so the failure comes partway through
        // the data. The limit holds for the child alone and leaves the parent's files unaffected.
        rlimit limit{50000, 50000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<std::uint8_t> flat(w * h, 9);
        // _exit skips the exit handlers and stream buffers the child inherited from the test
        // process. The status carries the result: 0 for a successful write, 1 for a failed one.
        _exit(image::write_flat_field(path.c_str(), flat.data(), w, h) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1); // the failure is reported
    EXPECT_EQ(read_file(path), old_levels);
    EXPECT_FALSE(dir.exists("flat.raw.tmp"));
}

TEST(FlatField, AKillDuringTheWriteKeepsTheOldFile) {
    // A child writes new flat fields over and over, telling each finished one through a pipe,
    // and is killed while it writes the next ones (round n: after n + 1 finished writes): the
    // file is always a whole flat field, the old one or a new one.
    TempDir dir;
    dir.write("flat.raw", std::string(w * h, '\x05'));
    const std::string path = dir.file("flat.raw");
    for (int round = 0; round < 5; ++round) {
        int written[2];
        ASSERT_EQ(pipe(written), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(written[0]);
            // The level is 10 to 14 depending on the round, different from the initial 5 and from
            // every other round, so bytes of two writes mixed in one file can be told apart.
            std::vector<std::uint8_t> flat(w * h, static_cast<std::uint8_t>(10 + round));
            for (;;) {
                const char done = image::write_flat_field(path.c_str(), flat.data(), w, h);
                if (write(written[1], &done, 1) != 1) _exit(1);
            }
        }
        // The parent has to drop its own copy of the write end. Otherwise a child that dies early
        // would never produce end of file, and the loop would wait for the full timeout.
        close(written[1]);
        int finished = 0;
        char done = 0;
        pollfd p{written[0], POLLIN, 0};
        // The count is tested first, so no byte beyond the needed ones is awaited: round 0 stops
        // after 1, round 4 after 5. poll limits each wait to 60 seconds, and read then returns 0
        // if the child has gone. A reported failure (done == 0) ends the loop too.
        while (finished <= round && poll(&p, 1, 60000) == 1 && read(written[0], &done, 1) == 1 &&
               done == 1)
            ++finished;
        // The child is killed and reaped before anything is asserted, so a failed check leaves no
        // process running and the file can no longer change while it is read.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(written[0]);
        ASSERT_EQ(finished, round + 1) << "round " << round << ": the child's writes failed";
        const std::string now = read_file(path);
        ASSERT_EQ(now.size(), static_cast<std::size_t>(w * h)) << round;
        // The whole file must repeat its first byte. The size check before it has to stay first,
        // since it also guarantees that there is a first byte.
        EXPECT_EQ(now.find_first_not_of(now[0]), std::string::npos) << round;
    }
}

// The mask is all zero, which would mark every pixel if it were used. As use_mask is left at its
// default, the accumulator must come out as 0 everywhere, and the fillers 9 and 77 must be
// overwritten.
TEST(FlatField, WithoutOldFlatFieldEveryLevelIsOneAndNoMaskMeansNoMarks) {
    TempDir dir;
    std::vector<std::uint8_t> mask(w * h, 0), flat(w * h, 9);
    std::vector<std::uint32_t> acc(w * h, 77);
    image::FlatFieldStart start;
    const std::string new_path = dir.file("new.flt");
    start.new_path = new_path.c_str();
    image::SmoothingPattern pattern;
    RecordingSink sink;
    ASSERT_TRUE(
        image::start_flat_field(start, w, h, mask.data(), flat.data(), acc.data(), pattern, sink));
    EXPECT_TRUE(sink.texts.empty());
    for (int i = 0; i < w * h; ++i) {
        ASSERT_EQ(flat[i], 1);
        ASSERT_EQ(acc[i], 0);
    }
}

// One way for the start to fail: the state of the two files beforehand and the error expected.
// names_new selects which path takes the place of %s in the message.
struct StartFailure {
    const char* what;
    std::size_t old_size; // bytes of the old flat field written (npos: no file)
    bool new_writable;
    const char* message; // %s: the path named
    bool names_new;
};

class FlatFieldFailure : public ::testing::TestWithParam<StartFailure> {};

TEST_P(FlatFieldFailure, GivesItsError) {
    const StartFailure& f = GetParam();
    TempDir dir;
    if (f.old_size != std::string::npos) dir.write("old.flt", std::string(f.old_size, '\x05'));
    const std::string old_path = dir.file("old.flt");
    // The directory "no" is not created by the test, so a file inside it cannot be opened for
    // writing.
    const std::string new_path = f.new_writable ? dir.file("new.flt") : dir.file("no/new.flt");
    image::FlatFieldStart start;
    start.use_old = true;
    start.old_path = old_path.c_str();
    start.new_path = new_path.c_str();
    std::vector<std::uint8_t> mask(w * h, 255), flat(w * h);
    std::vector<std::uint32_t> acc(w * h);
    image::SmoothingPattern pattern;
    RecordingSink sink;
    EXPECT_FALSE(
        image::start_flat_field(start, w, h, mask.data(), flat.data(), acc.data(), pattern, sink));
    std::string expected = f.message;
    // Exactly two characters are replaced, so each message in the table needs one %s; without it
    // find returns npos and replace throws.
    expected.replace(expected.find("%s"), 2, f.names_new ? new_path : old_path);
    // Only the last text is compared, because progress text may precede the error.
    EXPECT_EQ(sink.texts.back(), expected);
}

// The sizes sit right at the limits: 110591 bytes is too short and 110593 too long. The last row
// has an old file of the right size, so that only the new path can cause its error.
INSTANTIATE_TEST_SUITE_P(
    Files, FlatFieldFailure,
    ::testing::Values(
        StartFailure{"missing", std::string::npos, true,
                     "\nERROR: Could not open flatfield '%s' for read!\n", false},
        StartFailure{"one byte short", w* h - 1, true,
                     "\nERROR: Could not read enough data from '%s'!\n", false},
        StartFailure{"empty", 0, true, "\nERROR: Could not read enough data from '%s'!\n", false},
        StartFailure{"one byte long", w* h + 1, true,
                     "\nERROR: Flatfield '%s' is larger than 384 x 288 pixels!\n", false},
        StartFailure{"new not writable", w* h, false,
                     "\nERROR: Could not open flatfield '%s' for write!\n", true}));

TEST(FlatField, WriteThenReadGivesTheSameLevels) {
    TempDir dir;
    std::vector<std::uint8_t> flat(w * h);
    // The product wraps modulo 256, and as 7 is odd every byte value occurs, including 0 and the
    // line-end characters that a text-mode or string-based copy would damage.
    for (int i = 0; i < w * h; ++i) flat[i] = static_cast<std::uint8_t>(i * 7);
    const std::string path = dir.file("f.flt");
    ASSERT_TRUE(image::write_flat_field(path.c_str(), flat.data(), w, h));
    EXPECT_EQ(read_file(path).size(), static_cast<std::size_t>(w * h));
    std::vector<std::uint8_t> back(w * h);
    RecordingSink sink;
    ASSERT_TRUE(image::read_flat_field(path.c_str(), w, h, back.data(), sink));
    EXPECT_EQ(back, flat);
    EXPECT_FALSE(image::write_flat_field(dir.file("no/f.flt").c_str(), flat.data(), w, h));
}

} // namespace
