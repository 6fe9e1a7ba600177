// What a serial port could not take in time (a consumer that stopped reading): reported in the
// log at most once a minute, so that a stalled port neither stops the night nor floods the log.
#pragma once

#include <cstdint>

#include "common/core/message_sink.h"

namespace stelor::output {

// The count of dropped bytes already reported for one port.
struct PortDropReport {
    std::uint64_t reported = 0;
};

// When `dropped` (the port's count since it opened) has grown since the last report, logs
// "%s WARNING: %llu bytes could not be sent to the %s port!\n" with the time text, the bytes
// dropped since then and the port's name, and remembers the count. True when it logged.
bool report_port_drops(const char* time_text, const char* port_name, std::uint64_t dropped,
                       PortDropReport& report, core::MessageSink& log);

} // namespace stelor::output
