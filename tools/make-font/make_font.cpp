// Build tool: turns an 8x16 PC screen font (PSF version 1 or 2, plain or gzip-compressed) into the
// C++ glyph table of the display's text drawing. Each of the 256 code page 437 bytes takes the
// glyph that the font's Unicode table lists for that byte's character, so the table does not
// depend on the font's glyph order.
//
// Usage: make_font OUTPUT.cpp FONT.psf[.gz] [MORE_FONTS ...]
// A character missing from the first font is taken from the next font that has it; a few
// pointers missing from all of them take a close look-alike.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/platform/cp437.h"

namespace {

constexpr int cell_width = 8;
constexpr int cell_height = 16;
constexpr std::size_t max_font_bytes = 4u << 20;

struct Font {
    std::vector<std::uint8_t> bytes; // the whole uncompressed file
    std::size_t glyph_offset = 0;
    std::size_t glyph_count = 0;
    std::size_t glyph_size = 0;
    int width = 0;
    int height = 0;
    std::size_t table_offset = 0; // Unicode table; 0 when the font has none
    bool psf2 = false;
};

bool read_file(const char* path, std::vector<std::uint8_t>& out) {
    gzFile file = gzopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "make_font: cannot open '%s'\n", path);
        return false;
    }
    std::uint8_t chunk[65536];
    for (;;) {
        int got = gzread(file, chunk, sizeof chunk);
        if (got < 0) {
            std::fprintf(stderr, "make_font: cannot read '%s'\n", path);
            gzclose(file);
            return false;
        }
        if (got == 0) break;
        out.insert(out.end(), chunk, chunk + got);
        if (out.size() > max_font_bytes) {
            std::fprintf(stderr, "make_font: '%s' is too large for a console font\n", path);
            gzclose(file);
            return false;
        }
    }
    gzclose(file);
    return true;
}

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool parse_header(Font& font) {
    const std::vector<std::uint8_t>& b = font.bytes;
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        std::uint8_t mode = b[2];
        font.glyph_count = (mode & 0x01) ? 512 : 256;
        font.glyph_size = b[3];
        font.width = 8;
        font.height = b[3];
        font.glyph_offset = 4;
        if (mode & 0x06) font.table_offset = 4 + font.glyph_count * font.glyph_size;
    } else if (b.size() >= 32 && b[0] == 0x72 && b[1] == 0xb5 && b[2] == 0x4a && b[3] == 0x86) {
        font.psf2 = true;
        std::uint32_t header_size = le32(&b[8]);
        std::uint32_t flags = le32(&b[12]);
        font.glyph_count = le32(&b[16]);
        font.glyph_size = le32(&b[20]);
        font.height = static_cast<int>(le32(&b[24]));
        font.width = static_cast<int>(le32(&b[28]));
        if (header_size < 32 || header_size > b.size() || font.glyph_count > 65536 ||
            font.glyph_size > 4096) {
            std::fprintf(stderr, "make_font: malformed PSF2 header\n");
            return false;
        }
        font.glyph_offset = header_size;
        if (flags & 0x01) font.table_offset = header_size + font.glyph_count * font.glyph_size;
    } else {
        std::fprintf(stderr, "make_font: not a PSF font\n");
        return false;
    }
    if (font.width != cell_width || font.height != cell_height ||
        font.glyph_size != static_cast<std::size_t>(cell_height)) {
        std::fprintf(stderr, "make_font: the font has %dx%d cells, 8x16 are needed\n", font.width,
                     font.height);
        return false;
    }
    if (font.glyph_offset + font.glyph_count * font.glyph_size > b.size()) {
        std::fprintf(stderr, "make_font: the font's glyphs are cut short\n");
        return false;
    }
    if (font.table_offset == 0) {
        std::fprintf(stderr, "make_font: the font has no Unicode table\n");
        return false;
    }
    return true;
}

// Decodes one UTF-8 character at b[pos]; returns false at a malformed sequence.
bool next_utf8(const std::vector<std::uint8_t>& b, std::size_t& pos, std::uint32_t& code) {
    std::uint8_t first = b[pos++];
    int extra = 0;
    if (first < 0x80) {
        code = first;
        return true;
    } else if ((first & 0xE0) == 0xC0) {
        code = first & 0x1F;
        extra = 1;
    } else if ((first & 0xF0) == 0xE0) {
        code = first & 0x0F;
        extra = 2;
    } else if ((first & 0xF8) == 0xF0) {
        code = first & 0x07;
        extra = 3;
    } else {
        return false;
    }
    for (int i = 0; i < extra; ++i) {
        if (pos >= b.size() || (b[pos] & 0xC0) != 0x80) return false;
        code = (code << 6) | (b[pos++] & 0x3F);
    }
    return true;
}

// Fills glyph_of[code point] for every single code point of the Unicode table (sequences are
// skipped). The first glyph that lists a code point wins.
bool read_unicode_table(const Font& font, std::vector<int>& glyph_of) {
    const std::vector<std::uint8_t>& b = font.bytes;
    std::size_t pos = font.table_offset;
    for (std::size_t glyph = 0; glyph < font.glyph_count; ++glyph) {
        bool in_sequence = false;
        for (;;) {
            if (font.psf2) {
                if (pos >= b.size()) return false;
                if (b[pos] == 0xFF) {
                    ++pos;
                    break;
                }
                if (b[pos] == 0xFE) {
                    ++pos;
                    in_sequence = true;
                    continue;
                }
                std::uint32_t code = 0;
                if (!next_utf8(b, pos, code)) return false;
                if (!in_sequence && code < glyph_of.size() && glyph_of[code] < 0)
                    glyph_of[code] = static_cast<int>(glyph);
            } else {
                if (pos + 2 > b.size()) return false;
                std::uint32_t code = b[pos] | (b[pos + 1] << 8);
                pos += 2;
                if (code == 0xFFFF) break;
                if (code == 0xFFFE) {
                    in_sequence = true;
                    continue;
                }
                if (!in_sequence && code < glyph_of.size() && glyph_of[code] < 0)
                    glyph_of[code] = static_cast<int>(glyph);
            }
        }
    }
    return true;
}

// Look-alikes for characters that console fonts often lack.
std::uint32_t substitute(std::uint32_t code) {
    switch (code) {
    case 0x25BA:
        return 0x25B6; // black right-pointing pointer
    case 0x25C4:
        return 0x25C0; // black left-pointing pointer
    default:
        return 0;
    }
}

struct Source {
    Font font;
    std::vector<int> glyph_of;
};

// The rows of the glyph for a code point from the first font that has it; false if none has.
bool find_glyph(const std::vector<Source>& sources, std::uint32_t code, std::uint8_t rows[16]) {
    for (std::uint32_t wanted : {code, substitute(code)}) {
        if (wanted == 0) continue;
        for (const Source& s : sources) {
            int glyph = s.glyph_of[wanted];
            if (glyph < 0) continue;
            std::memcpy(rows, &s.font.bytes[s.font.glyph_offset + glyph * s.font.glyph_size],
                        cell_height);
            return true;
        }
    }
    return false;
}

bool write_table(const char* path, const std::vector<Source>& sources, int argc, char** argv) {
    std::FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        std::fprintf(stderr, "make_font: cannot write '%s'\n", path);
        return false;
    }
    std::fprintf(out, "// Generated by tools/make-font from");
    for (int i = 2; i < argc; ++i) {
        const char* name = std::strrchr(argv[i], '/');
        std::fprintf(out, " %s", name ? name + 1 : argv[i]);
    }
    std::fprintf(out, ". Do not edit.\n");
    std::fprintf(out, "#include \"common/platform/font_8x16.h\"\n\nnamespace platform {\n\n");
    std::fprintf(out, "const std::uint8_t font_8x16_glyphs[256][16] = {\n");
    int missing = 0;
    for (int byte = 0; byte < 256; ++byte) {
        std::uint8_t rows[cell_height] = {};
        if (byte != 0 && !find_glyph(sources, platform::cp437_unicode[byte], rows)) {
            bool required = (byte >= 0x20 && byte < 0x7F) || byte == 0xF8;
            std::fprintf(stderr, "make_font: %s no glyph for byte 0x%02X (U+%04X)\n",
                         required ? "error:" : "note:", byte, platform::cp437_unicode[byte]);
            if (required) ++missing;
        }
        std::fprintf(out, "    {");
        for (int row = 0; row < cell_height; ++row)
            std::fprintf(out, "0x%02X%s", rows[row], row + 1 < cell_height ? ", " : "");
        std::fprintf(out, "}, // 0x%02X\n", byte);
    }
    std::fprintf(out, "};\n\n} // namespace platform\n");
    bool ok = std::fclose(out) == 0 && missing == 0;
    if (!ok) std::remove(path);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_font OUTPUT.cpp FONT.psf[.gz] [MORE_FONTS ...]\n");
        return 2;
    }
    std::vector<Source> sources(static_cast<std::size_t>(argc - 2));
    for (int i = 2; i < argc; ++i) {
        Source& s = sources[static_cast<std::size_t>(i - 2)];
        if (!read_file(argv[i], s.font.bytes) || !parse_header(s.font)) return 1;
        s.glyph_of.assign(0x10000, -1);
        if (!read_unicode_table(s.font, s.glyph_of)) {
            std::fprintf(stderr, "make_font: malformed Unicode table in '%s'\n", argv[i]);
            return 1;
        }
    }
    return write_table(argv[1], sources, argc, argv) ? 0 : 1;
}
