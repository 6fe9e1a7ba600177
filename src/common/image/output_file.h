// A file written in one go by the image output: written into a temporary file beside it
// ("<path>.tmp"), every write checked, and on close the data flushed to the disk and the file
// renamed over the old one. So a file reported as written survives a crash or a power cut, and a
// kill, a power cut or a full disk while writing leaves the old file as it was, never a torn or
// empty one. A file that is not closed by close() is removed on destruction and counts as failed.
// A path that names a device (/dev/null) is written in place.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace image {

// How writing a file went.
enum class WriteStatus { ok, open_failed, write_failed };

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Starts a new content for the file at `path` (in its temporary file). False when it cannot
    // be opened.
    bool open(const char* path);

    // Appends `size` bytes. False when the file is not open or fewer bytes were taken; every
    // later write and the close then fail too.
    bool write(const void* data, std::size_t size);

    // Appends a 16-bit little-endian integer (the value's low 16 bits).
    bool write_int16(int value);

    // The open stream, for a writer that formats into it (fprintf); its errors fail close().
    // Null when the file is not open.
    std::FILE* stream() { return file_; }

    // Flushes, syncs the data to the disk, closes and puts the new content in place. False when
    // any write, the flush, the sync, the close or the rename failed; the old file is then kept.
    bool close();

  private:
    void discard();

    std::FILE* file_ = nullptr;
    bool failed_ = false;
    std::string path_;      // the file's own path
    std::string temporary_; // where the new content is written; empty when written in place
};

// True when the file at `path` can be written the way OutputFile writes it: the path is no
// directory and the temporary file beside it can be created (it is removed again). The file
// itself is not touched.
bool replaceable(const char* path);

} // namespace image
