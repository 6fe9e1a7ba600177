// Sleeping on real time.
#pragma once

namespace platform {

// Sleeps for ms milliseconds of real time (continues after signals; nothing for ms <= 0).
void sleep_ms(int ms);

} // namespace platform
