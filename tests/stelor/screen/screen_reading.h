// Reads texts back from a picture of the screen through the font's glyphs, so that the tests
// check what a person would see at a place rather than what the code meant to draw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform/font_8x16.h"

namespace screen_test {

// A grey picture, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The character whose glyph matches the 8x16 cell at (x, y) exactly, the pixels of `ink` being
// the glyph's; '?' when none matches. Blank cells read as ' '. An underlined text (a line through
// the cells' last row) is read with `rows` 15.
inline char read_cell(const Picture& p, int x, int y, std::uint8_t ink, int cell_rows = 16) {
    if (x < 0 || y < 0 || x + 8 > p.width || y + 16 > p.height) return '?';
    std::uint8_t rows[16] = {};
    for (int r = 0; r < cell_rows; ++r) {
        std::uint8_t bits = 0;
        for (int c = 0; c < 8; ++c) {
            if (p.at(x + c, y + r) == ink) bits = static_cast<std::uint8_t>(bits | (0x80 >> c));
        }
        rows[r] = bits;
    }
    bool blank = true;
    for (std::uint8_t b : rows) blank = blank && b == 0;
    if (blank) return ' ';
    for (int ch = 32; ch < 256; ++ch) {
        bool same = true;
        for (int r = 0; r < cell_rows && same; ++r)
            same = platform::font_8x16_glyphs[ch][r] == rows[r];
        if (same) return static_cast<char>(ch);
    }
    return '?';
}

// n characters from (x, y).
inline std::string read_text(const Picture& p, int x, int y, int n, std::uint8_t ink = 255,
                             int cell_rows = 16) {
    std::string s;
    for (int i = 0; i < n; ++i) s += read_cell(p, x + 8 * i, y, ink, cell_rows);
    return s;
}

// Finds `text` drawn in `ink` anywhere on row y (cells at any column); -1 when it is not there.
inline int find_text_on_row(const Picture& p, int y, const std::string& text,
                            std::uint8_t ink = 255, int cell_rows = 16) {
    const int n = static_cast<int>(text.size());
    for (int x = 0; x + 8 * n <= p.width; ++x) {
        if (read_cell(p, x, y, ink, cell_rows) != text[0]) continue;
        if (read_text(p, x, y, n, ink, cell_rows) == text) return x;
    }
    return -1;
}

} // namespace screen_test
