// A text file of rows under a header row (the night's meteors.csv), written incrementally: each
// row is appended with one write and synced. A torn last row left by a crash is cut off before
// the next row is added, so a crash loses at most the row being written.
#pragma once

#include <cstddef>

#include "common/core/message_sink.h"

namespace stelor::output {

// Appends `row` (ending in "\n") to the file at `path`, which gets `header` first when it is new
// or empty. False after "WARNING: Could not write '%s'!\n" through the sink.
bool append_row(const char* path, const char* header, const char* row, core::MessageSink& sink);

} // namespace stelor::output
