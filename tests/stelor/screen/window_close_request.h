// The window manager's close button as a test presses it: the WM_DELETE_WINDOW message sent to a
// window, as the window manager does when the user closes it.
#pragma once

#include <string>

namespace screen_test {

// Sends WM_DELETE_WINDOW to `window` (an X window id, decimal) on the X server `display`. False
// when the server cannot be reached.
bool request_window_close(const std::string& display, const std::string& window);

} // namespace screen_test
