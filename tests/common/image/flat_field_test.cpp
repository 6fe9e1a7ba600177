// The flat field file and the flat-field start state.
#include <gtest/gtest.h>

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

constexpr int w = 384;
constexpr int h = 288;

TEST(FlatField, OldFlatFieldIsReadAndAccumulatorMarksMaskedPixels) {
    TempDir dir;
    std::string levels(w * h, '\0');
    for (int i = 0; i < w * h; ++i) levels[i] = static_cast<char>(1 + i % 200);
    dir.write("old.flt", levels);
    std::vector<std::uint8_t> mask(w * h, 255), flat(w * h, 0);
    std::vector<std::uint16_t> acc(w * h, 77);
    mask[5] = 0;
    image::FlatFieldStart start;
    start.smooth = 2;
    start.use_old = true;
    start.use_mask = true;
    const std::string old_path = dir.file("old.flt"), new_path = dir.file("new.flt");
    start.old_path = old_path.c_str();
    start.new_path = new_path.c_str();
    image::SmoothingPattern pattern;
    RecordingSink sink;
    ASSERT_TRUE(
        image::start_flat_field(start, w, h, mask.data(), flat.data(), acc.data(), pattern, sink));
    EXPECT_EQ(sink.all(), "Reading flatfield ... ok!\n");
    EXPECT_EQ(std::string(flat.begin(), flat.end()), levels);
    EXPECT_EQ(acc[5], 65535);
    EXPECT_EQ(acc[4], 0);
    EXPECT_EQ(acc[6], 0);
    EXPECT_TRUE(dir.exists("new.flt")); // created empty at once
    EXPECT_EQ(read_file(new_path).size(), 0u);
    EXPECT_EQ(pattern.cell[3][3], 1);
}

TEST(FlatField, WithoutOldFlatFieldEveryLevelIsOneAndNoMaskMeansNoMarks) {
    TempDir dir;
    std::vector<std::uint8_t> mask(w * h, 0), flat(w * h, 9);
    std::vector<std::uint16_t> acc(w * h, 77);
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
    const std::string new_path = f.new_writable ? dir.file("new.flt") : dir.file("no/new.flt");
    image::FlatFieldStart start;
    start.use_old = true;
    start.old_path = old_path.c_str();
    start.new_path = new_path.c_str();
    std::vector<std::uint8_t> mask(w * h, 255), flat(w * h);
    std::vector<std::uint16_t> acc(w * h);
    image::SmoothingPattern pattern;
    RecordingSink sink;
    EXPECT_FALSE(
        image::start_flat_field(start, w, h, mask.data(), flat.data(), acc.data(), pattern, sink));
    std::string expected = f.message;
    expected.replace(expected.find("%s"), 2, f.names_new ? new_path : old_path);
    EXPECT_EQ(sink.texts.back(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FlatFieldFailure,
    ::testing::Values(StartFailure{"missing", std::string::npos, true,
                                   "\nERROR: Could not open flatfield '%s' for read!\n", false},
                      StartFailure{"one byte short", w* h - 1, true,
                                   "\nERROR: Could not read enough data from '%s'!\n", false},
                      StartFailure{"empty", 0, true,
                                   "\nERROR: Could not read enough data from '%s'!\n", false},
                      StartFailure{"new not writable", w* h, false,
                                   "\nERROR: Could not open flatfield '%s' for write!\n", true}));

TEST(FlatField, WriteThenReadGivesTheSameLevels) {
    TempDir dir;
    std::vector<std::uint8_t> flat(w * h);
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
