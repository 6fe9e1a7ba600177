/*
 * Turns dropped bytes on the two serial ports and a backward jump of the video time into log
 * lines. What was already reported is kept in r.faults, so calling these functions in every frame
 * does not flood the log.
 */
#include "stelor/run/fault_watch.h"

#include "stelor/run/run.h"

namespace stelor::run {

void report_port_drops(Run& r) {
    const int minute = r.frame_time.hour * 60 + r.frame_time.minute;
    // Tests for inequality, so midnight (1439 to 0) needs no special case, and the initial -1 lets
    // the first call through.
    if (minute == r.faults.drop_minute) return;
    r.faults.drop_minute = minute;
    report_last_port_drops(r);
}

void report_last_port_drops(Run& r) {
    FaultWatch& w = r.faults;
    const char* now = r.frame_time.time_text;
    output::report_port_drops(now, "serial log", r.log_port.dropped_bytes(), w.log_port_drops,
                              r.out);
    output::report_port_drops(now, "serial ping", r.ping_port.dropped_bytes(), w.ping_port_drops,
                              r.out);
}

void report_time_jump(Run& r) {
    if (r.faults.time_jump_logged) return;
    r.faults.time_jump_logged = true;
    r.out.print("%s WARNING: The time stamps of the video jump back; the frame times go on from "
                "the last frame!\n",
                r.frame_time.time_text);
}

} // namespace stelor::run
