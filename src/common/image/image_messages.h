// Formatting a message into a bounded text and handing it to a message sink.
#pragma once

#include "common/platform/message_sink.h"

namespace image {

// Formats like printf into a text of the message output's size (259 characters) and passes it
// to `sink`.
void send_message(platform::MessageSink& sink, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace image
