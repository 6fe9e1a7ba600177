// The plate fit of the measurement: the plate record filled from the reference star list, the
// fit with its reference pixel and tangent point at the plate circle's centre, and each star's
// leave-one-out error (plain O-C above 300 stars) with their root mean square.
#pragma once

#include "common/core/message_sink.h"
#include "kalibron/tool_state.h"

namespace kalibron {

// Fills the state's plate record from the site and the first `count` reference star records.
void load_plate(ToolState& state, int count);

// Fits the plate to the loaded stars and gives every star its error (arcminutes) in the state's
// error array and their root mean square as the mean error (1 when it comes out 0). A singular
// fit is reported through the sink and gives false; the errors are then unchanged and the
// observer goes on.
bool fit_with_errors(ToolState& state, core::MessageSink& sink);

} // namespace kalibron
