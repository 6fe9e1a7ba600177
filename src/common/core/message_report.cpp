/*
 * Formats into a large local buffer first, so that the end of the text is known before it is cut
 * to the caller's size.
 */
#include "common/core/message_report.h"

#include <cstdio>
#include <cstring>

namespace core {

void format_bounded(char* buffer, std::size_t size, const char* fmt, std::va_list args) {
    if (size == 0) return;
    char wide[1024];
    const int n = std::vsnprintf(wide, sizeof wide, fmt, args);
    if (n < 0) {
        buffer[0] = '\0';
        return;
    }
    // vsnprintf returns the uncut length, so it is capped at the 1023 characters held.
    const std::size_t full = static_cast<std::size_t>(n) < sizeof wide - 1
                                 ? static_cast<std::size_t>(n)
                                 : sizeof wide - 1;
    const bool ends_in_line_feed = full > 0 && wide[full - 1] == '\n';
    if (full < size) {
        std::memcpy(buffer, wide, full + 1);
        return;
    }
    std::memcpy(buffer, wide, size - 1);
    buffer[size - 1] = '\0';
    // With size 260, 258 characters, the line feed and the NUL remain.
    if (ends_in_line_feed && size >= 2) buffer[size - 2] = '\n';
}

void report(MessageSink& sink, const char* fmt, ...) {
    char text[260];
    std::va_list args;
    va_start(args, fmt);
    format_bounded(text, sizeof text, fmt, args);
    va_end(args);
    sink.message(text);
}

} // namespace core
