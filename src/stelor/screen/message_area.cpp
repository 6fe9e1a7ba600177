/*
 * Keeps the latest messages in a ring and draws them; newest is the index last written, and the
 * line after it is the oldest and the next to be replaced.
 */
#include "stelor/screen/message_area.h"

namespace stelor::screen {

// A null text adds a blank line.
void add_message(MessageRing& ring, const char* text) {
    ring.newest = (ring.newest + 1) % message_lines;
    char* line = ring.lines[ring.newest];
    int n = 0;
    for (; text != nullptr && n < message_width && text[n] != '\0'; ++n) {
        char c = text[n];
        if (c == '\n' || c == '\r') {
            // A leading line end only separates the text from a pending console line.
            if (n == 0) {
                // The decrement cancels the loop's increment, so n stays 0 and several leading
                // line ends are all dropped.
                ++text;
                --n;
                continue;
            }
            break;
        }
        line[n] = c;
    }
    for (; n < message_width; ++n) line[n] = ' ';
    line[message_width] = '\0';
}

const char* message_line(const MessageRing& ring, int place) {
    return ring.lines[(ring.newest + 1 + place) % message_lines];
}

void draw_messages(const core::GreyView& area, const platform::DrawColours& colours,
                   const MessageRing& ring) {
    for (int k = 0; k < message_lines; ++k) {
        platform::draw_text(area, colours, 8, 5 + 14 * k, message_line(ring, k));
    }
}

} // namespace stelor::screen
