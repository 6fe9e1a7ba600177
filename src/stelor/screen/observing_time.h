// The clock texts of the panels: the observing-time counter and the run time.
#pragma once

namespace stelor::screen {

// The observing-time counter as the clock panel shows it (the run keeps the account: the
// effective observing time that the flux files and the observing statistics read).
struct ObservingCounter {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};

// "%02i:%02i:%02i" of the counter.
void format_observing_counter(const ObservingCounter& counter, char* text, int size);

// The run time text "hh:mm:ss" of the PC time now minus the PC time at the start of the run:
// seconds first (borrowing a minute when negative), then minutes (borrowing an hour), hours plus
// 24 when negative; the seconds rounded down.
void format_run_time(int hour, int minute, double seconds, int start_hour, int start_minute,
                     double start_seconds, char* text, int size);

} // namespace stelor::screen
