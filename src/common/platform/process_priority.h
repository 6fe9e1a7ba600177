// Raising the process priority while the display is brought to the front (best effort).
#pragma once

namespace platform {

// Raises the scheduling priority of the process (nice -10). Returns false when the system does
// not allow it (no privilege); the program runs on at its normal priority.
bool raise_process_priority();

} // namespace platform
