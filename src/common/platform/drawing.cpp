/*
 * Rasterises shapes and text straight into the rows of a grey view. Dots, lines and outlines end
 * in put(), filled areas in span(), and these two do the clipping; text clips by whole cell ranges
 * instead and writes its bytes itself. Ellipses share one walker that yields a single quadrant:
 * the arc code mirrors and filters its points by angle, the disc code turns them into row spans.
 * Nothing is kept between calls except a constant mask table built at compile time.
 */
#include "common/platform/drawing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "common/platform/font_8x16.h"

namespace platform {

namespace {

// For each glyph row byte, the eight cells it covers as byte masks (0xFF where the bit is set,
// leftmost cell from the top bit), in memory order.
struct GlyphRowMasks {
    // Indexed by the glyph row byte: 0x80 gives a word whose first byte in memory is 0xFF and
    // whose other seven are 0.
    std::uint64_t masks[256];
};

constexpr GlyphRowMasks make_glyph_row_masks() {
    GlyphRowMasks t{};
    for (int bits = 0; bits < 256; ++bits) {
        std::uint8_t cells[8] = {};
        for (int c = 0; c < 8; ++c) cells[c] = (bits & (0x80 >> c)) ? 0xFF : 0x00;
        std::uint64_t m = 0;
        // Memory order: byte c of the word is cell c, on either byte order.
        if constexpr (std::endian::native == std::endian::little) {
            // Cell 7 goes in first and is shifted up to the highest byte, so cell 0 ends in the
            // lowest, which a little-endian machine stores first.
            for (int c = 7; c >= 0; --c) m = (m << 8) | cells[c];
        } else {
            for (int c = 0; c < 8; ++c) m = (m << 8) | cells[c];
        }
        t.masks[bits] = m;
    }
    return t;
}

constexpr GlyphRowMasks glyph_row_masks = make_glyph_row_masks();

// Radii above this draw nothing: no view is that large, and the outline loop stays short.
constexpr int max_radius = 65535;

// Takes long coordinates so that a centre plus a radius can be tested before it is narrowed to
// int.
void put(const core::GreyView& view, long x, long y, std::uint8_t grey) {
    if (x >= 0 && y >= 0 && x < view.width && y < view.height)
        view.row(static_cast<int>(y))[x] = grey;
}

// Pixels x0..x1 (inclusive, any order) of row y.
void span(const core::GreyView& view, long x0, long x1, long y, std::uint8_t grey) {
    if (y < 0 || y >= view.height) return;
    if (x0 > x1) std::swap(x0, x1);
    x0 = std::max(0L, x0);
    x1 = std::min<long>(view.width - 1, x1);
    // Empty after clipping: in a view 10 wide, 12..15 becomes 12..9. Without this return the
    // negative length would turn into a huge size_t.
    if (x0 > x1) return;
    std::memset(view.row(static_cast<int>(y)) + x0, grey, static_cast<std::size_t>(x1 - x0 + 1));
}

// fmod keeps the sign of its argument, so -90 gives 270. A tiny negative angle can round up to
// exactly 360.0, which callers must accept.
double normal_deg(double deg) {
    double d = std::fmod(deg, 360.0);
    return d < 0 ? d + 360.0 : d;
}

// Walks the midpoint raster of the ellipse outline with radii a, b (A. Zingl 2012, ellipse) and
// calls visit(dx, dy) for each step: the four points (+-dx, +-dy) from the centre lie on the
// outline.
template <typename Visit> void walk_ellipse(long a, long b, Visit visit) {
    // Starts at the left end (-a, 0) and climbs until x passes 0, so visit() gets dx falling from
    // a to 0 while dy never falls. Radii 1, 1 give (1, 0), then (0, 1). Flat shapes can run out of
    // x before y reaches b, and the closing loop adds the missing tip: radii 0, 3 give (0, 0) from
    // the main loop and (0, 1) to (0, 3) from the closing one.
    std::int64_t x = -a, y = 0;
    std::int64_t b2 = static_cast<std::int64_t>(b) * b, a2 = static_cast<std::int64_t>(a) * a;
    std::int64_t err = x * (2 * b2 + x) + b2;
    do {
        visit(-x, y);
        // Taken once, before err changes, so both tests judge the same point and may both step,
        // which makes a diagonal move.
        std::int64_t e2 = 2 * err;
        if (e2 >= (x * 2 + 1) * b2) {
            ++x;
            err += (x * 2 + 1) * b2;
        }
        if (e2 <= (y * 2 + 1) * a2) {
            ++y;
            err += (y * 2 + 1) * a2;
        }
    } while (x <= 0);
    while (y++ < b) visit(0, y);
}

} // namespace

void draw_dot(const core::GreyView& view, const DrawColours& colours, int x, int y) {
    put(view, x, y, colours.foreground);
}

// Computes each pixel from its step number rather than from the previous pixel, so skipping the
// steps outside the view leaves the visible pixels unchanged.
void draw_line(const core::GreyView& view, const DrawColours& colours, int x0, int y0, int x1,
               int y1) {
    std::int64_t dx = static_cast<std::int64_t>(x1) - x0;
    std::int64_t dy = static_cast<std::int64_t>(y1) - y0;
    bool x_major = std::llabs(dx) >= std::llabs(dy);
    std::int64_t major0 = x_major ? x0 : y0, minor0 = x_major ? y0 : x0;
    std::int64_t d_major = x_major ? dx : dy, d_minor = x_major ? dy : dx;
    std::int64_t n = std::llabs(d_major);
    // The longer axis has no length, so both end points coincide; the division by 2 * n below
    // needs n > 0.
    if (n == 0) {
        put(view, x0, y0, colours.foreground);
        return;
    }
    std::int64_t step = d_major > 0 ? 1 : -1;
    std::int64_t limit = x_major ? view.width : view.height;
    // Steps i whose major coordinate major0 + step * i lies in 0..limit-1.
    std::int64_t first = 0, last = n;
    // Bounds the loop by the view's size however long the line is. A line from x = -10 to -5 gets
    // first = 10 and last = 5, so nothing is drawn.
    if (step > 0) {
        first = std::max<std::int64_t>(first, -major0);
        last = std::min<std::int64_t>(last, limit - 1 - major0);
    } else {
        first = std::max<std::int64_t>(first, major0 - (limit - 1));
        last = std::min<std::int64_t>(last, major0);
    }
    for (std::int64_t i = first; i <= last; ++i) {
        std::int64_t major = major0 + step * i;
        // 128-bit product: i and d_minor may both be near 2^32.
        __int128 twice = static_cast<__int128>(2) * i * d_minor + n;
        __int128 q = twice / (2 * n);
        // Division truncates towards zero, but rounding to nearest needs the floor. With n = 4,
        // d_minor = -3 and i = 1, twice is -2 and q is 0, corrected to -1 for the exact -0.75.
        if (twice % (2 * n) != 0 && twice < 0) --q;
        std::int64_t minor = minor0 + static_cast<std::int64_t>(q);
        if (x_major)
            put(view, static_cast<long>(major), static_cast<long>(minor), colours.foreground);
        else
            put(view, static_cast<long>(minor), static_cast<long>(major), colours.foreground);
    }
}

void draw_rectangle(const core::GreyView& view, const DrawColours& colours, int x0, int y0, int x1,
                    int y1) {
    long left = std::min(x0, x1), right = std::max(x0, x1);
    long top = std::min(y0, y1), bottom = std::max(y0, y1);
    span(view, left, right, top, colours.foreground);
    span(view, left, right, bottom, colours.foreground);
    // The corner rows are already drawn, so the sides cover only the rows between them; a
    // rectangle one or two rows high has none.
    long from = std::max(top + 1, 0L), to = std::min<long>(bottom - 1, view.height - 1);
    for (long y = from; y <= to; ++y) {
        put(view, left, y, colours.foreground);
        put(view, right, y, colours.foreground);
    }
}

void fill_rectangle(const core::GreyView& view, const DrawColours& colours, int x0, int y0, int x1,
                    int y1) {
    long from = std::max(std::min(y0, y1), 0);
    long to = std::min<long>(std::max(y0, y1), view.height - 1);
    for (long y = from; y <= to; ++y) span(view, x0, x1, y, colours.foreground);
}

void draw_arc(const core::GreyView& view, const DrawColours& colours, int cx, int cy, int rx,
              int ry, double start_deg, double end_deg) {
    if (rx < 0 || ry < 0 || rx > max_radius || ry > max_radius) return;
    if (!std::isfinite(start_deg) || !std::isfinite(end_deg)) return;
    // Tested on the raw difference, because normal_deg() would turn a span of 360 into 0.
    bool whole = std::fabs(end_deg - start_deg) >= 360.0;
    double start = normal_deg(start_deg);
    // A span across 0 works through the wrap: 350 to 10 gives an extent of 20, so a pixel at 5
    // degrees lies 15 from the start and is drawn, while one at 30 lies 40 away and is not.
    double extent = normal_deg(end_deg - start_deg);
    std::uint8_t grey = colours.foreground;
    auto plot = [&](long dx, long dy) {
        if (!whole) {
            // Screen y points down, so the direction's upward component is -dy.
            double deg = std::atan2(static_cast<double>(-dy), static_cast<double>(dx)) * 180.0 /
                         std::numbers::pi;
            double from_start = normal_deg(deg - start);
            // The tolerance keeps pixels exactly on either end despite rounding; a distance just
            // under 360 means a hair before the start.
            if (from_start > extent + 1e-9 && from_start < 360.0 - 1e-9) return;
        }
        put(view, cx + dx, cy + dy, grey);
    };
    walk_ellipse(rx, ry, [&](long dx, long dy) {
        plot(dx, dy);
        plot(-dx, dy);
        plot(-dx, -dy);
        plot(dx, -dy);
    });
}

void draw_circle(const core::GreyView& view, const DrawColours& colours, int cx, int cy, int rx,
                 int ry) {
    draw_arc(view, colours, cx, cy, rx, ry, 0.0, 360.0);
}

void fill_disc(const core::GreyView& view, const DrawColours& colours, int cx, int cy, int rx,
               int ry) {
    if (rx < 0 || ry < 0 || rx > max_radius || ry > max_radius) return;
    // Steps that stay on one row repeat it with an equal or smaller dx, so the first span on a row
    // is its widest.
    walk_ellipse(rx, ry, [&](long dx, long dy) {
        span(view, static_cast<long>(cx) - dx, static_cast<long>(cx) + dx,
             static_cast<long>(cy) + dy, colours.foreground);
        span(view, static_cast<long>(cx) - dx, static_cast<long>(cx) + dx,
             static_cast<long>(cy) - dy, colours.foreground);
    });
}

void draw_text(const core::GreyView& view, const DrawColours& colours, int x, int y,
               const char* text) {
    if (text == nullptr) return;
    // Glyph rows inside the view: y = -5 starts at row 5, and y = 90 in a view 100 high stops
    // before row 10.
    long row_from = std::max(0L, -static_cast<long>(y));
    long row_to = std::min<long>(font_cell_height, static_cast<long>(view.height) - y);
    if (row_from >= row_to) return;
    static_assert(font_cell_width == 8, "a glyph row is one byte of eight cells");
    // The multiplication copies the grey into all eight bytes: 0x40 becomes 0x4040404040404040.
    const std::uint64_t foreground = colours.foreground * 0x0101010101010101ull;
    const std::uint64_t background = colours.background * 0x0101010101010101ull;
    long cell_x = x;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0;
         ++p, cell_x += font_cell_width) {
        // Later cells lie further right, so the text ends here, whereas a cell left of the view is
        // only skipped since later ones may reach it.
        if (cell_x >= view.width) break;
        if (cell_x + font_cell_width <= 0) continue;
        const std::uint8_t* glyph = font_8x16_glyphs[*p];
        long col_from = std::max(0L, -cell_x);
        long col_to = std::min<long>(font_cell_width, view.width - cell_x);
        // The eight-byte write is allowed only when the whole cell fits; a cut cell goes pixel by
        // pixel, for example columns 3 to 7 at cell_x = -3.
        if (col_from == 0 && col_to == font_cell_width) {
            // A whole cell: each glyph row becomes eight bytes at once.
            for (long r = row_from; r < row_to; ++r) {
                const std::uint64_t mask = glyph_row_masks.masks[glyph[r]];
                const std::uint64_t cells = (mask & foreground) | (~mask & background);
                // memcpy because cell_x can be any column, so the target need not be aligned for a
                // 64-bit store.
                std::memcpy(view.row(static_cast<int>(y + r)) + cell_x, &cells, sizeof cells);
            }
            continue;
        }
        for (long r = row_from; r < row_to; ++r) {
            std::uint8_t* out = view.row(static_cast<int>(y + r)) + cell_x;
            for (long c = col_from; c < col_to; ++c)
                out[c] = (glyph[r] & (0x80 >> c)) ? colours.foreground : colours.background;
        }
    }
}

} // namespace platform
