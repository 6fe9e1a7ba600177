#include "stelor/output/message_output.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <unistd.h>

#include "common/core/message_report.h"
#include "stelor/output/console_text.h"

namespace stelor::output {

void MessageOutput::format(const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    core::format_bounded(text, sizeof text, fmt, args);
    va_end(args);
}

void MessageOutput::emit() {
    const std::size_t len = std::strlen(text);
    if (log != nullptr) {
        std::fwrite(text, 1, len, log);
        std::fflush(log);
    }
    if (to_standard_output || log == nullptr) {
        write_console(console, text, len, console_utf8);
        std::fflush(console);
    }
    if (port_fd >= 0 && len > 0) write_all(port_fd, text, len);
}

void MessageOutput::print(const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    core::format_bounded(text, sizeof text, fmt, args);
    va_end(args);
    emit();
}

void MessageOutput::message(const char* message_text) {
    if (message_text == nullptr) message_text = "";
    if (message_text != text) std::snprintf(text, sizeof text, "%s", message_text);
    emit();
}

void MessageOutput::console_print(const char* fmt, ...) {
    char buffer[text_capacity];
    std::va_list args;
    va_start(args, fmt);
    core::format_bounded(buffer, sizeof buffer, fmt, args);
    va_end(args);
    write_console(console, buffer, console_utf8);
    std::fflush(console);
}

bool write_all(int fd, const char* data, std::size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace stelor::output
