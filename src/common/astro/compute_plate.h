#pragma once

#include "common/astro/mapping_state.h"
#include "common/astro/plate.h"
#include "common/astro/plate_quality.h"
#include "common/astro/reference_settings.h"
#include "common/core/civil_time.h"
#include "common/core/grey_view.h"
#include "common/core/message_sink.h"

namespace astro {

// Reduces the plate order to what the star count supports (order 3 needs 11 stars, order 2
// needs 7), fits the plate with its centre at the stars' mean, moves the tangent point and
// reference pixel to the settings' plate centre and fits again, computes every star's position
// error (leave-one-out up to 300 stars, O-C above), prints the calibration report through the
// sink, sets the field of view and draws the coordinate grid and star markers into the overlay
// (whose size is the image size). All mapping here is at the reference instant. Returns false,
// after the singular-matrix message, when a fit fails.
bool compute_plate(Plate& plate, const MappingState& state, const core::CivilTime& instant,
                   const ReferenceSettings& settings, const core::GreyView& overlay,
                   core::MessageSink& sink, PlateQuality& quality);

} // namespace astro
