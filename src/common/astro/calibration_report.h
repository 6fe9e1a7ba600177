#pragma once

#include "common/astro/mapping_state.h"
#include "common/astro/plate.h"
#include "common/astro/plate_quality.h"
#include "common/astro/reference_settings.h"
#include "common/core/civil_time.h"
#include "common/core/message_sink.h"

namespace astro {

// The calibration report (mode, site, detection settings, plate centre and its altitude and
// azimuth, the O-C and leave-one-out error of the first 300 stars, the means and the photometric
// lines). Stores the centre's altitude, azimuth and the reference sidereal time in the plate and
// the means in quality. In guided mode, which has no reference instant, the centre's altitude
// and azimuth are given for the state's frame date and time.
void report_calibration(Plate& plate, const MappingState& state, const core::CivilTime& instant,
                        const ReferenceSettings& settings, core::MessageSink& sink,
                        PlateQuality& quality);

} // namespace astro
