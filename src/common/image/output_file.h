// A file written in one go by the image output: opened for binary writing, every write checked,
// and on close the data flushed to the disk, so that a file reported as written survives a crash
// or a power cut. A file that is not closed by close() is closed on destruction and counts as
// failed.
#pragma once

#include <cstddef>
#include <cstdio>

namespace image {

// How writing a file went.
enum class WriteStatus { ok, open_failed, write_failed };

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Creates (or truncates) the file at `path`. False when it cannot be opened.
    bool open(const char* path);

    // Appends `size` bytes. False when the file is not open or fewer bytes were taken; every
    // later write and the close then fail too.
    bool write(const void* data, std::size_t size);

    // Appends a 16-bit little-endian integer (the value's low 16 bits).
    bool write_int16(int value);

    // Flushes, syncs the data to the disk and closes. False when any write, the flush, the sync
    // or the close failed.
    bool close();

  private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

} // namespace image
