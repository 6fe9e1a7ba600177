/*
 * Records threshold values in two independent ways, as lines in a text file and as a ring of
 * recent values drawn into a byte image. A null file pointer means the file is closed, and
 * appending then returns false. The graph has to be allocated before it takes values; drawing
 * reads the ring and the largest value so far and changes only the image.
 */
#include "stelor/detect/threshold_history.h"

#include <cmath>
#include <cstring>
#include <new>

namespace stelor::detect {

bool create_threshold_history(ThresholdHistoryFile& history, const char* path,
                              core::MessageSink& sink) {
    char text[400];
    std::snprintf(text, sizeof text, "Creating recognition threshold history file '%s' ... ", path);
    sink.message(text);
    // Kept because reopen_threshold_history has no other source for the name.
    std::snprintf(history.path, sizeof history.path, "%s", path);
    history.file = std::fopen(path, "w");
    if (!history.file) {
        std::snprintf(text, sizeof text,
                      "\nERROR: Could not open threshold history file '%s' for write!\n", path);
        sink.message(text);
        return false;
    }
    sink.message("ok!\n");
    return true;
}

bool append_threshold_line(ThresholdHistoryFile& history, const char* time_text, float threshold) {
    if (!history.file) return false;
    return std::fprintf(history.file, "%s %.2f\n", time_text, static_cast<double>(threshold)) > 0;
}

bool reopen_threshold_history(ThresholdHistoryFile& history) {
    if (history.file) {
        std::fflush(history.file);
        std::fclose(history.file);
    }
    // Append mode keeps the lines already written; the mode used at creation would empty the file.
    history.file = std::fopen(history.path, "a");
    return history.file != nullptr;
}

void close_threshold_history(ThresholdHistoryFile& history) {
    if (history.file) std::fclose(history.file);
    history.file = nullptr;
}

bool allocate_threshold_graph(ThresholdGraph& graph, int width) {
    graph = ThresholdGraph{};
    if (width <= 0) return false;
    graph.ring.reset(new (std::nothrow) float[static_cast<std::size_t>(width)]());
    graph.image.reset(new (std::nothrow)
                          std::uint8_t[static_cast<std::size_t>(width) * ThresholdGraph::rows]());
    if (!graph.ring || !graph.image) {
        graph = ThresholdGraph{};
        return false;
    }
    graph.width = width;
    return true;
}

void add_threshold_value(ThresholdGraph& graph, float value) {
    if (graph.width <= 0) return;
    if (!graph.started) {
        for (int k = 0; k < graph.width; ++k) graph.ring[k] = 0.0f;
        graph.ring[0] = value;
        // The modulo keeps the index at 0 for a graph one column wide.
        graph.write_index = 1 % graph.width;
        graph.maximum = value;
        graph.started = true;
        return;
    }
    graph.ring[graph.write_index] = value;
    graph.write_index = (graph.write_index + 1) % graph.width;
    if (value > graph.maximum) graph.maximum = value;
}

void draw_threshold_graph(ThresholdGraph& graph) {
    const int w = graph.width;
    const int rows = ThresholdGraph::rows;
    if (w <= 0) return;
    std::uint8_t* image = graph.image.get();
    // Written as a negation so that a NaN maximum also ends here, before anything is divided by
    // it.
    if (!(graph.maximum > 0.0f)) {
        std::memset(image, 0, static_cast<std::size_t>(w) * rows);
        return;
    }
    for (int k = 0; k < w; ++k) {
        // The write index points at the oldest value, which belongs at the left: width 4 and write
        // index 1 read positions 1, 2, 3, 0.
        const float v = graph.ring[(graph.write_index + k) % w];
        // q is the last black row: the maximum gives 21, half of it 56, and 0 gives 91, a fully
        // black column.
        int q = static_cast<int>(std::floor(91.0f - v / graph.maximum * 70.0f));
        if (q < -1) q = -1;
        if (q > rows - 1) q = rows - 1;
        for (int r = 0; r < rows; ++r) image[r * w + k] = r <= q ? 0 : 255;
    }
    // The top edge stands for maximum * 91 / 70: a maximum of 5 gives 6.5, hence 6 lines, with n =
    // 5 on row 21.
    const int lines = static_cast<int>(std::floor(graph.maximum * 91.0f / 70.0f));
    for (int n = 1; n <= lines; ++n) {
        int r = static_cast<int>(std::floor(91.0f - static_cast<float>(n) / graph.maximum * 70.0f));
        // Rounding can place a line just outside the image, where writing would leave the buffer.
        if (r < 0 || r >= rows) continue;
        for (int k = 0; k < w; ++k) image[r * w + k] = k % 2 == 0 ? 0 : 255;
    }
}

} // namespace stelor::detect
