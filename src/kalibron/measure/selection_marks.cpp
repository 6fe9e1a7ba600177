/*
 * Redraws both windows from stored images, which wipes the earlier marks, and then paints the new
 * ones on top. The candidate's position sets both crosshairs; the visible list supplies the
 * catalog marks and the record list the image marks. Paint order matters, because later strokes
 * overwrite earlier ones. An empty record list leaves both windows as they were.
 */
#include "kalibron/measure/selection_marks.h"

#include "common/platform/drawing.h"
#include "kalibron/measure/field_drawing.h"

#include <cstdint>

namespace kalibron::measure {
namespace {

// Four lines run between the edges and the gap, so at x = 100 the row is drawn up to 95 and again
// from 105, which leaves the star itself uncovered.
void crosshair(const core::GreyView& view, std::uint8_t grey, int x, int y) {
    const platform::DrawColours c{grey, 0};
    platform::draw_line(view, c, 0, y, x - 5, y);
    platform::draw_line(view, c, x + 5, y, view.width - 1, y);
    platform::draw_line(view, c, x, 0, x, y - 5);
    platform::draw_line(view, c, x, y + 5, x, view.height - 1);
}

void plus(const core::GreyView& view, std::uint8_t grey, int x, int y) {
    const platform::DrawColours c{grey, 0};
    platform::draw_line(view, c, x - 2, y, x + 2, y);
    platform::draw_line(view, c, x, y + 2, x, y - 2);
}

} // namespace

void draw_marks(const core::GreyView& working, const core::GreyView& image_window,
                const core::GreyView& catalog_window, const core::GreyView& catalog_copy,
                int invert, const VisibleList& visible, int proposal, const ReferenceList& list,
                int display_from) {
    if (list.count <= 0) return;
    const RefStarRecord& c = list.records[list.count - 1];
    const int x = static_cast<int>(c.x_px), y = static_cast<int>(c.y_px);
    // With invert 0 the marks are 255 and the plus inside them 0; with 255 the two change places,
    // so they keep their contrast.
    const auto mark = static_cast<std::uint8_t>(255 - invert);
    const auto back = static_cast<std::uint8_t>(invert);
    copy_view(working, image_window);
    if (image_window.pixels != nullptr) crosshair(image_window, 255, x, y);
    if (catalog_window.pixels != nullptr) {
        copy_view(catalog_copy, catalog_window);
        crosshair(catalog_window, mark, x, y);
        for (int i = 0; i < visible.count; ++i) {
            const VisibleStar& e = visible.entries[i];
            if (!e.used) continue;
            // The square goes first, or it would cover the plus.
            platform::fill_rectangle(catalog_window, {mark, 0}, e.x - 1, e.y - 1, e.x + 1, e.y + 1);
            plus(catalog_window, back, e.x, e.y);
        }
        if (proposal >= 0 && proposal < visible.count) {
            const VisibleStar& p = visible.entries[proposal];
            const int sx = p.x, sy = p.y, r = p.radius;
            const platform::DrawColours t{mark, 0};
            // The ticks are diagonal and stay clear of the radius: with sx = 100 and r = 3 the
            // left ones run from 93 to 95.
            platform::draw_line(catalog_window, t, sx - r - 4, sy - r - 4, sx - r - 2, sy - r - 2);
            platform::draw_line(catalog_window, t, sx - r - 4, sy + r + 4, sx - r - 2, sy + r + 2);
            platform::draw_line(catalog_window, t, sx + r + 4, sy - r - 4, sx + r + 2, sy - r - 2);
            platform::draw_line(catalog_window, t, sx + r + 4, sy + r + 4, sx + r + 2, sy + r + 2);
        }
    }
    if (image_window.pixels == nullptr) return;
    // Stops at count - 2, since the candidate has the crosshair instead.
    for (int i = display_from < 0 ? 0 : display_from; i <= list.count - 2; ++i)
        plus(image_window, back, static_cast<int>(list.records[i].x_px),
             static_cast<int>(list.records[i].y_px));
}

} // namespace kalibron::measure
