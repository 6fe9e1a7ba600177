/*
 * Turns catalog positions into pixels on the plate circle in two stages. The sines and cosines of
 * the records are computed first and stored beside them; the projection then reads them by the
 * same index, so they must be filled again whenever the records change. Each projection filters by
 * magnitude, distance from the centre and picture bounds, then feeds the drawing and the list from
 * the same pixel.
 */
#include "kalibron/measure/catalog_projection.h"

#include "common/astro/astro_constants.h"
#include "common/platform/drawing.h"

#include <cmath>

namespace kalibron::measure {

void compute_catalog_directions(ToolCatalog& catalog) {
    for (int i = 0; i < catalog.records.count; ++i) {
        const astro::CatalogRecord& r = catalog.records.records[i];
        const double ra = r.ra_hours * astro::radians_per_hour;
        const double dec = r.dec_deg * astro::radians_per_degree;
        catalog.directions[i] = {static_cast<float>(std::sin(ra)), static_cast<float>(std::cos(ra)),
                                 static_cast<float>(std::sin(dec)),
                                 static_cast<float>(std::cos(dec))};
    }
}

int project_catalog(const ToolCatalog& catalog, const FieldState& field, const PlateCircle& circle,
                    int width, int height, const core::GreyView& window, VisibleList* list) {
    const double a0 = field.ra0_hours * astro::radians_per_hour;
    const double d0 = field.dec0_deg * astro::radians_per_degree;
    const double t = field.tilt_deg * astro::radians_per_degree;
    // Half the field in radians, hence 360 and not 180. The scale puts a star at exactly that
    // distance on the circle's rim.
    const double half_field = field.field_deg * astro::pi / 360.0;
    const double scale = circle.radius_px / std::sin(half_field);
    const double sin_a0 = std::sin(a0), cos_a0 = std::cos(a0);
    const double sin_d0 = std::sin(d0), cos_d0 = std::cos(d0);
    const double sin_t = std::sin(t), cos_t = std::cos(t);
    const double cx = circle.x_px, cy = circle.y_px;
    const double limit = field.limit_mag;
    const platform::DrawColours white{255, 0};
    const bool draw = window.pixels != nullptr;
    if (list != nullptr) list->count = 0;
    int shown = 0;
    for (int i = 0; i < catalog.records.count; ++i) {
        const double m = catalog.records.records[i].magnitude;
        // Written as a negation so that a magnitude that is not a number is skipped too.
        if (!(m <= limit)) continue;
        const CatalogDirection& e = catalog.directions[i];
        const double cos_rho = cos_d0 * cos_a0 * e.cos_ra * e.cos_dec + sin_d0 * e.sin_dec +
                               cos_d0 * sin_a0 * e.sin_ra * e.cos_dec;
        // Rounding, also from the stored floats, can push the cosine just past 1 near the centre,
        // where acos would give NaN and the star would be lost.
        const double rho =
            cos_rho <= -1.0 ? astro::pi : (cos_rho >= 1.0 ? 0.0 : std::acos(cos_rho));
        if (!(rho < half_field)) continue;
        // sin(a0 - a) and cos(a - a0) from the stored sines and cosines.
        const double sin_da = sin_a0 * e.cos_ra - cos_a0 * e.sin_ra;
        const double cos_da = cos_a0 * e.cos_ra + sin_a0 * e.sin_ra;
        const double h = sin_da * e.cos_dec;
        const double b = cos_d0 * e.sin_dec - cos_da * sin_d0 * e.cos_dec;
        const int x = static_cast<int>(std::floor(cx + scale * (cos_t * h - sin_t * b)));
        // Rows grow downwards, so the height is mirrored: with cy = 240 a star at the centre gets
        // 479 - 240 = 239.
        const int y =
            static_cast<int>((2.0 * cy - 1.0) - std::floor(cy + scale * (cos_t * b + sin_t * h)));
        if (x < 0 || x >= width || y < 0 || y >= height) continue;
        // Brighter stars get larger discs: at limit 6, magnitude 6 gives radius 1 and magnitude
        // 2.5 gives 4.
        const int radius = static_cast<int>(std::floor(limit - m + 1.0));
        ++shown;
        if (draw) platform::fill_disc(window, white, x, y, radius, radius);
        if (list != nullptr && list->count < max_visible_stars)
            list->entries[list->count++] = {i, 0.0f, x, y, radius, 0};
    }
    return shown;
}

} // namespace kalibron::measure
