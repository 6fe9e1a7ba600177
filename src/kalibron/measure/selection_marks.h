// The marks of the selection: crosshairs at the candidate, the paired catalog stars, the ticks
// around the proposed star and the accepted stars in the image.
#pragma once

#include "common/core/grey_view.h"
#include "kalibron/measure/catalog_projection.h"
#include "kalibron/measure/reference_list.h"

namespace kalibron::measure {

// The working image into the image window with a crosshair (gap of 5 pixels) at the candidate in
// grey 255; the catalog copy into the catalog window with the same crosshair in 255 - invert, a
// filled 3 x 3 square (255 - invert) with a plus of arm 2 (invert) at every used visible entry
// and four corner ticks (255 - invert) around the proposed entry; then a plus of arm 2 (invert)
// in the image window at every accepted record from display_from to count - 2. All views have
// the image's size.
void draw_marks(const core::GreyView& working, const core::GreyView& image_window,
                const core::GreyView& catalog_window, const core::GreyView& catalog_copy,
                int invert, const VisibleList& visible, int proposal, const ReferenceList& list,
                int display_from);

} // namespace kalibron::measure
