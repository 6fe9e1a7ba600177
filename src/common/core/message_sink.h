// Where shared code reports its messages. The detection program's message output (log file,
// standard output, serial log port) implements it; the calibration tool and tests have their own.
// Shared code formats a complete text (lines end with "\n") and hands it over; it adds no second
// message for a failure that a function it called has already reported.
#pragma once

namespace core {

class MessageSink {
  public:
    virtual ~MessageSink() = default;

    // Takes one message text (at most 259 characters are kept).
    virtual void message(const char* text) = 0;
};

} // namespace core
