// Drawing on 8-bit grey views: dots, lines, rectangles, circles and arcs, discs and text in the
// fixed 8x16 font. Coordinates are pixels from the view's top-left corner, y downwards. Every
// pixel write is clipped to the view, so shapes may lie partly or wholly outside it.
#pragma once

#include <cstdint>

#include "common/core/grey_view.h"

namespace platform {

// The grey values used by the drawing operations: shapes and glyphs in the foreground, the cells
// behind text in the background.
struct DrawColours {
    std::uint8_t foreground = 255;
    std::uint8_t background = 0;
};

// One pixel at (x, y) in the foreground grey.
void draw_dot(const core::GreyView& view, const DrawColours& colours, int x, int y);

// A straight line from (x0, y0) to (x1, y1), both end points included (one pixel per step along
// the longer axis, the other coordinate rounded to the nearest pixel).
void draw_line(const core::GreyView& view, const DrawColours& colours, int x0, int y0, int x1,
               int y1);

// The one-pixel outline of the rectangle with opposite corners (x0, y0) and (x1, y1), included.
void draw_rectangle(const core::GreyView& view, const DrawColours& colours, int x0, int y0, int x1,
                    int y1);

// The rectangle with opposite corners (x0, y0) and (x1, y1), included, filled.
void fill_rectangle(const core::GreyView& view, const DrawColours& colours, int x0, int y0, int x1,
                    int y1);

// The outline of the ellipse around (cx, cy) with radii rx and ry (pixels, >= 0), from
// start_deg to end_deg. Angles are degrees counter-clockwise from the positive x axis as seen on
// the screen (0 right, 90 up); the arc runs counter-clockwise from start to end, and a span of 360
// degrees or more (0 to 360) draws the whole ellipse. Outline pixels follow the midpoint ellipse
// raster (A. Zingl, "A Rasterizing Algorithm for Drawing Curves", 2012, the ellipse); a pixel
// belongs to the arc when its direction from the centre lies within the span.
void draw_arc(const core::GreyView& view, const DrawColours& colours, int cx, int cy, int rx,
              int ry, double start_deg, double end_deg);

// The whole ellipse outline around (cx, cy) with radii rx and ry.
void draw_circle(const core::GreyView& view, const DrawColours& colours, int cx, int cy, int rx,
                 int ry);

// The ellipse around (cx, cy) with radii rx and ry filled, its outline included (the same raster
// as draw_circle).
void fill_disc(const core::GreyView& view, const DrawColours& colours, int cx, int cy, int rx,
               int ry);

// Text in the fixed font: each byte (code page 437; 0xF8 is the degree sign) fills an 8x16 cell,
// the first cell's top-left corner at (x, y), the next 8 pixels to the right. Glyph pixels take the
// foreground grey, the rest of each cell the background grey. Stops at the terminating zero.
void draw_text(const core::GreyView& view, const DrawColours& colours, int x, int y,
               const char* text);

} // namespace platform
