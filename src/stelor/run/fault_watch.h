// What the run watches so that faults of its surroundings cost no night: serial ports that stop
// taking data (reported once a minute) and video time stamps that jump back (reported once).
#pragma once

#include "stelor/output/port_drops.h"

namespace stelor::run {

struct Run;

struct FaultWatch {
    output::PortDropReport log_port_drops;
    output::PortDropReport ping_port_drops;
    int drop_minute = -1;          // minute of the day of the last report check
    bool time_jump_logged = false; // the video's time stamps jumped back (logged once)
};

// Once a minute logs the bytes the log port and the ping port had to drop since the last report.
void report_port_drops(Run& r);

// Logs what the ports dropped since the last report (at the end of the night).
void report_last_port_drops(Run& r);

// Logs once per run that the video's time stamps jumped back (the frame times go on).
void report_time_jump(Run& r);

} // namespace stelor::run
