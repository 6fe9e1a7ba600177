// Formatted messages for a message sink: the text is formatted into a bounded buffer of the
// message output's size and handed over in one piece.
#pragma once

#include "common/platform/message_sink.h"

namespace astro {

class SinkMessage {
  public:
    explicit SinkMessage(platform::MessageSink& sink) : sink_(sink) {}

    // Formats the message (printf rules, at most 259 characters kept) and hands it to the sink.
    __attribute__((format(printf, 2, 3))) void show(const char* format, ...);

  private:
    platform::MessageSink& sink_;
    char text_[260] = {};
};

} // namespace astro
