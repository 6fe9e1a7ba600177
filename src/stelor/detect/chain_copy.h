// A second instance of the detection chain that starts where the first one stands: the buffers,
// the noise and threshold state and the detection's memory copied over, so that both see the
// same frames alike from then on.
#pragma once

#include "stelor/detect/detection_step.h"
#include "stelor/detect/pipeline_state.h"

namespace stelor::detect {

// Copies the pipeline state of `from` into `to` (allocated for the same W x H and grab scale):
// every W x H buffer, the smoothing pattern, the noise tables, the thresholds and their
// statistics, the sensitivity counts, the learning counters and the initialising flag. The
// threshold graph, the history file, the dark field and the frame times stay as they are.
void copy_pipeline_state(PipelineState& to, const PipelineState& from);

// Copies the detection's memory: the static objects, the open tracks, the saving window, the
// scale grid's factors (same size) and the background ring.
void copy_detection_state(DetectionState& to, const DetectionState& from);

} // namespace stelor::detect
