/*
 * Builds the file names of the saved images in buffers supplied by the caller. Meteor names depend
 * on the naming rule and are refused when the rule, the time text or the frame number is
 * unsuitable, or when the buffer is too small. The flash, background and screenshot names report
 * no result, so their callers must supply enough room.
 */
#include "common/image/image_file_names.h"

#include <cctype>
#include <cstdio>

namespace image {

namespace {

// snprintf returns the length the full text needs without its terminator, so a result equal to
// size already means that the last character was cut off.
bool fits(int written, std::size_t size) {
    return written >= 0 && static_cast<std::size_t>(written) < size;
}

// Name of the whole meteor (band or sum image) with the given extension.
bool meteor_name(char* name, std::size_t size, int rule, int number, const char* time_text,
                 const char* extension) {
    if (name == nullptr || size == 0) return false;
    // The name is emptied first, so a refused rule or time text leaves a valid empty string.
    name[0] = '\0';
    if (rule == 1) return fits(std::snprintf(name, size, "me%03i.%s", number, extension), size);
    char digits[7];
    if (rule != 2 || !time_digits(time_text, digits)) return false;
    return fits(std::snprintf(name, size, "%s.%s", digits, extension), size);
}

} // namespace

bool time_digits(const char* time_text, char* digits) {
    if (time_text == nullptr) return false;
    static constexpr int positions[6] = {0, 1, 3, 4, 6, 7};
    for (int i = 0; i < 8; ++i) {
        // A text that ends early is refused at its terminator, which is neither digit nor colon,
        // so nothing behind it is read. Only the form is checked: "99:99:99" passes, and
        // characters after the eighth are ignored.
        char c = time_text[i];
        bool colon = i == 2 || i == 5;
        if (colon ? c != ':' : !std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    for (int i = 0; i < 6; ++i) digits[i] = time_text[positions[i]];
    digits[6] = '\0';
    return true;
}

bool single_frame_name(char* name, std::size_t size, int rule, int number, const char* time_text,
                       int frame) {
    if (name == nullptr || size == 0) return false;
    name[0] = '\0';
    if (frame < 1 || frame > max_named_frame) return false;
    char digits[7] = "";
    if (rule == 2 && !time_digits(time_text, digits)) return false;
    if (rule != 1 && rule != 2) return false;
    int written;
    // Both forms use two characters for the frame, so the names of one meteor keep the same
    // length: with the time 01:23:45, frame 7 becomes "01234507.bmp".
    if (frame < 100) {
        written = rule == 1 ? std::snprintf(name, size, "me%03i_%02i.bmp", number, frame)
                            : std::snprintf(name, size, "%s%02i.bmp", digits, frame);
    } else {
        // Frame 123 gives 12 - 10 = 2, thus 'C', and digit 3, so "C3". Frame 359 gives 'Z' and 9,
        // the last pair available.
        char letter = static_cast<char>('A' + (frame / 10 - 10));
        int digit = frame % 10;
        written = rule == 1 ? std::snprintf(name, size, "me%03i_%c%i.bmp", number, letter, digit)
                            : std::snprintf(name, size, "%s%c%i.bmp", digits, letter, digit);
    }
    return fits(written, size);
}

bool band_file_name(char* name, std::size_t size, int rule, int number, const char* time_text) {
    return meteor_name(name, size, rule, number, time_text, "bnd");
}

bool sum_image_name(char* name, std::size_t size, int rule, int number, const char* time_text) {
    return meteor_name(name, size, rule, number, time_text, "bmp");
}

void flash_image_name(char* name, std::size_t size, int flash_number) {
    std::snprintf(name, size, "flash%03i.bmp", flash_number);
}

void background_image_name(char* name, std::size_t size, int hour, int minute) {
    std::snprintf(name, size, "%02i%02iback.bmp", hour, minute);
}

bool join_path(char* path, std::size_t size, const char* directory, const char* name) {
    // No separator is inserted, so a directory without its final '/' would run into the name.
    return fits(std::snprintf(path, size, "%s%s", directory, name), size);
}

void screenshot_name(char* name, std::size_t size, int counter) {
    std::snprintf(name, size, "screen%02i.bmp", counter);
}

} // namespace image
