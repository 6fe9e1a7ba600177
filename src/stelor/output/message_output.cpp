/*
 * Passes one text on to the log, the console, the port and the listener, in that order. print and
 * message fill the shared buffer `text` and call emit, which does the passing on. An output that
 * fails does not hold up the others: log_failed and console_ended remember the failure, and
 * nothing here resets them. console_print formats into a buffer of its own and so leaves `text` as
 * it was.
 */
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

namespace {

// Writes to the console unless it has ended; a failed write ends it.
void to_console(MessageOutput& out, const char* data, std::size_t len) {
    if (out.console_ended || out.console == nullptr) return;
    write_console(out.console, data, len, out.console_utf8);
    if (std::fflush(out.console) != 0 || std::ferror(out.console)) {
        std::clearerr(out.console);
        out.console_ended = true;
    }
}

} // namespace

void MessageOutput::emit() {
    const std::size_t len = std::strlen(text);
    if (log != nullptr) {
        // errno is cleared so that an older error is not reported as the cause; EIO is used when
        // the failure set none.
        errno = 0;
        const bool written = write_encoded(log, text, len, log_utf8);
        if (std::fflush(log) != 0 || !written || std::ferror(log)) {
            const int error = errno != 0 ? errno : EIO;
            // The stream's error mark would otherwise stay and make each later write look failed;
            // cleared, the next text is tried on the log again.
            std::clearerr(log);
            log_write_failed(error);
        }
    }
    // log_failed is read after the log write, so the very text that could not be logged already
    // reaches the console.
    if (to_standard_output || log == nullptr || log_failed) to_console(*this, text, len);
    if (port != nullptr && len > 0) port->write(text, len);
    if (listener != nullptr && len > 0) listener->message(text);
}

void MessageOutput::log_write_failed(int error) {
    if (log_failed) return;
    log_failed = true;
    // Sized for the longest log path with 260 bytes over for the wording and the system's error
    // text.
    char line[text_capacity + path_capacity];
    std::snprintf(line, sizeof line, "\nERROR: Could not write to logfile '%s': %s!\n", log_path,
                  std::strerror(error));
    to_console(*this, line, std::strlen(line));
    if (port != nullptr) port->write(line, std::strlen(line));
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
    // The caller may pass `text` itself, for instance after format(); snprintf must not copy a
    // buffer onto itself.
    if (message_text != text) std::snprintf(text, sizeof text, "%s", message_text);
    emit();
}

void MessageOutput::console_print(const char* fmt, ...) {
    char buffer[text_capacity];
    std::va_list args;
    va_start(args, fmt);
    core::format_bounded(buffer, sizeof buffer, fmt, args);
    va_end(args);
    to_console(*this, buffer, std::strlen(buffer));
}

} // namespace stelor::output
