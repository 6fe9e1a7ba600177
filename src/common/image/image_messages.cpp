/*
 * Formats a printf-style message into a fixed buffer and passes it to the sink, cutting off longer
 * text.
 */
#include "common/image/image_messages.h"

#include <cstdarg>
#include <cstdio>

namespace image {

void send_message(platform::MessageSink& sink, const char* format, ...) {
    char text[260];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sink.message(text);
}

} // namespace image
