// Raw, no-echo mode of the terminal the keys come from, restored on every way out of the
// process: an orderly stop, exit() (atexit), and fatal signals (the settings are restored, then
// the signal's default action runs).
//
// The saved settings are process-wide state: signal handlers and atexit functions receive no
// arguments, so the settings they restore cannot be passed to them. Only one terminal is in raw
// mode at a time.
#pragma once

namespace platform {

// Puts the terminal on fd into raw mode: no line editing, no echo, no flow control by Ctrl+S/Q,
// CR not turned into LF; signals (Ctrl+C) and output processing stay. Saves the old settings and
// installs the restoring handlers for SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS,
// SIGFPE, SIGILL and SIGPIPE where the program has not installed a handler of its own, plus
// SIGTSTP/SIGCONT handling (restored while stopped, raw again when continued in the
// foreground). Returns false when fd is not a terminal, the process is in a background job of it
// (changing it would stop the process), another terminal is already raw, or the settings cannot
// be changed.
bool terminal_enter_raw(int fd);

// True unless fd is the controlling terminal and the process is in a background job of it.
bool terminal_in_foreground(int fd);

// Restores the saved settings and forgets them; does nothing when no terminal is raw.
// Async-signal-safe.
void terminal_restore();

// True while a terminal is in raw mode.
bool terminal_is_raw();

} // namespace platform
