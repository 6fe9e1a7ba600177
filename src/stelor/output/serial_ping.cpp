/*
 * Maps event letters to mask bits, builds the ping texts and sends them over an open serial port.
 * A caller tests the mask with ping_wanted, takes a fixed text or formats one into its own buffer,
 * and passes it to send_ping.
 */
#include "stelor/output/serial_ping.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "stelor/output/message_output.h"

namespace stelor::output {

int ping_bit(char letter) {
    // The cast is needed because toupper is undefined for negative char values.
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'A':
        return ping_fps;
    case 'B':
        return ping_moving;
    case 'E':
        return ping_meteor;
    case 'F':
        return ping_flash;
    case 'I':
        return ping_meteor_saved;
    default:
        return 0;
    }
}

bool ping_wanted(int mask, char letter) {
    const int bit = ping_bit(letter);
    return bit != 0 && (mask & bit) != 0;
}

namespace {

std::size_t checked(int n, std::size_t size) {
    // snprintf returns the length the full text needs, so a result equal to size already means the
    // last character was lost to the NUL.
    return n < 0 || static_cast<std::size_t>(n) >= size ? 0 : static_cast<std::size_t>(n);
}

} // namespace

std::size_t format_ping_fps(char* text, std::size_t size, int frames_per_second) {
    return checked(std::snprintf(text, size, "A fps=%i\n", frames_per_second), size);
}

const char* ping_event_text(char letter) {
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'B':
        return "B\n";
    case 'E':
        return "E\n";
    case 'F':
        return "F\n";
    default:
        return nullptr;
    }
}

// A null time becomes an empty text, because %s must not be given a null pointer.
std::size_t format_ping_meteor_saved(char* text, std::size_t size, const MeteorSavedPing& ping) {
    return checked(std::snprintf(text, size,
                                 "MeteorSaved=1,warning=%d,time=%s,sec0=%f,secN=%f,frames=%d,"
                                 "postcnt=%d,precnt=%d,eventnum=%d\n",
                                 ping.warning, ping.time_text == nullptr ? "" : ping.time_text,
                                 ping.first_seconds, ping.last_seconds, ping.frames,
                                 ping.post_count, ping.pre_count, ping.event_number),
                   size);
}

bool send_ping(platform::SerialPort& port, const char* text) {
    if (!port.is_open() || text == nullptr) return false;
    return port.write(text, std::strlen(text));
}

} // namespace stelor::output
