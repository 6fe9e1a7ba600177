// The names of the image files: meteor single frames, band and sum image by the meteor's number
// (rule 1) or by the digits of its time (rule 2), flash, background and screenshot images.
#pragma once

#include <cstddef>

namespace image {

// Largest frame number a single frame name can carry: frames from 100 on are named by a letter
// ('A' for 100..109, 'B' for 110..119, ...) and a digit, and the letters end at 'Z'.
inline constexpr int max_named_frame = 359;

// Room for any of the names below.
inline constexpr std::size_t image_name_size = 32;

// The six digits of a time text "hh:mm:ss" (its characters without the colons) into
// `digits` (7 bytes). False when the text is not of that form.
bool time_digits(const char* time_text, char* digits);

// A meteor's files share one stem: "me%03i" with its number (rule 1) or the six time digits
// (rule 2). A stem another record holds already takes the meteor's name suffix k >= 1 after an
// underscore ("123456_1", "me001_2"); suffix 0 is the plain stem. Single frames add the frame
// part to the stem, after an underscore with rule 1 or a suffix ("me001_01.bmp", "12345601.bmp",
// "123456_1_01.bmp"), so no name of one meteor can be the name of another's.

// Name of single frame `frame` (1..max_named_frame) of meteor `number`: the stem followed by the
// two-digit frame number below 100 or, from 100, a letter and a digit, then ".bmp". False for a
// frame number out of range, a rule other than 1 and 2, a bad time text or a negative suffix.
bool single_frame_name(char* name, std::size_t size, int rule, int number, const char* time_text,
                       int frame, int suffix = 0);

// Name of a whole-meteor file: the stem, "." and `extension` ("bnd", "bmp", "inf", "mp4").
bool meteor_file_name(char* name, std::size_t size, int rule, int number, const char* time_text,
                      const char* extension, int suffix = 0);

// Name of the band file: "me%03i.bnd" (rule 1) or the time digits and ".bnd" (rule 2).
bool band_file_name(char* name, std::size_t size, int rule, int number, const char* time_text,
                    int suffix = 0);

// Name of the sum image: "me%03i.bmp" (rule 1) or the time digits and ".bmp" (rule 2).
bool sum_image_name(char* name, std::size_t size, int rule, int number, const char* time_text,
                    int suffix = 0);

// Most suffixes tried for one stem.
inline constexpr int max_name_suffix = 9999;

// The smallest suffix (0, 1, 2, ...) whose stem `taken` does not report as held, given the
// stem's sum image name ("123456_1.bmp"); -1 when every one up to max_name_suffix is held or the
// names cannot be made.
template <typename Taken>
int first_free_suffix(int rule, int number, const char* time_text, Taken taken) {
    char name[image_name_size];
    for (int k = 0; k <= max_name_suffix; ++k) {
        if (!sum_image_name(name, sizeof name, rule, number, time_text, k)) return -1;
        if (!taken(name, k)) return k;
    }
    return -1;
}

// "flash%03i.bmp" with the flash number.
void flash_image_name(char* name, std::size_t size, int flash_number);

// "%02i%02iback.bmp" with hour and minute.
void background_image_name(char* name, std::size_t size, int hour, int minute);

// Room for a directory and a file name.
inline constexpr std::size_t image_path_size = 1024;

// The directory (ending in '/', or empty) followed by the name into `path`. False when the path
// does not fit; `path` then holds as much of it as fits.
bool join_path(char* path, std::size_t size, const char* directory, const char* name);

// "screen%02i.bmp" with the screenshot counter.
void screenshot_name(char* name, std::size_t size, int counter);

} // namespace image
