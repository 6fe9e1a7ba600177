// The limiting magnitude graph of the lower right graph box: the graph of the threshold history
// with the limiting magnitude of each minute.
#pragma once

#include "stelor/detect/threshold_history.h"

namespace stelor::detect {

// How lm_graph treats a value: add it and show the graph, only add it, or only redraw.
enum class LmGraphMode { show = 1, add = 0, redraw = -1 };

// Adds the value (modes show and add) and draws the graph into its image (draw_threshold_graph:
// newest at the right, a dotted line at every whole magnitude). The first value clears the ring
// and sets the maximum to the value but at least 1.0; later ones raise the maximum. Returns true
// when the graph is to be shown (modes show and redraw). The graph must be allocated.
bool lm_graph(ThresholdGraph& graph, float value, LmGraphMode mode);

} // namespace stelor::detect
