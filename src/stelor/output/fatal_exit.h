// The detection program's fatal exit after an error of its start-up.
#pragma once

#include "common/platform/key_queue.h"
#include "stelor/output/message_output.h"

namespace stelor::output {

// The exit status of a fatal error.
constexpr int fatal_exit_status = -1;

// Ends the program after a fatal error whose message has already been output: closes the log and
// prints its whole content on the console, prints "Press any key ... ", waits for one key (or a
// stop signal) and returns -1 for the program's entry to exit with. The caller releases what it
// allocated first.
int fatal_exit(MessageOutput& out, platform::KeyQueue& keys);

} // namespace stelor::output
