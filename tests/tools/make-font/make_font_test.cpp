// The font builder on small made-up fonts: PSF1 and PSF2 files, plain and gzip-compressed,
// glyphs chosen through the Unicode table whatever their order, a second font filling gaps, and
// refusal of fonts that lack a printable character.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/platform/display_test_support.h"

namespace {

using display_test::ScratchFolder;

// The glyph rows of a code point in the made-up fonts: easy to recognise in the output.
std::vector<std::uint8_t> rows_of(std::uint32_t code) {
    std::vector<std::uint8_t> rows(16);
    for (int r = 0; r < 16; ++r) rows[r] = static_cast<std::uint8_t>((code * 7 + r) & 0xFF);
    return rows;
}

void append_utf8(std::vector<std::uint8_t>& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<std::uint8_t>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<std::uint8_t>(0xC0 | (c >> 6)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<std::uint8_t>(0xE0 | (c >> 12)));
        out.push_back(static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    }
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A font whose glyphs are the code points given, stored in reverse order so that only the
// Unicode table can put them in place. Every glyph also lists a combining sequence to skip.
std::vector<std::uint8_t> make_font(bool psf2, const std::vector<std::uint32_t>& codes) {
    std::size_t count = psf2 ? codes.size() : 512;
    std::vector<std::uint8_t> out;
    if (psf2) {
        for (std::uint32_t v :
             {0x864ab572u, 0u, 32u, 1u, static_cast<std::uint32_t>(count), 16u, 16u, 8u})
            put32(out, v);
    } else {
        out = {0x36, 0x04, 0x03, 16};
    }
    std::vector<std::uint32_t> order(codes.rbegin(), codes.rend());
    order.resize(count, 0xE000); // unused glyphs: a private-use character
    for (std::uint32_t c : order) {
        std::vector<std::uint8_t> rows = rows_of(c);
        out.insert(out.end(), rows.begin(), rows.end());
    }
    for (std::uint32_t c : order) {
        if (psf2) {
            append_utf8(out, c);
            out.push_back(0xFE);
            append_utf8(out, 'e');
            append_utf8(out, 0x0301);
            out.push_back(0xFF);
        } else {
            for (std::uint32_t v :
                 {c, 0xFFFEu, static_cast<std::uint32_t>('e'), 0x0301u, 0xFFFFu}) {
                out.push_back(static_cast<std::uint8_t>(v));
                out.push_back(static_cast<std::uint8_t>(v >> 8));
            }
        }
    }
    return out;
}

std::vector<std::uint32_t> printable_and_degree() {
    std::vector<std::uint32_t> codes;
    for (std::uint32_t c = 0x20; c < 0x7F; ++c) codes.push_back(c);
    codes.push_back(0x00B0);
    return codes;
}

void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The table line of one byte, as the builder writes it.
std::string table_line(int byte, const std::vector<std::uint8_t>& rows) {
    std::string line = "    {";
    char hex[8];
    for (int r = 0; r < 16; ++r) {
        std::snprintf(hex, sizeof hex, "0x%02X%s", rows[r], r < 15 ? ", " : "");
        line += hex;
    }
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    return line + "}, // " + hex + "\n";
}

int run(const std::string& arguments) {
    return std::system((std::string(MAKE_FONT_PROGRAM) + " " + arguments + " 2>/dev/null").c_str());
}

TEST(MakeFont, PicksEachCodePageByteThroughTheUnicodeTable) {
    ScratchFolder folder;
    for (bool psf2 : {false, true}) {
        std::string font = folder.file(psf2 ? "f.psfu" : "f.psf");
        write(font, make_font(psf2, printable_and_degree()));
        std::string out = folder.file("table.cpp");
        ASSERT_EQ(run(out + " " + font), 0) << (psf2 ? "PSF2" : "PSF1");
        std::string table = read(out);
        EXPECT_NE(table.find(table_line('A', rows_of('A'))), std::string::npos);
        EXPECT_NE(table.find(table_line('~', rows_of('~'))), std::string::npos);
        EXPECT_NE(table.find(table_line(0xF8, rows_of(0x00B0))), std::string::npos);
        // Bytes whose characters the font lacks are blank.
        EXPECT_NE(table.find(table_line(0x84, std::vector<std::uint8_t>(16, 0))),
                  std::string::npos);
    }
}

TEST(MakeFont, ReadsCompressedFontsAndFillsGapsFromTheNextFont) {
    ScratchFolder folder;
    std::vector<std::uint32_t> codes = printable_and_degree();
    codes.pop_back(); // no degree sign in the first font
    write(folder.file("first.psf"), make_font(false, codes));
    ASSERT_EQ(std::system(("gzip -9 '" + folder.file("first.psf") + "'").c_str()), 0);
    write(folder.file("second.psf"), make_font(true, {0x00B0, 0x00E4, 'A'}));
    std::string out = folder.file("table.cpp");
    ASSERT_EQ(run(out + " " + folder.file("first.psf.gz") + " " + folder.file("second.psf")), 0);
    std::string table = read(out);
    EXPECT_NE(table.find(table_line(0xF8, rows_of(0x00B0))), std::string::npos);
    EXPECT_NE(table.find(table_line(0x84, rows_of(0x00E4))), std::string::npos);
    EXPECT_NE(table.find(table_line('A', rows_of('A'))), std::string::npos); // the first font wins
}

TEST(MakeFont, RefusesIncompleteOrBrokenFonts) {
    ScratchFolder folder;
    std::string out = folder.file("table.cpp");
    std::vector<std::uint32_t> codes = printable_and_degree();
    codes.erase(codes.begin() + ('Q' - 0x20));
    write(folder.file("no-q.psf"), make_font(true, codes));
    EXPECT_NE(run(out + " " + folder.file("no-q.psf")), 0);
    EXPECT_FALSE(std::ifstream(out).good()) << "no table is left behind";

    std::vector<std::uint8_t> cut = make_font(false, printable_and_degree());
    cut.resize(cut.size() - 3); // the Unicode table ends early
    write(folder.file("cut.psf"), cut);
    EXPECT_NE(run(out + " " + folder.file("cut.psf")), 0);

    write(folder.file("not-a-font"), std::vector<std::uint8_t>(64, 'x'));
    EXPECT_NE(run(out + " " + folder.file("not-a-font")), 0);
    EXPECT_NE(run(out + " " + folder.file("missing.psf")), 0);
    EXPECT_NE(run(out), 0);
}

} // namespace
