/*
 * Sorts an input text into a source kind, first by its spelling and then by what stat() finds
 * under that name.
 */
#include "common/platform/video_input_kind.h"

#include <cstring>
#include <sys/stat.h>

namespace platform {

namespace {

// True when the text starts with a URL scheme ("letters, digits, + - ." followed by "://").
bool has_url_scheme(const char* input, const char** scheme_end) {
    const char* p = input;
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) return false;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
           *p == '+' || *p == '-' || *p == '.')
        ++p;
    if (std::strncmp(p, "://", 3) != 0) return false;
    *scheme_end = p;
    return true;
}

} // namespace

VideoInputKind classify_video_input(const char* input) {
    if (input == nullptr) return VideoInputKind::file;
    const char* scheme_end = nullptr;
    if (has_url_scheme(input, &scheme_end)) {
        const bool is_file_url = scheme_end - input == 4 && (std::strncmp(input, "file", 4) == 0);
        return is_file_url ? VideoInputKind::file : VideoInputKind::network;
    }
    // Decided by name before stat(), so a device that is not plugged in still counts as a capture
    // device.
    if (std::strncmp(input, "/dev/video", 10) == 0) return VideoInputKind::capture;
    struct stat st {};
    if (stat(input, &st) == 0) {
        if (S_ISCHR(st.st_mode)) return VideoInputKind::capture;
        if (S_ISFIFO(st.st_mode)) return VideoInputKind::fifo;
    }
    return VideoInputKind::file;
}

} // namespace platform
