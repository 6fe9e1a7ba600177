// The threshold history: a text file with one line per threshold update and the graph of the
// recent values shown in the lower right graph box.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "common/core/message_sink.h"

namespace stelor::detect {

// The history file, open through the night.
struct ThresholdHistoryFile {
    std::FILE* file = nullptr;
    char path[256] = {};
};

// Start-up: logs "Creating recognition threshold history file '%s' ... ", creates (truncates) the
// file and logs "ok!\n"; on failure "\nERROR: Could not open threshold history file '%s' for
// write!\n" and false.
bool create_threshold_history(ThresholdHistoryFile& history, const char* path,
                              core::MessageSink& sink);

// Appends "%s %.2f\n" (time text "hh:mm:ss", T). False when the file is not open or the write
// fails.
bool append_threshold_line(ThresholdHistoryFile& history, const char* time_text, float threshold);

// Flushes, closes and reopens the file for appending, so that its lines survive a crash. False
// when it cannot be reopened (it stays closed).
bool reopen_threshold_history(ThresholdHistoryFile& history);

// Closes the file (shut-down).
void close_threshold_history(ThresholdHistoryFile& history);

// The graph: W columns by 92 rows, one column per threshold update, newest at the right.
struct ThresholdGraph {
    static constexpr int rows = 92;
    int width = 0;
    std::unique_ptr<float[]> ring;         // width values
    std::unique_ptr<std::uint8_t[]> image; // width * rows bytes, rows from the top
    int write_index = 0;
    float maximum = 0.0f;
    bool started = false;
};

// Allocates the ring and the image (start-up). False when memory is short.
bool allocate_threshold_graph(ThresholdGraph& graph, int width);

// Adds a value: the first one clears the ring, stands at index 0 (write index 1) and sets the
// maximum; later ones go to the write index, which advances modulo W; the maximum only grows.
void add_threshold_value(ThresholdGraph& graph, float value);

// Draws the graph into its image: column k shows the value v at ring position (write index + k)
// mod W, rows 0..q black (0) and q + 1..91 white (255) with q = floor(91 - v / maximum * 70);
// for every whole n from 1 to floor(maximum * 91 / 70) the row floor(91 - n / maximum * 70) is a
// dotted line (0 at even columns, 255 at odd ones). Without a positive maximum the image is black.
void draw_threshold_graph(ThresholdGraph& graph);

} // namespace stelor::detect
