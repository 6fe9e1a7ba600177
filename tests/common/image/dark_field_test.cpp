// The dark field reader: stored video settings from the file header, size and depth checks on
// what the BMP import delivers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/image/dark_field.h"
#include "common/image/recording_sink.h"
#include "stelor/output/temp_dir.h"

namespace {

using image_testing::RecordingSink;
using testing_support::read_file;

// IMAGE_FIXTURES has to be defined as a string when the test is compiled; it names the directory
// of the sample files.
std::string fixture(const char* name) {
    return std::string(IMAGE_FIXTURES) + "/" + name;
}

// Reads a little-endian number. Each char goes through uint8_t first, since a signed char of 0x80
// or more would spread its sign over the higher bytes. The caller must make sure that at + 3 lies
// inside the string.
std::uint32_t u32(const std::string& d, std::size_t at) {
    return static_cast<std::uint8_t>(d[at]) | static_cast<std::uint8_t>(d[at + 1]) << 8 |
           static_cast<std::uint8_t>(d[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(d[at + 3])) << 24;
}

// Stands in for the platform's BMP import: decodes uncompressed 8-bit bottom-up files.
class TestImport : public image::ImageImport {
  public:
    int releases = 0;
    // Zero reports the depth found in the file. Another value changes only the reported depth, not
    // the decoded pixels.
    int depth_override = 0;
    bool import(const char* path, image::ImportedImage& image) override {
        std::string d = read_file(path);
        // 54 bytes are the 14-byte file header and the 40-byte info header, which cover the fields
        // read below.
        if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
        const int width = static_cast<int>(u32(d, 18));
        const int height = static_cast<int>(u32(d, 22));
        const int bits = static_cast<std::uint8_t>(d[28]);
        const std::size_t offset = u32(d, 10);
        // BMP rows are padded to a multiple of 4 bytes: 62 pixels of 8 bits take 64 bytes, and 64
        // pixels also take 64.
        const std::size_t row = (static_cast<std::size_t>(width) * bits / 8 + 3) / 4 * 4;
        if (d.size() < offset + row * static_cast<std::size_t>(height)) return false;
        pixels_.assign(static_cast<std::size_t>(row) * height, 0);
        // The file holds the bottom row first, so row 0 of the image is copied from file row
        // height - 1.
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels_.data() + static_cast<std::size_t>(y) * row,
                        d.data() + offset + (height - 1 - y) * row, row);
        image.width = width;
        image.height = height;
        image.bits_per_pixel = depth_override ? depth_override : bits;
        // The pixels stay owned by this object and are valid only until the next import or its
        // destruction.
        image.pixels = pixels_.data();
        image.stride = static_cast<long>(row);
        return true;
    }
    void release(image::ImportedImage& image) override {
        ++releases;
        image.pixels = nullptr;
    }

  private:
    std::vector<std::uint8_t> pixels_;
};

TEST(DarkField, ReadsPixelsTopRowFirstAndTheStoredSettings) {
    TestImport import;
    RecordingSink sink;
    std::vector<std::uint8_t> dark(64 * 48);
    image::VideoSettings stored;
    ASSERT_TRUE(image::read_dark_field(fixture("dark_small_8bit.bmp").c_str(), 64, 48, import,
                                       dark.data(), stored, sink));
    EXPECT_TRUE(sink.texts.empty());
    EXPECT_EQ(stored.brightness, 128);
    EXPECT_EQ(stored.contrast, 130);
    EXPECT_EQ(import.releases, 1);
    // The fixture's level is x + 3y, at most 63 + 141 = 204. Rows and columns count differently,
    // so a flipped or transposed image would fail.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(dark[y * 64 + x], (x + 3 * y) % 256);
}

TEST(DarkField, WrongSizeOrDepthIsNotSupported) {
    const std::string path = fixture("dark_small_8bit.bmp");
    // The first case asks for the wrong size at the file's own depth; the second has the right
    // size but reports 24 bits, so each check is met alone.
    for (auto [w, h, depth] : {std::tuple{768, 576, 0}, std::tuple{64, 48, 24}}) {
        TestImport import;
        import.depth_override = depth;
        RecordingSink sink;
        std::vector<std::uint8_t> dark(static_cast<std::size_t>(w) * h);
        image::VideoSettings stored;
        EXPECT_FALSE(image::read_dark_field(path.c_str(), w, h, import, dark.data(), stored, sink));
        ASSERT_EQ(sink.texts.size(), 2u);
        EXPECT_EQ(sink.texts[0],
                  "\nERROR: Darkfield '" + path + "' is not a supported BMP file type!\n");
        EXPECT_EQ(sink.texts[1], "       An uncompressed 8-bit Windows-BMP-File of " +
                                     std::to_string(w) + " x " + std::to_string(h) +
                                     " pixels is expected.\n");
        // The import itself succeeded, so its image must be released even though the reader
        // refuses it.
        EXPECT_EQ(import.releases, 1);
    }
}

TEST(DarkField, FailedImportCannotBeOpened) {
    TestImport import;
    RecordingSink sink;
    std::vector<std::uint8_t> dark(64 * 48);
    image::VideoSettings stored;
    EXPECT_FALSE(
        image::read_dark_field("/nonexistent/dark.bmp", 64, 48, import, dark.data(), stored, sink));
    EXPECT_EQ(sink.all(), "\nERROR: Could not open darkfield '/nonexistent/dark.bmp' for read!\n");
    // A failed import delivers no image, so there is nothing to release.
    EXPECT_EQ(import.releases, 0);
}

} // namespace
