/*
 * Adds a value unless only a redraw is asked for, then draws the graph in each mode.
 */
#include "stelor/detect/lm_graph.h"

namespace stelor::detect {

bool lm_graph(ThresholdGraph& graph, float value, LmGraphMode mode) {
    if (graph.width <= 0) return false;
    if (mode != LmGraphMode::redraw) {
        // Read before the add, so that it describes the graph without this value.
        const bool first = !graph.started;
        add_threshold_value(graph, value);
        if (first && graph.maximum < 1.0f) graph.maximum = 1.0f;
    }
    draw_threshold_graph(graph);
    return mode != LmGraphMode::add;
}

} // namespace stelor::detect
