/*
 * Checks the BMP writer and reader against each other, against bytes laid out by hand and, where
 * it is installed, against ImageMagick. Most tests export an image whose pixel values follow from
 * their position, then look at the raw bytes or read the file back and compare the pixels packed
 * without padding. The failure tests shorten or patch a valid file and expect a refusal that
 * leaves the target image unallocated. The fixture gives each test its own scratch folder and
 * error buffer, and the folder must be usable before a test body runs.
 */
#include "common/platform/bmp_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/platform/display_test_support.h"

namespace platform {
namespace {

using display_test::have_program;
using display_test::run_command;
using display_test::ScratchFolder;

// Gives an empty vector when the file can't be opened, so callers check the size before they index
// into the result.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        // An int, not a byte: EOF has to stay distinct from the byte value 0xFF, or reading would
        // stop at the first such byte.
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

// The ASSERT macros need a function returning void and leave only this helper; the calling test
// goes on after a failure.
void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(data, 1, size, f), size);
    std::fclose(f);
}

// Reads four bytes, lowest first; at + 3 must lie inside the vector. The top byte is made unsigned
// before the shift, because 0x80 and above shifted by 24 would run into the sign bit of an int.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// An image whose every row and column differs, so that flipped or shifted rows show.
ImageBuffer make_image(int width, int height) {
    ImageBuffer image;
    // EXPECT rather than ASSERT, which can't be used in a function that returns a value.
    EXPECT_TRUE(image.allocate(width, height));
    // The cast keeps the low eight bits: x = 51 in row 0 gives 256 and is stored as 0. Neighbours
    // still differ, by 5 along a row and by 37 down a column.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.view().row(y)[x] = static_cast<std::uint8_t>(37 * y + 5 * x + 1);
    return image;
}

// Packs the rows without gaps, so two views compare equal by their pixels even when their rows lie
// at different distances in memory.
std::vector<std::uint8_t> pixels_of(const core::GreyView& v) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(v.width) * v.height);
    EXPECT_TRUE(copy_to_bytes(v, bytes.data(), bytes.size()));
    return bytes;
}

class BmpFile : public ::testing::Test {
  protected:
    // A fatal failure here keeps GoogleTest from running the test body, so the tests can use the
    // folder without checking it again.
    void SetUp() override { ASSERT_TRUE(folder.ok()); }
    ScratchFolder folder;
    char error[200] = "";
};

TEST_F(BmpFile, ExportWritesTheHeaderPaletteAndPaddedRowsBottomUp) {
    ImageBuffer image = make_image(5, 3);
    std::string path = folder.file("odd.bmp");
    ASSERT_TRUE(export_bmp(path.c_str(), image.view(), BmpSettings{131, 77}, error, sizeof error))
        << error;
    std::vector<std::uint8_t> b = read_file(path);
    // 14 + 40 bytes of headers and 256 colours of 4 bytes make 1078. A row of 5 pixels is padded
    // to 8 bytes, so 3 rows bring the file to 1102. Being fatal, this check also covers the fixed
    // indexes below.
    ASSERT_EQ(b.size(), 1078u + 8 * 3);
    EXPECT_EQ(bmp_file_size(5, 3), b.size());
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b, 2), b.size());
    // Brightness and contrast travel in bytes 6 and 7, which the BMP format reserves for the
    // writing program.
    EXPECT_EQ(b[6], 131);
    EXPECT_EQ(b[7], 77);
    EXPECT_EQ(b[8] | b[9], 0);
    EXPECT_EQ(le32(b, 10), 1078u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(le32(b, 18), 5u);
    EXPECT_EQ(le32(b, 22), 3u);
    EXPECT_EQ(b[26] | (b[27] << 8), 1);
    EXPECT_EQ(b[28] | (b[29] << 8), 8);
    EXPECT_EQ(le32(b, 30), 0u);
    // Entry i has blue, green and red all equal to i and a zero fourth byte: entry 200 must read
    // 0x00C8C8C8.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(le32(b, 54 + 4 * i), static_cast<std::uint32_t>(i * 0x010101)) << i;
    }
    for (int stored = 0; stored < 3; ++stored) {
        int y = 2 - stored; // bottom row first
        for (int x = 0; x < 5; ++x) EXPECT_EQ(b[1078 + 8 * stored + x], image.view().row(y)[x]);
        for (int x = 5; x < 8; ++x) EXPECT_EQ(b[1078 + 8 * stored + x], 0);
    }
}

TEST_F(BmpFile, RoundTripKeepsPixelsAndSettingsAtEveryPadding) {
    // Widths 1 to 4 need 3, 2, 1 and 0 padding bytes, and 5 to 8 repeat the cycle. The same path
    // is used each time, so an export must replace the older file completely.
    for (int width : {1, 2, 3, 4, 5, 6, 7, 8, 384}) {
        ImageBuffer image = make_image(width, 4);
        std::string path = folder.file("round.bmp");
        ASSERT_TRUE(
            export_bmp(path.c_str(), image.view(), BmpSettings{0, 255}, error, sizeof error));
        ImageBuffer back;
        // Starts with values other than the exported 0 and 255, so the reader has to set both
        // fields for the checks to hold.
        BmpSettings settings{1, 1};
        ASSERT_TRUE(import_bmp(path.c_str(), back, settings, error, sizeof error)) << error;
        EXPECT_EQ(back.width(), width);
        EXPECT_EQ(back.height(), 4);
        EXPECT_EQ(settings.brightness, 0);
        EXPECT_EQ(settings.contrast, 255);
        EXPECT_EQ(pixels_of(back.view()), pixels_of(image.view())) << "width " << width;
    }
}

TEST_F(BmpFile, ExportOfAChildWritesOnlyItsRectangle) {
    ImageBuffer image = make_image(10, 8);
    core::GreyView child;
    // The child covers 5 x 4 of the 10 x 8 pixels, so a writer that took its rows as contiguous
    // would pick up pixels from outside the rectangle.
    ASSERT_TRUE(make_child(image.view(), 3, 2, 5, 4, child));
    std::string path = folder.file("child.bmp");
    ASSERT_TRUE(export_bmp(path.c_str(), child, BmpSettings{}, error, sizeof error));
    ImageBuffer back;
    BmpSettings settings;
    ASSERT_TRUE(import_bmp(path.c_str(), back, settings, error, sizeof error));
    EXPECT_EQ(pixels_of(back.view()), pixels_of(child));
    EXPECT_EQ(settings.brightness, 128);
}

TEST_F(BmpFile, ImageMagickReadsTheExportedFile) {
    if (!have_program("convert") || !have_program("identify"))
        GTEST_SKIP() << "ImageMagick missing";
    ImageBuffer image = make_image(7, 5);
    std::string path = folder.file("im.bmp");
    ASSERT_TRUE(export_bmp(path.c_str(), image.view(), BmpSettings{}, error, sizeof error));
    std::vector<unsigned char> out;
    ASSERT_TRUE(run_command("identify -format '%m %w %h %[bit-depth]' '" + path + "'", out));
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "BMP3 7 5 8"); // a version 3 (40-byte header) BMP
    // The gray: format is raw bytes, top row first, with no header or padding, so it compares
    // directly with pixels_of.
    ASSERT_TRUE(run_command("convert '" + path + "' -depth 8 gray:-", out));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), pixels_of(image.view()));
}

TEST_F(BmpFile, ImportReadsPaletteBmpsWrittenByImageMagick) {
    if (!have_program("convert")) GTEST_SKIP() << "ImageMagick missing";
    // Version 3 (40-byte header, 40-entry table) and version 5 (124-byte header) files; a
    // coloured table is read as its luminance (ITU-R BT.601 weights).
    for (const char* how : {"gradient:white-black -type Palette -compress None BMP3:",
                            "gradient:white-black -type Palette -compress None BMP:",
                            "gradient:red-blue -type Palette -compress None BMP3:"}) {
        std::string path = folder.file("palette.bmp");
        ASSERT_TRUE(run_command(std::string("convert -size 21x40 ") + how + "'" + path + "'"));
        std::vector<std::uint8_t> file = read_file(path);
        ASSERT_GE(file.size(), 30u);
        // ImageMagick chooses the depth itself. Byte 28 holds the bits per pixel, and only 8 makes
        // the comparison below meaningful.
        ASSERT_EQ(file[28], 8) << how << ": ImageMagick wrote another depth";
        std::vector<unsigned char> grey;
        ASSERT_TRUE(
            run_command("convert '" + path + "' -grayscale Rec601Luma -depth 8 gray:-", grey));
        ImageBuffer image;
        BmpSettings settings;
        ASSERT_TRUE(import_bmp(path.c_str(), image, settings, error, sizeof error)) << error;
        ASSERT_EQ(image.width(), 21);
        ASSERT_EQ(image.height(), 40);
        std::vector<std::uint8_t> ours = pixels_of(image.view());
        ASSERT_EQ(ours.size(), grey.size());
        // One grey level of difference is allowed, as the two programs may round the weighted sum
        // differently.
        for (std::size_t i = 0; i < ours.size(); ++i)
            ASSERT_NEAR(ours[i], grey[i], 1) << how << " pixel " << i;
    }
}

TEST_F(BmpFile, ImportOfOtherDepthsFailsCleanly) {
    if (!have_program("convert")) GTEST_SKIP() << "ImageMagick missing";
    for (const char* type : {"-type TrueColor", "-type Bilevel", "-colors 8"}) {
        std::string path = folder.file("other.bmp");
        ASSERT_TRUE(run_command(std::string("convert -size 7x5 gradient: ") + type + " BMP3:'" +
                                path + "'"));
        std::vector<std::uint8_t> file = read_file(path);
        ASSERT_GE(file.size(), 30u);
        ASSERT_NE(file[28], 8) << type;
        std::string depth = std::to_string(file[28]) + " bits per pixel";
        ImageBuffer image;
        // The image starts out allocated, so the check after the failed import shows that the old
        // picture is released and not kept.
        ASSERT_TRUE(image.allocate(2, 2));
        BmpSettings settings;
        error[0] = 0;
        EXPECT_FALSE(import_bmp(path.c_str(), image, settings, error, sizeof error)) << type;
        EXPECT_FALSE(image.allocated());
        EXPECT_NE(std::strstr(error, depth.c_str()), nullptr) << error;
    }
}

TEST_F(BmpFile, TruncatedFilesFailAtEveryLength) {
    ImageBuffer image = make_image(6, 3);
    std::string path = folder.file("full.bmp");
    ASSERT_TRUE(export_bmp(path.c_str(), image.view(), BmpSettings{}, error, sizeof error));
    std::vector<std::uint8_t> full = read_file(path);
    // The last row's padding may be missing; anything shorter is refused.
    std::size_t shortest = full.size() - 2;
    for (std::size_t length = 0; length < shortest; ++length) {
        ImageBuffer back;
        BmpSettings settings;
        EXPECT_FALSE(decode_bmp(full.data(), length, back, settings, error, sizeof error))
            << length;
        EXPECT_FALSE(back.allocated());
    }
    std::string cut = folder.file("cut.bmp");
    // 1082 bytes remain: the headers, the whole colour table and 4 pixel bytes. The failure
    // therefore comes from the pixel data.
    write_file(cut, full.data(), full.size() - 20);
    ImageBuffer back;
    BmpSettings settings;
    EXPECT_FALSE(import_bmp(cut.c_str(), back, settings, error, sizeof error));
    EXPECT_NE(std::strstr(error, "truncated"), nullptr) << error;
    EXPECT_TRUE(decode_bmp(full.data(), shortest, back, settings, error, sizeof error));
}

TEST_F(BmpFile, MalformedHeadersAreRefused) {
    ImageBuffer image = make_image(4, 2);
    std::string path = folder.file("base.bmp");
    ASSERT_TRUE(export_bmp(path.c_str(), image.view(), BmpSettings{}, error, sizeof error));
    const std::vector<std::uint8_t> base = read_file(path);
    struct Patch {
        std::size_t at;
        std::uint32_t value;
        int bytes;
        const char* what;
    };
    // The base file has 1086 bytes, so a header of 5000 bytes or a width of 100000 can't fit. The
    // height 0x80000000 has no positive counterpart in 32 bits, so it can't simply be negated as a
    // top-down height. 257 colours are one more than 8-bit pixels can address.
    for (Patch p : {Patch{0, 'X', 1, "signature"},
                    {10, 0xFFFFFFF0u, 4, "pixel offset"},
                    {10, 20, 4, "pixel offset inside the header"},
                    {14, 12, 4, "core header"},
                    {14, 5000, 4, "header larger than the file"},
                    {18, 0, 4, "zero width"},
                    {18, 0x80000000u, 4, "negative width"},
                    {22, 0, 4, "zero height"},
                    {22, 0x80000000u, 4, "most negative height"},
                    {18, 100000, 4, "huge width"},
                    {26, 2, 2, "planes"},
                    {30, 1, 4, "run-length compression"},
                    {46, 257, 4, "colour count"},
                    {46, 0xFFFFFFFFu, 4, "colour count"},
                    {28, 16, 2, "16 bits"}}) {
        // Each case patches a fresh copy, so a refusal is due to that one field. The value is
        // written lowest byte first, in as many bytes as the field has.
        std::vector<std::uint8_t> b = base;
        for (int i = 0; i < p.bytes; ++i)
            b[p.at + i] = static_cast<std::uint8_t>(p.value >> (8 * i));
        ImageBuffer back;
        BmpSettings settings;
        EXPECT_FALSE(decode_bmp(b.data(), b.size(), back, settings, error, sizeof error)) << p.what;
        EXPECT_FALSE(back.allocated()) << p.what;
    }
}

TEST_F(BmpFile, TopDownFilesAndSmallColourTablesAreRead) {
    // A 3x2 top-down file with a 2-entry table (index 0 white, 1 black, 2 beyond the table).
    std::uint8_t b[54 + 8 + 8] = {'B', 'M'};
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(2, sizeof b);
    b[6] = 12;
    b[7] = 34;
    put32(10, 62);
    put32(14, 40);
    put32(18, 3);
    // A negative height marks the first stored row as the top one; the same 2 rows would otherwise
    // be read bottom up.
    put32(22, static_cast<std::uint32_t>(-2));
    b[26] = 1;
    b[28] = 8;
    put32(46, 2);
    put32(54, 0x00FFFFFF);
    put32(58, 0);
    // The fourth byte of each row is padding. Indexes 0, 1, 2 give 255, 0, 0, as an index beyond
    // the table reads as black, and 1, 1, 0 give 0, 0, 255. Read bottom up, the two rows would
    // change places.
    const std::uint8_t rows[8] = {0, 1, 2, 0, 1, 1, 0, 0};
    std::memcpy(b + 62, rows, 8);
    ImageBuffer image;
    BmpSettings settings;
    ASSERT_TRUE(decode_bmp(b, sizeof b, image, settings, error, sizeof error)) << error;
    EXPECT_EQ(pixels_of(image.view()), (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255}));
    EXPECT_EQ(settings.brightness, 12);
    EXPECT_EQ(settings.contrast, 34);
}

TEST_F(BmpFile, FileErrorsAreReported) {
    ImageBuffer image = make_image(4, 4);
    std::string path = folder.file("missing-folder/x.bmp");
    EXPECT_FALSE(export_bmp(path.c_str(), image.view(), BmpSettings{}, error, sizeof error));
    EXPECT_NE(std::strstr(error, "x.bmp"), nullptr) << error;
    ImageBuffer back;
    BmpSettings settings;
    EXPECT_FALSE(import_bmp(path.c_str(), back, settings, error, sizeof error));
    EXPECT_NE(std::strstr(error, "x.bmp"), nullptr) << error;
    // An empty view is refused, and a null error buffer of size 0 must be accepted by a failing
    // call.
    EXPECT_FALSE(
        export_bmp(folder.file("empty.bmp").c_str(), core::GreyView{}, BmpSettings{}, nullptr, 0));
    // On Linux this device opens normally but fails writes for lack of space. A file this small
    // can sit in the stdio buffer until it is flushed or closed, so the export must notice errors
    // there too. Systems without the device pass over this part.
    if (std::FILE* full = std::fopen("/dev/full", "wb")) {
        std::fclose(full);
        EXPECT_FALSE(export_bmp("/dev/full", image.view(), BmpSettings{}, error, sizeof error));
    }
}

} // namespace
} // namespace platform
