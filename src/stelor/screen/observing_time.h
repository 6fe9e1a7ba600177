// The observing-time account of the night (the effective observing time the flux files and the
// observing statistics read) and the clock texts of the panels.
#pragma once

namespace stelor::screen {

struct ObservingTime {
    float seconds = 0.0f; // effective observing time (T_eff), seconds
    int hours = 0;        // the same as a counter
    int minutes = 0;
    int whole_seconds = 0;
    char start_text[40] = {}; // "<observing date> <frame time>", set once
    char end_text[40] = {};
    int last_second = -1; // whole second of the PC clock at the last panel refresh
};

// One panel refresh at PC second `pc_second` (0..59). Returns whether the whole second changed
// since the last call; then, with `counting` (recognition runs: neither initialising nor
// suspended), one second is added, the start text is set if still empty and the end text is set
// to "<date_text> <time_text>".
bool tick_observing_time(ObservingTime& account, int pc_second, bool counting,
                         const char* date_text, const char* time_text);

// "%02i:%02i:%02i" of the account's counter.
void format_observing_counter(const ObservingTime& account, char* text, int size);

// The run time text "hh:mm:ss" of the PC time now minus the PC time at the start of the run:
// seconds first (borrowing a minute when negative), then minutes (borrowing an hour), hours plus
// 24 when negative; the seconds rounded down.
void format_run_time(int hour, int minute, double seconds, int start_hour, int start_minute,
                     double start_seconds, char* text, int size);

} // namespace stelor::screen
