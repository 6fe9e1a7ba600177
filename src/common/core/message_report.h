// Bounded formatting of message texts for any message sink: the one formatter of the shared code
// and the programs.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "common/core/message_sink.h"

namespace core {

// Formats into buffer (size bytes including the NUL), cutting the text short when it does not
// fit; a text cut short keeps its final line feed so that the next message starts on a new line.
void format_bounded(char* buffer, std::size_t size, const char* fmt, std::va_list args);

// Formats a message of at most 259 characters and hands it to the sink.
void report(MessageSink& sink, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

} // namespace core
