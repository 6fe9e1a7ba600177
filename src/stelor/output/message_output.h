// The detection program's message output: one message text that a caller formats into and then
// emits. Every emitted text goes to the log file (flushed at once), to standard output when the
// standard-output flag is set, no log file is open (before it is created and after it is closed)
// or the log could not be written, and to the serial log port when one is open and the text is
// not empty. The record is owned by the program's entry and passed by reference.
#pragma once

#include <cstddef>
#include <cstdio>

#include "common/core/message_sink.h"
#include "common/platform/serial_port.h"

namespace stelor::output {

struct MessageOutput final : core::MessageSink {
    static constexpr std::size_t text_capacity = 260; // 259 characters and the NUL
    static constexpr std::size_t path_capacity = 256; // 255 characters and the NUL

    char text[text_capacity] = {};         // the message text
    char log_path[path_capacity] = {};     // the log path as given on the command line
    std::FILE* log = nullptr;              // the open log file, or none
    bool to_standard_output = false;       // set by the third command-line argument "lpt"
    platform::SerialPort* port = nullptr;  // the serial log port, or none
    core::MessageSink* listener = nullptr; // gets every emitted text too (the web page's log)
    std::FILE* console = stdout;           // where console output goes (tests redirect it)
    bool console_utf8 = false;             // show the degree byte 0xF8 as UTF-8 on the console
    bool log_utf8 = false;                 // write the degree byte 0xF8 as UTF-8 to the log
    // A write to the log failed (a full disk): said once on the console and the port; from then
    // on every text goes to the console too, and the run ends with its own exit code.
    bool log_failed = false;
    // A write to the console failed (a closed pipe, a terminal that hung up): that output has
    // ended, the others go on.
    bool console_ended = false;

    // Formats into the message text, keeping at most 259 characters; a text cut short keeps its
    // final line feed.
    void format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // Writes the message text to the log, the console and the port as described above. A failed
    // log write is reported once (log_write_failed); a failed console write ends the console
    // output; what the port cannot take is dropped (and counted by the port).
    void emit();

    // Reports that the log cannot be written (error: the errno value) once, on the console and
    // the port: "\nERROR: Could not write to logfile '%s': %s!\n".
    void log_write_failed(int error);

    // format() followed by emit().
    void print(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // Copies a complete text (at most 259 characters) into the message text and emits it.
    void message(const char* message_text) override;

    // Writes a text to the console only (not to the log or the port).
    void console_print(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};

} // namespace stelor::output
