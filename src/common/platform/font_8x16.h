// The display's fixed font: 8x16 pixel cells, one glyph per code page 437 byte. The table is
// generated at build time from a console font (tools/make-font); no font file is read at run time.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr int font_cell_width = 8;
inline constexpr int font_cell_height = 16;

// Glyph rows from the top; in each row byte the most significant bit is the leftmost pixel.
extern const std::uint8_t font_8x16_glyphs[256][16];

} // namespace platform
