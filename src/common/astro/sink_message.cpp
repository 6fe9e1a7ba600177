/*
 * Formats printf-style text into the object's own buffer, cutting what does not fit, and hands it
 * to the sink.
 */
#include "common/astro/sink_message.h"

#include <cstdarg>
#include <cstdio>

namespace astro {

void SinkMessage::show(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text_, sizeof text_, format, args);
    va_end(args);
    sink_.message(text_);
}

} // namespace astro
