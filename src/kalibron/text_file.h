// Whole-file reading and writing for the tool's files: a file read into memory with a size
// limit, and a file replaced in one step (written to a temporary file beside it, then renamed
// over it), so that a failure or a killed program never leaves a half-written file.
#pragma once

#include <cstddef>
#include <string>

namespace kalibron {

// Largest file the tool reads whole (a reference star file of 99,999 lines is about 6 MB).
inline constexpr std::size_t max_text_file_bytes = 64u << 20;

// Reads the whole file at `path` into `text`. False when it cannot be opened or read, or is
// larger than max_text_file_bytes.
bool read_text_file(const char* path, std::string& text);

// A new file being prepared beside its target: created at once (so that a name that cannot be
// written is found early), filled later and then renamed over the target. Removed when dropped
// without commit().
class PendingFile {
  public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() { discard(); }

    // Creates the temporary file in the directory of `target`. False when it cannot be created,
    // the target's name is too long or the target exists and is no plain file (a directory).
    bool create(const char* target);

    // Writes `text` into the temporary file, flushes it to the disk and renames it over the
    // target, which keeps the target's access rights when it exists. False on any failure; the
    // target is then unchanged and the temporary file removed.
    bool commit(const std::string& text);

    // Removes the temporary file (nothing when there is none).
    void discard();

    bool created() const { return fd_ >= 0; }
    const char* temporary_name() const { return temporary_; }

  private:
    int fd_ = -1;
    char target_[4096] = {};
    char temporary_[4096 + 16] = {};
};

// Replaces the file at `target` by `text` in one step (PendingFile create and commit).
bool replace_file(const char* target, const std::string& text);

} // namespace kalibron
