// The star image of the star threshold dialog: background-subtracted, lightly smoothed pixel
// values inside the plate circle.
#pragma once

#include "common/core/grey_view.h"
#include "kalibron/measure/plate_circle.h"

namespace kalibron::measure {

// Fills star_image (the size of image) row by row: 0 outside the plate circle (not strictly
// inside) and where the mask is 0; elsewhere v - b when the background b (ring_background) is
// below the smoothed value v = (up + down + left + right + 4 centre) / 8 (the pixel itself on the
// image border), else 0. Where v - b exceeds noise_level the window pixel (same size) is set to
// 255; a window or mask view without pixels is skipped. Pixels whose whole ring lies inside the
// image, the circle and the unmasked area are done 16 at a time: their ring values are sorted
// lane by lane with a sorting network (Batcher's odd-even merge sort; Knuth, The Art of Computer
// Programming vol. 3, sec. 5.3.4), which gives the same background as ring_background.
void build_star_image(const core::GreyView& image, const core::GreyView& mask,
                      const PlateCircle& circle, int noise_level, const core::GreyView& star_image,
                      const core::GreyView& window);

// The plain pixel-by-pixel version of build_star_image, kept as the reference that the faster
// one is tested against.
void build_star_image_reference(const core::GreyView& image, const core::GreyView& mask,
                                const PlateCircle& circle, int noise_level,
                                const core::GreyView& star_image, const core::GreyView& window);

// Sets every pixel of `marks` to 255 where the star image exceeds noise_level, else 0: the
// star display of the threshold dialog after a change of the level.
void mark_star_pixels(const core::GreyView& star_image, int noise_level,
                      const core::GreyView& marks);

} // namespace kalibron::measure
