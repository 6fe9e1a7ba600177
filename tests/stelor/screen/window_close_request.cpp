/*
 * Opens a connection of its own to the X server, sends one ClientMessage event to the given window
 * and closes the connection again.
 */
#include "stelor/screen/window_close_request.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace screen_test {

bool request_window_close(const std::string& display, const std::string& window) {
    ::Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return false;
    const Window target = std::strtoul(window.c_str(), nullptr, 10);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With NoEventMask the event goes to the client that created the window. A true result does
    // not mean that the window has closed.
    const bool sent = XSendEvent(d, target, False, NoEventMask, &event) != 0;
    XSync(d, False);
    XCloseDisplay(d);
    return sent;
}

} // namespace screen_test
