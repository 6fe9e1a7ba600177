/*
 * Paints the plate circle and its orientation grid into the windows and copies one view into
 * another. Views without pixels are skipped, so a caller may leave a window out. Coordinates and
 * radii are cut to whole pixels before drawing.
 */
#include "kalibron/measure/field_drawing.h"

#include "common/astro/astro_constants.h"
#include "common/platform/drawing.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace kalibron::measure {

void draw_field_disc(const core::GreyView& window, const PlateCircle& circle) {
    if (window.pixels == nullptr) return;
    const int r = static_cast<int>(circle.radius_px);
    platform::fill_disc(window, {32, 0}, static_cast<int>(circle.x_px),
                        static_cast<int>(circle.y_px), r, r);
}

void draw_orientation_grid(const core::GreyView& image_window, const core::GreyView& catalog_window,
                           const PlateCircle& circle) {
    // The filled disc has to come first, since drawn later it would cover the grid lines in the
    // catalog window.
    draw_field_disc(catalog_window, circle);
    const platform::DrawColours white{255, 0};
    const int cx = static_cast<int>(circle.x_px), cy = static_cast<int>(circle.y_px);
    const double r = circle.radius_px;
    for (const core::GreyView* view : {&image_window, &catalog_window}) {
        if (view->pixels == nullptr) continue;
        for (int k = 1; k <= 3; ++k) {
            // A circle of radius 300 gets rings at 100, 200 and 300.
            const int radius = static_cast<int>(k * r / 3.0);
            platform::draw_circle(*view, white, cx, cy, radius, radius);
        }
        // Each line runs through the centre to both sides, so four angles below 180 give all eight
        // directions.
        for (int angle = 0; angle < 180; angle += 45) {
            const double a = angle * astro::radians_per_degree;
            const int c = static_cast<int>(std::floor(r * std::cos(a)));
            const int s = static_cast<int>(std::floor(r * std::sin(a)));
            platform::draw_line(*view, white, cx + c, cy + s, cx - c, cy - s);
        }
    }
}

void copy_view(const core::GreyView& from, const core::GreyView& to) {
    if (from.pixels == nullptr || to.pixels == nullptr) return;
    // Only the common top left part is copied; the rest of a larger target keeps its pixels. The
    // views must not overlap, as memcpy requires.
    const int w = from.width < to.width ? from.width : to.width;
    const int h = from.height < to.height ? from.height : to.height;
    for (int y = 0; y < h; ++y) std::memcpy(to.row(y), from.row(y), static_cast<std::size_t>(w));
}

} // namespace kalibron::measure
