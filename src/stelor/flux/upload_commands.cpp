/*
 * Builds the argument vectors for the zip archiver and the upload program, and finds the files and
 * the executable they need. A builder empties the list, then appends its words under one success
 * flag, so the first word refused stops the later ones and the list is then only a beginning, to
 * be discarded. Words are copied into the list's own block, which lets the builders format them in
 * local buffers.
 */
#include "stelor/flux/upload_commands.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace stelor::flux {

bool ArgumentList::add(const char* word) {
    // The length counts the closing zero, as words lie back to back in one block: "a" then "-y"
    // get the offsets 0 and 2 and leave 5 bytes used.
    const std::size_t n = std::strlen(word) + 1;
    if (count_ == max_words || used_ + n > text_capacity) return false;
    std::memcpy(text_ + used_, word, n);
    offsets_[count_++] = used_;
    used_ += n;
    return true;
}

const char* const* ArgumentList::argv() {
    // Pointers are made from the offsets at each call, so a copied list points into its own text.
    // argv_ has one slot more than max_words, which leaves room for the null pointer in a full
    // list.
    for (int i = 0; i < count_; ++i) argv_[i] = text_ + offsets_[i];
    argv_[count_] = nullptr;
    return argv_;
}

namespace {

// curl's form field naming a file to send: `name=@"path"`. Inside the quotes curl takes ';' and
// ',' as part of the name (unquoted they start a type or a second file); '"' and '\' are escaped
// with a backslash. False when the field does not fit.
bool file_form_field(const char* name, const char* path, char* field, std::size_t size) {
    const int n = std::snprintf(field, size, "%s=@\"", name);
    if (n < 0 || static_cast<std::size_t>(n) >= size) return false;
    std::size_t used = static_cast<std::size_t>(n);
    for (const char* p = path; *p != '\0'; ++p) {
        const bool escaped = *p == '"' || *p == '\\';
        // Besides the character and its backslash, two bytes must stay free for the closing quote
        // and the zero: with size 10 and 7 used, a plain character still fits and an escaped one
        // does not.
        if (used + (escaped ? 2 : 1) + 2 > size) return false;
        if (escaped) field[used++] = '\\';
        field[used++] = *p;
    }
    field[used++] = '"';
    field[used] = '\0';
    return true;
}

} // namespace

bool archive_command(const char* archiver, const char* archive_path, const char* vmo_path,
                     const char* const* flux_files, int flux_file_count, ArgumentList& out) {
    out.clear();
    bool ok = true;
    // -spd: names are names, no wildcards ('*' or '?' in a folder's name); "--": no switches
    // after it (a name starting with '-').
    for (const char* w :
         {archiver, "a", "-tzip", "-y", "-bso0", "-bsp0", "-spd", "--", archive_path, vmo_path})
        ok = ok && out.add(w);
    for (int i = 0; i < flux_file_count; ++i) ok = ok && out.add(flux_files[i]);
    return ok;
}

bool upload_command(const char* uploader, const char* archive_path, const char* server,
                    const char* form, const char* options, int timeout_s, ArgumentList& out) {
    out.clear();
    char timeout[16], field[800], url[300];
    std::snprintf(timeout, sizeof timeout, "%i", timeout_s);
    // snprintf returns the length the whole text would need, so a value of sizeof url or more
    // shows that it was cut.
    const int u = std::snprintf(url, sizeof url, "http://%s/%s", server, form);
    bool ok = file_form_field("data", archive_path, field, sizeof field) && u > 0 &&
              static_cast<std::size_t>(u) < sizeof url;
    for (const char* w : {uploader, "--silent", "--show-error", "--fail", "--max-time",
                          static_cast<const char*>(timeout), "--output", "/dev/null", "-F",
                          static_cast<const char*>(field), static_cast<const char*>(url)})
        ok = ok && out.add(w);
    char word[200];
    for (const char* p = options; *p != '\0';) {
        while (*p == ' ') ++p;
        std::size_t n = 0;
        while (p[n] != '\0' && p[n] != ' ') ++n;
        if (n == 0) break;
        if (n >= sizeof word) return false;
        std::memcpy(word, p, n);
        word[n] = '\0';
        ok = ok && out.add(word);
        p += n;
    }
    return ok;
}

int list_flux_files(const char* directory, char* paths, std::size_t path_size, int max_files) {
    DIR* dir = opendir(directory);
    if (dir == nullptr) return -1;
    int count = 0;
    while (dirent* e = readdir(dir)) {
        const std::size_t n = std::strlen(e->d_name);
        // At least one character must precede ".flx". A full table passes over the remaining
        // entries, so with too many files the directory's order decides which are kept, not the
        // name.
        if (n < 5 || std::strcmp(e->d_name + n - 4, ".flx") != 0 || count == max_files) continue;
        // No separator is put in, so directory must end with '/'.
        std::snprintf(paths + count * path_size, path_size, "%s%s", directory, e->d_name);
        ++count;
    }
    closedir(dir);
    // Insertion sort: a few dozen files at most.
    char held[1024];
    for (int i = 1; i < count; ++i) {
        std::snprintf(held, sizeof held, "%s", paths + i * path_size);
        int j = i - 1;
        while (j >= 0 && std::strcmp(paths + j * path_size, held) > 0) {
            std::memcpy(paths + (j + 1) * path_size, paths + j * path_size, path_size);
            --j;
        }
        std::snprintf(paths + (j + 1) * path_size, path_size, "%s", held);
    }
    return count;
}

bool find_program(const char* name, char* path, std::size_t size) {
    if (std::strchr(name, '/') != nullptr) {
        const int written = std::snprintf(path, size, "%s", name);
        return written > 0 && static_cast<std::size_t>(written) < size && access(path, X_OK) == 0;
    }
    const char* search = std::getenv("PATH");
    if (search == nullptr) search = "/usr/local/bin:/usr/bin:/bin";
    while (*search != '\0') {
        const char* end = std::strchr(search, ':');
        const std::size_t n =
            end != nullptr ? static_cast<std::size_t>(end - search) : std::strlen(search);
        // An empty PATH entry means the current directory: "/bin::/usr/bin" tries /bin, then ".",
        // then /usr/bin. Each try overwrites path, so it holds a result only when true is
        // returned.
        const int written = std::snprintf(path, size, "%.*s/%s", n > 0 ? static_cast<int>(n) : 1,
                                          n > 0 ? search : ".", name);
        if (written > 0 && static_cast<std::size_t>(written) < size && access(path, X_OK) == 0)
            return true;
        search += n;
        if (*search == ':') ++search;
    }
    return false;
}

} // namespace stelor::flux
