// The message area: a ring of six lines of 68 characters, shown oldest first.
#pragma once

#include "common/core/grey_view.h"
#include "common/platform/drawing.h"

namespace stelor::screen {

inline constexpr int message_lines = 6;
inline constexpr int message_width = 68;

struct MessageRing {
    char lines[message_lines][message_width + 1] = {{" "}, {" "}, {" "}, {" "}, {" "}, {" "}};
    int newest = message_lines - 1; // the first message goes to line 0
};

// Adds a text as the newest line: cut at 68 characters (and at a line end), padded with blanks
// to 68.
void add_message(MessageRing& ring, const char* text);

// The line shown in place k (0 the oldest, 5 the newest).
const char* message_line(const MessageRing& ring, int place);

// Draws the six lines, oldest first, at x = 8 and y = 5, 19, ..., 75 of the message area.
void draw_messages(const core::GreyView& area, const platform::DrawColours& colours,
                   const MessageRing& ring);

} // namespace stelor::screen
