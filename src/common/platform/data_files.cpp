/*
 * Finds data files by name in the working folder first and the installed folder second.
 * data_places builds both folder texts once, each empty or ending in a slash, so that
 * find_data_file can simply join folder and name. missing_places_text describes the same two
 * folders for the message after a failed search.
 */
#include "common/platform/data_files.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Tests for read permission, so an unreadable file counts as missing and the search goes on to the
// next folder.
bool file_exists(const char* path) {
    return access(path, R_OK) == 0;
}

// Cuts text after its last '/' (keeping it); false when there is none.
bool cut_after_last_slash(char* text) {
    char* slash = std::strrchr(text, '/');
    if (slash == nullptr) return false;
    slash[1] = '\0';
    return true;
}

} // namespace

void installed_data_directory(const char* exe_path, char* out, std::size_t size) {
    if (size == 0) return;
    out[0] = '\0';
    char folder[PATH_MAX];
    const int n = std::snprintf(folder, sizeof folder, "%s", exe_path != nullptr ? exe_path : "");
    // An empty or cut-off path is refused, since a shortened one could name a different folder.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof folder) return;
    // <prefix>/bin/<name>: drop the name, then the program's folder.
    if (!cut_after_last_slash(folder)) return;
    // Removes the slash kept by the first cut, or the second would stop at the same place:
    // /usr/bin/stelor becomes /usr/bin/, /usr/bin and then /usr/. A program directly under the
    // root has no slash left here, and out stays empty.
    folder[std::strlen(folder) - 1] = '\0';
    if (!cut_after_last_slash(folder)) return;
    const int m = std::snprintf(out, size, "%sshare/stelor/", folder);
    // A cut-off result is emptied, which makes find_data_file skip the installed folder.
    if (m < 0 || static_cast<std::size_t>(m) >= size) out[0] = '\0';
}

DataPlaces data_places(const char* working_directory) {
    DataPlaces places;
    const char* working = working_directory != nullptr ? working_directory : "";
    const std::size_t length = std::strlen(working);
    // An empty folder gets no slash, because "/" would mean the root instead of the current
    // directory.
    std::snprintf(places.working, sizeof places.working, "%s%s", working,
                  length > 0 && working[length - 1] != '/' ? "/" : "");
    char self[PATH_MAX];
    // readlink does not terminate the text, so one byte is kept free for the zero added below.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        installed_data_directory(self, places.installed, sizeof places.installed);
    }
    return places;
}

bool find_data_file(const DataPlaces& places, const char* name, char* path, std::size_t size) {
    if (size == 0) return false;
    const int n = std::snprintf(path, size, "%s%s", places.working, name);
    const bool fits = n > 0 && static_cast<std::size_t>(n) < size;
    if (fits && file_exists(path)) return true;
    if (places.installed[0] != '\0') {
        const int m = std::snprintf(path, size, "%s%s", places.installed, name);
        if (m > 0 && static_cast<std::size_t>(m) < size && file_exists(path)) return true;
    }
    // The attempt in the installed folder may have overwritten path, so the working folder's path
    // is written again.
    std::snprintf(path, size, "%s%s", places.working, name);
    return false;
}

void missing_places_text(const DataPlaces& places, char* out, std::size_t size) {
    if (size == 0) return;
    char here[PATH_MAX] = "./";
    const char* working = places.working;
    if (working[0] == '\0') {
        // The size is one less than the buffer, which leaves room for the slash appended below.
        if (getcwd(here, sizeof here - 1) != nullptr) {
            std::size_t n = std::strlen(here);
            if (n > 0 && here[n - 1] != '/') std::strcat(here, "/");
        }
        working = here;
    }
    if (places.installed[0] == '\0') {
        std::snprintf(out, size, " (not in '%s')", working);
    } else {
        std::snprintf(out, size, " (neither in '%s' nor in '%s')", working, places.installed);
    }
}

} // namespace platform
