/*
 * Turns a key into a window content and its title. choose_content folds the key to upper case,
 * checks the letter against the run's rules, then takes the title index from content_index, or
 * from the frame counter for B. window_title looks that index up, so content_letters and the
 * titles table must keep the same order.
 */
#include "stelor/screen/window_content.h"

#include <cstring>

namespace stelor::screen {

namespace {

constexpr const char* titles[] = {
    "     Raw Image & Stars     ", "         Raw Image         ", "        Meteor Plot        ",
    "     Last Meteor Plot      ", "   Backward Tracing Plot   ", "         Flatfield         ",
    "     Sensitivity Image     ", "     Last Meteor Image     ", "   Mean Subtracted Image   ",
    "    Regions Of Interest    ", "Coordinate Grid & L1O Error", "  Limiting Magnitude Plot  ",
    "   Segmented Star Image    ", "  Backward Tracing Plot 1  ", "  Backward Tracing Plot 2  ",
    "  Backward Tracing Plot 3  ", "  Backward Tracing Plot 4  ", "  Backward Tracing Plot 5  ",
    "  Backward Tracing Plot 6  ", "  Backward Tracing Plot 7  ", "  Backward Tracing Plot 8  ",
    "  Backward Tracing Plot 9  ",
};

} // namespace

const char* window_title(int index) {
    if (index < 0 || index >= static_cast<int>(sizeof titles / sizeof titles[0])) return "";
    return titles[index];
}

int tracing_title_index(int frame_counter) {
    int f = frame_counter % 2700;
    // The remainder of a negative counter is negative in C++; adding 2700 brings it back in range,
    // so -1 becomes 2699 and gives title 13 + 8 = 21.
    if (f < 0) f += 2700;
    return tracing_title_first + f / 300;
}

int content_index(char letter) {
    // strchr also finds the string's terminator, so without this check '\0' would return index 22
    // instead of -1.
    if (letter == '\0') return -1;
    const char* at = std::strchr(content_letters, letter);
    return at == nullptr ? -1 : static_cast<int>(at - content_letters);
}

ContentChoice choose_content(int key, const ContentRules& rules, int frame_counter) {
    ContentChoice choice;
    if (key <= 0 || key > 127) return choice;
    char letter = static_cast<char>(key);
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    bool ok = false;
    if (std::strchr("IRFSCW", letter) != nullptr) {
        ok = true;
    } else if (std::strchr("PLABXG123456789", letter) != nullptr) {
        ok = rules.equatorial;
    } else if (letter == 'M') {
        ok = rules.save_sum_image;
    }
    if (!ok) return choice;
    choice.accepted = true;
    choice.letter = letter;
    choice.title_index = letter == 'B' ? tracing_title_index(frame_counter) : content_index(letter);
    // The letter is already folded, so the case of M has to be read from the key itself.
    if (letter == 'M') choice.meteor_image = key == 'm' ? 1 : 0;
    choice.redraw_now = std::strchr("ABCFGLMPSX", letter) != nullptr;
    return choice;
}

} // namespace stelor::screen
