/*
 * Moves an existing log aside under a numbered name so that its path is free for a new one.
 * keep_old_log drives the work: it checks the path, has old_log_base shorten it, then tries the
 * names of old_log_name in rising order. When none is free, a second pass picks the regular file
 * with the earliest modification time, which the rename then replaces. No state is kept between
 * calls: the directory itself shows which numbers are used.
 */
#include "stelor/output/old_log.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace stelor::output {

namespace {

// lstat does not follow links, so a dangling symbolic link also counts as a taken name.
bool exists(const char* path) {
    struct stat info;
    return ::lstat(path, &info) == 0;
}

bool regular_file(const char* path) {
    struct stat info;
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

bool old_log_base(const char* log_path, char* base, std::size_t size) {
    if (log_path == nullptr || size == 0) return false;
    const std::size_t len = std::strlen(log_path);
    const char* slash = std::strrchr(log_path, '/');
    const std::size_t name_start =
        slash == nullptr ? 0 : static_cast<std::size_t>(slash - log_path) + 1;
    const std::size_t name_len = len - name_start;
    std::size_t keep = len;
    bool cut = false;
    // Going back from the end finds the last dot first, and i < name_len keeps the search out of
    // the directory part. For "night.log" (len 9) the dot turns up at i = 3, so keep = 5.
    for (std::size_t i = 0; i < 4 && i < name_len; ++i) {
        if (log_path[len - 1 - i] == '.') {
            keep = len - 1 - i;
            cut = true;
            break;
        }
    }
    if (!cut && name_len > 8) keep = name_start + 7;
    // keep == size is refused too, since the closing NUL needs a byte.
    if (keep >= size) return false;
    std::memcpy(base, log_path, keep);
    base[keep] = '\0';
    return true;
}

bool old_log_name(const char* base, int k, char* name, std::size_t size) {
    // snprintf returns the length the whole text needs, so n >= size means the name was cut.
    const int n = std::snprintf(name, size, "%s.%03i", base, k);
    return n >= 0 && static_cast<std::size_t>(n) < size;
}

OldLog keep_old_log(const char* log_path, char* renamed_to, std::size_t size) {
    if (log_path == nullptr || !regular_file(log_path)) return OldLog::none;
    char base[4096];
    if (!old_log_base(log_path, base, sizeof base)) return OldLog::rename_failed;
    char name[4096 + 16] = {};
    for (int k = 0; k <= 1000; ++k) {
        if (!old_log_name(base, k, name, sizeof name)) return OldLog::rename_failed;
        if (exists(name)) continue;
        if (renamed_to != nullptr && size > 0) std::snprintf(renamed_to, size, "%s", name);
        return std::rename(log_path, name) == 0 ? OldLog::kept : OldLog::rename_failed;
    }
    // Every name is taken: the oldest numbered log gives its name up.
    int oldest = -1;
    struct stat oldest_info {};
    for (int k = 0; k <= 1000; ++k) {
        struct stat info {};
        if (!old_log_name(base, k, name, sizeof name) || ::lstat(name, &info) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        // The strict comparison lets the lowest number win among equal times.
        const bool older = oldest < 0 || info.st_mtim.tv_sec < oldest_info.st_mtim.tv_sec ||
                           (info.st_mtim.tv_sec == oldest_info.st_mtim.tv_sec &&
                            info.st_mtim.tv_nsec < oldest_info.st_mtim.tv_nsec);
        if (older) {
            oldest = k;
            oldest_info = info;
        }
    }
    if (oldest < 0 || !old_log_name(base, oldest, name, sizeof name)) return OldLog::rename_failed;
    if (renamed_to != nullptr && size > 0) std::snprintf(renamed_to, size, "%s", name);
    // POSIX rename replaces an existing target in one step, so no separate delete is needed.
    return std::rename(log_path, name) == 0 ? OldLog::reused : OldLog::rename_failed;
}

} // namespace stelor::output
