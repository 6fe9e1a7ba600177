// The catalog laid over the plate circle: the discs of the catalog window and the list of the
// catalog stars that fall into the field.
#pragma once

#include "common/astro/star_catalog.h"
#include "common/core/grey_view.h"
#include "kalibron/measure/field_state.h"
#include "kalibron/measure/plate_circle.h"

#include <cstdint>

namespace kalibron::measure {

constexpr int max_visible_stars = astro::kCatalogCapacity;

// Sines and cosines of a catalog star's right ascension and declination, computed once.
struct CatalogDirection {
    float sin_ra = 0.0f;
    float cos_ra = 1.0f;
    float sin_dec = 0.0f;
    float cos_dec = 1.0f;
};

// The catalog as the measuring tool keeps it.
struct ToolCatalog {
    astro::LoadedCatalog records;
    CatalogDirection directions[astro::kCatalogCapacity];
};

// Fills the directions of every record of the catalog.
void compute_catalog_directions(ToolCatalog& catalog);

// A catalog star inside the field: its record index, the match distance of the selection, its
// projected pixel, disc radius and whether it has been paired.
struct VisibleStar {
    std::int32_t catalog_index = 0;
    float distance = 0.0f;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t radius = 0;
    std::int32_t used = 0;
};

struct VisibleList {
    int count = 0;
    VisibleStar entries[max_visible_stars];
};

// Projects every catalog star not fainter than the limiting magnitude that lies strictly within
// half the field diameter of the centre onto the plate circle (orthographic projection, scale
// M = R / sin(F/2), east to the left and north up at tilt 0, turned by the tilt):
// x = floor(cx + M (cos t H - sin t B)), y = (2 cy - 1) - floor(cy + M (cos t B + sin t H)) with
// H = sin(a0 - a) cos d, B = cos d0 sin d - cos(a - a0) sin d0 cos d. Stars that land inside
// the window's width x height get a filled disc of radius floor(m_lim - m + 1) in grey 255 (a
// window without pixels draws nothing) and, with a list, an entry. The list is emptied first.
// Returns the number of stars inside the picture.
int project_catalog(const ToolCatalog& catalog, const FieldState& field, const PlateCircle& circle,
                    int width, int height, const core::GreyView& window, VisibleList* list);

} // namespace kalibron::measure

namespace kalibron::measure {

// The field identification ends when more than three catalog stars lie in the field.
inline bool field_identified(const VisibleList& list) {
    return list.count > 3;
}

} // namespace kalibron::measure
