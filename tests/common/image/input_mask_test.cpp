// The input mask reader on BMP files written by Pillow (make_fixtures.py) and on damaged copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/image/input_mask.h"
#include "common/image/recording_sink.h"
#include "stelor/output/temp_dir.h"

namespace {

using image::MaskReader;
using image::MaskStatus;
using image_testing::RecordingSink;
using testing_support::read_file;
using testing_support::TempDir;

// IMAGE_FIXTURES must come from the build as a string: the fixture folder without a closing slash,
// which is added here.
std::string fixture(const char* name) {
    return std::string(IMAGE_FIXTURES) + "/" + name;
}

// The pattern the fixtures carry: masked for x < 50, y < 20, the pixel (200, 100) and the last
// row.
bool takes_part(int x, int y, int height) {
    // The last row depends on the height, so one function serves both sizes: y == 287 is masked at
    // 288 rows, y == 239 at 240.
    return !(x < 50 || y < 20 || (x == 200 && y == 100) || y == height - 1);
}

// Counts the wrong pixels and checks the count once, so a bad mask gives one failure instead of up
// to 110592. The mask must hold width * height bytes, row after row without padding; 255 takes
// part, 0 is masked.
void expect_pattern(const std::vector<std::uint8_t>& mask, int width, int height) {
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (mask[y * width + x] != (takes_part(x, y, height) ? 255 : 0)) ++wrong;
    EXPECT_EQ(wrong, 0);
}

TEST(InputMask, ReadsPalAndNtscMasksTopRowFirst) {
    for (auto [name, w, h] :
         {std::tuple{"mask_pal.bmp", 384, 288}, std::tuple{"mask_ntsc.bmp", 320, 240}}) {
        SCOPED_TRACE(name);
        // The fill value 7 is neither 0 nor 255, so a pixel the reader leaves unwritten counts as
        // wrong.
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h, 7);
        RecordingSink sink;
        ASSERT_TRUE(image::read_input_mask(fixture(name).c_str(), w, h, mask.data(), sink,
                                           MaskReader::detection_program));
        EXPECT_EQ(sink.all(), "Reading input mask ... ok!\n");
        expect_pattern(mask, w, h);
    }
}

TEST(InputMask, SetBitsTakePartWhateverTheColourTable) {
    std::vector<std::uint8_t> mask(384 * 288);
    RecordingSink sink;
    ASSERT_TRUE(image::read_input_mask(fixture("mask_pal_black1.bmp").c_str(), 384, 288,
                                       mask.data(), sink, MaskReader::detection_program));
    // The expected pattern is the same as for mask_pal.bmp: the stored bits alone decide, and the
    // colours of the table have no say.
    expect_pattern(mask, 384, 288);
}

TEST(InputMask, PalMaskIsRejectedForNtscVideo) {
    std::vector<std::uint8_t> mask(320 * 240);
    RecordingSink sink;
    const std::string path = fixture("mask_pal.bmp");
    // The file has 384 x 288 pixels but 320 x 240 are asked for. The third message names the size
    // asked for, not the one found in the file.
    EXPECT_FALSE(image::read_input_mask(path.c_str(), 320, 240, mask.data(), sink,
                                        MaskReader::detection_program));
    ASSERT_EQ(sink.texts.size(), 3u);
    EXPECT_EQ(sink.texts[1],
              "\nERROR: Input mask '" + path + "' is not a supported BMP file type!\n");
    EXPECT_EQ(sink.texts[2],
              "       An uncompressed b/w Windows-BMP-File of 320 x 240 pixels is expected.\n");
}

TEST(InputMask, ReferenceStarToolPrintsOnlyErrorsWithoutLeadingLineFeed) {
    std::vector<std::uint8_t> mask(384 * 288);
    RecordingSink sink;
    ASSERT_TRUE(image::read_input_mask(fixture("mask_pal.bmp").c_str(), 384, 288, mask.data(), sink,
                                       MaskReader::reference_star_tool));
    // Both calls share the sink. As it is still empty after the successful one, the text compared
    // at the end comes from the failed call alone.
    EXPECT_TRUE(sink.texts.empty());
    EXPECT_FALSE(image::read_input_mask("/nonexistent/m.bmp", 384, 288, mask.data(), sink,
                                        MaskReader::reference_star_tool));
    EXPECT_EQ(sink.all(), "ERROR: Could not open input mask '/nonexistent/m.bmp' for read!\n");
}

// Damaged copies of the PAL mask: each edit and the message it must give.
struct Damage {
    const char* what;
    std::size_t keep;   // bytes kept (0: all)
    std::size_t offset; // byte to overwrite (0: none)
    std::vector<std::uint8_t> bytes;
    const char* message; // first error line, %s standing for the path
};

class DamagedMask : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedMask, GivesItsErrorAndReadsNothingOutside) {
    const Damage& d = GetParam();
    TempDir dir;
    std::string data = read_file(fixture("mask_pal.bmp"));
    // Cutting comes before patching, so the patched bytes must lie inside the kept part: 200 bytes
    // kept leave room for the four bytes at offset 10.
    if (d.keep) data.resize(d.keep);
    // The byte list drives the loop: two bytes at offset 0 replace the signature, while an empty
    // list changes nothing.
    for (std::size_t k = 0; k < d.bytes.size(); ++k)
        data[d.offset + k] = static_cast<char>(d.bytes[k]);
    dir.write("mask.bmp", data);
    const std::string path = dir.file("mask.bmp");
    std::vector<std::uint8_t> mask(384 * 288);
    RecordingSink sink;
    EXPECT_FALSE(image::read_input_mask(path.c_str(), 384, 288, mask.data(), sink,
                                        MaskReader::detection_program));
    ASSERT_GE(sink.texts.size(), 2u);
    EXPECT_EQ(sink.texts[0], "Reading input mask ... ");
    std::string expected = d.message;
    // Each message needs its %s: without it find gives npos and replace throws.
    expected.replace(expected.find("%s"), 2, path);
    EXPECT_EQ(sink.texts[1], expected);

    // The in-memory decoder gives the same verdict.
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    EXPECT_NE(image::decode_input_mask(bytes.data(), bytes.size(), 384, 288, mask.data()),
              MaskStatus::ok);
}

// The leading line feed ends the line "Reading input mask ... " that the detection program has
// left open.
const char* not_bmp = "\nERROR: Input mask '%s' is not a BMP file!\n";
const char* unsupported = "\nERROR: Input mask '%s' is not a supported BMP file type!\n";
const char* short_data = "\nERROR: Could not read enough data from '%s'!\n";

// A row takes 384 / 8 = 48 bytes, so 288 rows need 13824 bytes behind the 62 bytes of headers and
// colour table: 13886 in all, and 13885 is one short. The offset 0x045B is 1115, one above the
// limit, while 0x0400 is 1024, allowed as an offset but past the 200 bytes kept.
INSTANTIATE_TEST_SUITE_P(
    BadFiles, DamagedMask,
    ::testing::Values(
        Damage{"signature", 0, 0, {'M', 'B'}, not_bmp}, Damage{"one byte", 1, 0, {}, not_bmp},
        Damage{"file header cut", 10, 0, {}, short_data},
        Damage{"info header cut", 40, 0, {}, short_data},
        Damage{"one pixel byte short", 13885, 0, {}, short_data},
        Damage{"width", 0, 18, {0x40, 0x01}, unsupported},
        Damage{"negative height", 0, 22, {0xE0, 0xFE, 0xFF, 0xFF}, unsupported},
        Damage{"planes", 0, 26, {2}, unsupported}, Damage{"8 bits", 0, 28, {8}, unsupported},
        Damage{"compressed", 0, 30, {1}, unsupported},
        Damage{"offset inside the fields", 0, 10, {30, 0, 0, 0}, unsupported},
        Damage{"offset past the header buffer", 0, 10, {0x5B, 0x04, 0, 0}, unsupported},
        Damage{"offset far past the file", 0, 10, {0xFF, 0xFF, 0xFF, 0x7F}, unsupported},
        Damage{"offset past the end of a short file", 200, 10, {0x00, 0x04, 0, 0}, short_data}),
    [](const ::testing::TestParamInfo<Damage>& info) {
        std::string name = info.param.what;
        // GoogleTest takes only letters, digits and underscores in these names, and they must be
        // unique: "8 bits" becomes 8_bits.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(InputMask, TwentyFourBitFileIsNotSupported) {
    std::vector<std::uint8_t> mask(384 * 288);
    RecordingSink sink;
    EXPECT_FALSE(image::read_input_mask(fixture("mask_pal_24bit.bmp").c_str(), 384, 288,
                                        mask.data(), sink, MaskReader::detection_program));
    ASSERT_EQ(sink.texts.size(), 3u);
    EXPECT_NE(sink.texts[1].find("is not a supported BMP file type!"), std::string::npos);
}

TEST(InputMask, OffsetAtTheHeaderLimitIsAccepted) {
    // A pixel offset of exactly 1114: 1052 bytes of padding behind the colour table.
    std::string data = read_file(fixture("mask_pal.bmp"));
    std::string padded = data.substr(0, 62) + std::string(1114 - 62, '\0') + data.substr(62);
    // The offset is stored low byte first: 1114 is 0x045A, so byte 10 gets 0x5A and byte 11 gets
    // 0x04. For 1115 further down only the low byte changes, to 0x5B.
    padded[10] = static_cast<char>(1114 & 0xFF);
    padded[11] = static_cast<char>(1114 >> 8);
    std::vector<std::uint8_t> bytes(padded.begin(), padded.end());
    std::vector<std::uint8_t> mask(384 * 288);
    ASSERT_EQ(image::decode_input_mask(bytes.data(), bytes.size(), 384, 288, mask.data()),
              MaskStatus::ok);
    expect_pattern(mask, 384, 288);
    padded[10] = static_cast<char>(1115 & 0xFF);
    bytes.assign(padded.begin(), padded.end());
    EXPECT_EQ(image::decode_input_mask(bytes.data(), bytes.size(), 384, 288, mask.data()),
              MaskStatus::unsupported);
}

} // namespace
