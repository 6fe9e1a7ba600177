// The field disc and the orientation grid of the field identification stage.
#pragma once

#include "common/core/grey_view.h"
#include "kalibron/measure/plate_circle.h"

namespace kalibron::measure {

// The field disc: a filled disc of grey 32 and the plate circle's radius at its centre.
void draw_field_disc(const core::GreyView& window, const PlateCircle& circle);

// The orientation grid: the field disc in the catalog window, then in grey 255 in both windows
// three circles of radius k R / 3 (k = 1, 2, 3, truncated) and four diameters at 0, 45, 90 and
// 135 degrees from (cx + c, cy + s) to (cx - c, cy - s), c = floor(R cos a), s = floor(R sin a).
// The caller then copies the catalog window into the catalog background.
void draw_orientation_grid(const core::GreyView& image_window, const core::GreyView& catalog_window,
                           const PlateCircle& circle);

// Copies the pixels of one view into another of the same size.
void copy_view(const core::GreyView& from, const core::GreyView& to);

} // namespace kalibron::measure
