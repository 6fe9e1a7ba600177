// The program's own stop handling: SIGINT (Ctrl+C), SIGTERM and SIGHUP (the terminal or the ssh
// session went away) become an end request that the run loop polls, so that the run shuts down
// in order (files written and closed). SIGPIPE and SIGXFSZ are ignored: a write to a closed pipe
// or beyond the file size limit fails like any other write and the program goes on.
//
// The request flag is process-wide state: a signal handler can reach nothing else. It is the
// only thing the handler changes besides restoring the terminal.
#pragma once

namespace platform {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP and ignores SIGPIPE and SIGXFSZ (children
// started through process_spawn.h get the default actions back): the first signal sets the stop
// request and restores the terminal (terminal_mode.h); a second one, when the program has not
// stopped by then, ends the process with the signal's default action. Returns false when a handler
// cannot be installed.
bool install_stop_handlers();

// True once SIGINT, SIGTERM or SIGHUP has arrived after install_stop_handlers.
bool stop_requested();

} // namespace platform
