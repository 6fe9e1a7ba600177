/*
 * Logs the growth of a running count since the last report: with 100 reported and 250 passed in,
 * it logs 150 and stores 250.
 */
#include "stelor/output/port_drops.h"

#include "common/core/message_report.h"

namespace stelor::output {

bool report_port_drops(const char* time_text, const char* port_name, std::uint64_t dropped,
                       PortDropReport& report, core::MessageSink& log) {
    if (dropped <= report.reported) return false;
    const unsigned long long since = dropped - report.reported;
    report.reported = dropped;
    core::report(log, "%s WARNING: %llu bytes could not be sent to the %s port!\n", time_text,
                 since, port_name);
    return true;
}

} // namespace stelor::output
