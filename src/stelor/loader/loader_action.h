// What the loader does with an exit code of the detection program.
#pragma once

#include <cstddef>

namespace stelor::loader {

enum class Action {
    restart,            // 100: start the program again
    rename_log_restart, // 99: keep the log under the next numbered name, start again
    shut_down,          // 1: run the shutdown command, then end
    finish,             // 0, -1 and anything else: end with the program's code
};

// Maps an exit code of the detection program (-1 as read from a signed status) to the action.
Action action_for_exit_code(int code);

// Turns a wait status into the program's exit code: the status byte read as a signed char (so
// exit(-1) gives -1); a program ended by a signal gives -1.
int exit_code_from_status(int wait_status);

// The pause before the restart after the n-th death by a signal in a row (n >= 1): the restart
// pause, doubled with every further failure, at most 64 times the restart pause.
double crash_pause_seconds(double restart_pause_s, int failures_in_a_row);

// True when the log text of a run that ended with -1 shows that the video input could not be
// opened (the camera was not there yet, a stream not up): such a start is tried again.
bool camera_not_opened(const char* log_text);

// Copies the last line of the log text that holds "ERROR:" into line (from that word on, without
// the line end); false, with line empty, when there is none. Tells why a run ended at its start.
bool last_error_line(const char* log_text, char* line, std::size_t size);

// Splits a command text at blanks into at most max_args arguments (no shell, no quoting). The
// pieces point into buffer, which receives a copy of text. Returns the number of arguments.
int split_command(const char* text, char* buffer, int buffer_size, char** args, int max_args);

} // namespace stelor::loader
