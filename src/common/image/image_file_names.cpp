/*
 * Builds image file names as bounded text, with no file access. The meteor names all go through
 * meteor_stem, which picks the number or the checked time digits and adds the suffix; the callers
 * append a frame part or an extension. These functions empty the output first, so an early refusal
 * leaves an empty string, while a name too long for the buffer stays there cut short and gives
 * false.
 */
#include "common/image/image_file_names.h"

#include <cctype>
#include <cstdio>

namespace image {

namespace {

// snprintf returns the length it wanted without the NUL, so a result equal to size is already cut:
// "me001.bmp" has 9 characters and needs 10 bytes.
bool fits(int written, std::size_t size) {
    return written >= 0 && static_cast<std::size_t>(written) < size;
}

// The stem of the meteor's files: "me%03i" or the time digits, and "_k" for a suffix k > 0.
bool meteor_stem(char* stem, std::size_t size, int rule, int number, const char* time_text,
                 int suffix) {
    if (stem == nullptr || size == 0) return false;
    stem[0] = '\0';
    if (suffix < 0) return false;
    char base[16] = "";
    if (rule == 1) {
        if (!fits(std::snprintf(base, sizeof base, "me%03i", number), sizeof base)) return false;
    } else if (rule != 2 || !time_digits(time_text, base)) {
        return false;
    }
    if (suffix == 0) return fits(std::snprintf(stem, size, "%s", base), size);
    return fits(std::snprintf(stem, size, "%s_%i", base, suffix), size);
}

} // namespace

bool time_digits(const char* time_text, char* digits) {
    if (time_text == nullptr) return false;
    static constexpr int positions[6] = {0, 1, 3, 4, 6, 7};
    for (int i = 0; i < 8; ++i) {
        char c = time_text[i];
        bool colon = i == 2 || i == 5;
        // The first wrong character ends the loop, the NUL of a short text included, so nothing
        // past its end is read. Only the form is checked: "99:99:99" passes, and so does text
        // after the eighth character.
        if (colon ? c != ':' : !std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    for (int i = 0; i < 6; ++i) digits[i] = time_text[positions[i]];
    digits[6] = '\0';
    return true;
}

bool single_frame_name(char* name, std::size_t size, int rule, int number, const char* time_text,
                       int frame, int suffix) {
    if (name == nullptr || size == 0) return false;
    name[0] = '\0';
    if (frame < 1 || frame > max_named_frame) return false;
    char stem[image_name_size];
    if (!meteor_stem(stem, sizeof stem, rule, number, time_text, suffix)) return false;
    // The underscore keeps suffix and frame digits apart: suffix 1 and frame 1 give "123456_1_01",
    // not "123456_101".
    const char* separator = rule == 1 || suffix > 0 ? "_" : "";
    int written;
    if (frame < 100) {
        written = std::snprintf(name, size, "%s%s%02i.bmp", stem, separator, frame);
    } else {
        // Frame 123 gives 'A' + 2 and the remainder 3, so "C3"; the largest frame, 359, gives
        // "Z9".
        char letter = static_cast<char>('A' + (frame / 10 - 10));
        written = std::snprintf(name, size, "%s%s%c%i.bmp", stem, separator, letter, frame % 10);
    }
    return fits(written, size);
}

bool meteor_file_name(char* name, std::size_t size, int rule, int number, const char* time_text,
                      const char* extension, int suffix) {
    if (name == nullptr || size == 0) return false;
    name[0] = '\0';
    char stem[image_name_size];
    if (!meteor_stem(stem, sizeof stem, rule, number, time_text, suffix)) return false;
    return fits(std::snprintf(name, size, "%s.%s", stem, extension), size);
}

bool band_file_name(char* name, std::size_t size, int rule, int number, const char* time_text,
                    int suffix) {
    return meteor_file_name(name, size, rule, number, time_text, "bnd", suffix);
}

bool sum_image_name(char* name, std::size_t size, int rule, int number, const char* time_text,
                    int suffix) {
    return meteor_file_name(name, size, rule, number, time_text, "bmp", suffix);
}

// The width 3 is a minimum, so flash 1000 becomes "flash1000.bmp". A name cut short is not
// reported here.
void flash_image_name(char* name, std::size_t size, int flash_number) {
    std::snprintf(name, size, "flash%03i.bmp", flash_number);
}

void background_image_name(char* name, std::size_t size, int hour, int minute) {
    std::snprintf(name, size, "%02i%02iback.bmp", hour, minute);
}

bool join_path(char* path, std::size_t size, const char* directory, const char* name) {
    // No slash is inserted: "night" and "me001.bmp" would join to "nightme001.bmp".
    return fits(std::snprintf(path, size, "%s%s", directory, name), size);
}

void screenshot_name(char* name, std::size_t size, int counter) {
    std::snprintf(name, size, "screen%02i.bmp", counter);
}

} // namespace image
