// The short tone of the programs (200 Hz for 250 ms on the original hardware): the terminal bell.
#pragma once

namespace platform {

// Writes the bell character to fd when it is a terminal. Returns true when it was written.
bool ring_terminal_bell(int fd);

// Sounds the tone: the bell on standard error when that is a terminal, else on the controlling
// terminal (/dev/tty); nothing when the process has neither.
void sound_tone();

} // namespace platform
