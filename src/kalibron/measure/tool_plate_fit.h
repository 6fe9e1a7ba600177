// The measuring tool's plate fit: the plate model refitted to the reference star list after
// every change, with each star's leave-one-out error.
#pragma once

#include "common/astro/plate.h"
#include "common/core/grey_view.h"
#include "common/core/message_sink.h"
#include "kalibron/measure/plate_circle.h"
#include "kalibron/measure/reference_list.h"

namespace kalibron::measure {

// The site of the measurement as the plate record takes it.
struct PlateSite {
    float longitude_deg = 0.0f;
    float latitude_deg = 0.0f;
    int altitude_m = 0;
    int site_code = 0;
};

// Fills the plate record from the first star_count records of the list (the caller leaves the
// candidate out): site, sidereal time at 0h set to 0, the order, the plate circle's centre as the
// reference pixel, and one star row per record (magnitude, colour, pixel sum, fit right
// ascension, declination, x, y).
void load_plate(astro::Plate& plate, const ReferenceList& list, int star_count,
                const PlateSite& site, int order, const PlateCircle& circle);

// Fits the loaded plate without reducing its order: a first fit about the stars' mean, the
// tangent point moved to the sky position of the plate circle's centre (also the reference
// pixel), then the errors: leave-one-out up to 300 stars followed by a final fit with all stars,
// plain O-C after one more fit above. The errors go to the list (one per star; arcminutes), the
// mean error sqrt(sum e^2 / N) (1 when it comes out 0) to the list's mean. frame_size_deg gets
// the vertical field of view in whole degrees. With an overlay (pixels not null) the coordinate
// grid and a diamond per star sized by 3 error / previous mean (1..7) are drawn into it. A
// singular fit is reported through the sink and returns false, the errors left as they were.
bool fit_with_errors(astro::Plate& plate, ReferenceList& list, const PlateCircle& circle,
                     int image_width, int image_height, const core::GreyView& overlay,
                     core::MessageSink& sink, int& frame_size_deg);

} // namespace kalibron::measure
