// Copies of files into the output directory (BaseDirectory).
#pragma once

#include <cstddef>

namespace stelor::output {

// The part of a path after its last '/' (the whole path when it has none).
const char* file_name_of(const char* path);

// Builds directory + the file name of path into target. Returns false when it does not fit.
bool path_in_directory(const char* directory, const char* path, char* target, std::size_t size);

// True when both paths name the same existing file.
bool same_file(const char* a, const char* b);

// Copies the file byte for byte to directory + its file name, replacing an older copy only once
// the new one is complete on disk (image/output_file.h). A file that already is that copy is left
// alone (true). Returns false when the source cannot be read or the copy cannot be written
// completely; an older copy is then kept.
bool copy_into_directory(const char* directory, const char* path);

// Appends the whole file source to the end of target (opened for appending in binary mode) in
// blocks of 256 bytes. Returns false when either cannot be opened or they are the same file.
bool append_file(const char* source, const char* target);

} // namespace stelor::output
