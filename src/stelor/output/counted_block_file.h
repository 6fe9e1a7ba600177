// A text file whose first line counts the blocks after its header (the night's FTPdetectinfo
// file): each new block is added by writing the whole file anew into "<path>.tmp" with the count
// raised by one, syncing it and renaming it over the file. The file on disk is always complete
// and its count right; a crash loses at most the block being added.
#pragma once

#include <cstddef>

#include "common/core/message_sink.h"

namespace stelor::output {

struct CountedBlock {
    const char* count_prefix = ""; // the first line: this prefix ...
    int count_digits = 6;          // ... and the count in this many zero-padded digits
    const char* header = "";       // lines after the count line, written when the file is new
    const char* block = "";        // the block to add
    std::size_t block_length = 0;
};

// Adds the block to the file at `path` (created with the count line and header when missing).
// An existing file whose first line is not a count line is left as it is. Returns the new count,
// or 0 after "WARNING: Could not write '%s'!\n" (or "WARNING: '%s' has no count line; left as it
// is!\n") through the sink.
int append_counted_block(const char* path, const CountedBlock& block, core::MessageSink& sink);

// Renames `from` over `to` and syncs the folder; false after "WARNING: Could not write '%s'!\n".
bool replace_file(const char* from, const char* to, core::MessageSink& sink);

// Keeps the file at `path` as it is now beside it as "<path>.bak" (a second link to it, taking
// the place of an older backup), before the file is replaced. True when there is no file; false
// after "WARNING: Could not keep '%s' as '%s'!\n" through the sink.
bool keep_backup(const char* path, core::MessageSink& sink);

} // namespace stelor::output
