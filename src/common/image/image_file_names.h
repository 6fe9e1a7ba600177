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

// Name of single frame `frame` (1..max_named_frame) of meteor `number`: rule 1 "me%03i_%02i.bmp"
// below 100, "me%03i_%c%i.bmp" (letter, digit) from 100; rule 2 the time digits followed by the
// two-digit frame number or the letter and digit, then ".bmp". False for a frame number out of
// range, a rule other than 1 and 2 or a bad time text.
bool single_frame_name(char* name, std::size_t size, int rule, int number, const char* time_text,
                       int frame);

// Name of the band file: "me%03i.bnd" (rule 1) or the time digits and ".bnd" (rule 2).
bool band_file_name(char* name, std::size_t size, int rule, int number, const char* time_text);

// Name of the sum image: "me%03i.bmp" (rule 1) or the time digits and ".bmp" (rule 2).
bool sum_image_name(char* name, std::size_t size, int rule, int number, const char* time_text);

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
