// The argument vectors of the two programs of the flux upload: the zip archiver and the HTTP
// form-upload program. They are started directly, never through a shell, so every word arrives
// as it stands.
#pragma once

#include <cstddef>

namespace stelor::flux {

// An argument vector of up to max_words words in one fixed block of text; argv() ends with a
// null pointer.
class ArgumentList {
  public:
    static constexpr int max_words = 128;
    static constexpr std::size_t text_capacity = 16384;

    // Appends a word; false (the list unchanged) when it is full.
    bool add(const char* word);
    void clear() {
        count_ = 0;
        used_ = 0;
    }
    int count() const { return count_; }
    const char* word(int i) const { return text_ + offsets_[i]; }

    // The words as an argument vector, valid until the list changes.
    const char* const* argv();

  private:
    char text_[text_capacity] = {};
    std::size_t used_ = 0;
    std::size_t offsets_[max_words] = {};
    int count_ = 0;
    const char* argv_[max_words + 1] = {};
};

// Words of the archive command: archiver, "a", "-tzip", "-y", "-bso0", "-bsp0" (no report on
// standard output), "-spd", "--" (the names that follow are taken as they are: no wildcards, no
// switches), the archive, the VMO file, then the flux files. False when they do not fit.
bool archive_command(const char* archiver, const char* archive_path, const char* vmo_path,
                     const char* const* flux_files, int flux_file_count, ArgumentList& out);

// Words of the upload command: uploader, "--silent", "--show-error", "--fail" (an HTTP error is a
// failure), "--max-time" with timeout_s, "--output", "/dev/null", "-F", `data=@"archive"` (the
// path quoted, so that ';' or ',' in it stay part of it), "http://%s/%s" with server and form, then
// the words of options split at blanks. False when they do not fit.
bool upload_command(const char* uploader, const char* archive_path, const char* server,
                    const char* form, const char* options, int timeout_s, ArgumentList& out);

// The flux files ("*.flx") of a directory, sorted by name, as full paths into `paths`
// (max_files entries of path_size bytes). Returns their number (at most max_files), -1 when the
// directory cannot be read.
int list_flux_files(const char* directory, char* paths, std::size_t path_size, int max_files);

// The full path of an executable `name` on PATH into path; a name with a '/' is that path itself
// (as posix_spawnp takes it). False when there is none or the path does not fit.
bool find_program(const char* name, char* path, std::size_t size);

} // namespace stelor::flux
