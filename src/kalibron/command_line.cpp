/*
 * Turns the program's arguments into a CommandLine and prints the banner and usage text.
 * parse_command_line starts from default values and handles the key-driven form itself, leaving
 * the --auto form to parse_automatic. Both take the options first and then judge the rest purely
 * by how many arguments are left, so options are recognised only ahead of the file names. The
 * parsers print nothing; a false return leaves the message to the caller, and the line may then be
 * partly filled.
 */
#include "kalibron/command_line.h"

#include <cstdlib>
#include <cstring>

#include "kalibron/words.h"

namespace kalibron {

namespace {

// The build date from the compiler's __DATE__ ("Mmm dd yyyy").
void build_date(int& year, int& month, int& day) {
    // The names are packed three letters each, so month m starts at 3 * m: "Mar" is found at 6,
    // where m is 2, and gives month 3.
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* date = __DATE__;
    month = 1;
    for (int m = 0; m < 12; ++m)
        if (std::strncmp(date, months + 3 * m, 3) == 0) month = m + 1;
    // __DATE__ pads a day below 10 with a space, which atoi skips.
    day = std::atoi(date + 4);
    year = std::atoi(date + 7);
}

} // namespace

namespace {

bool parse_automatic(int argc, const char* const* argv, CommandLine& line) {
    line.automatic = true;
    int i = 2;
    // Needs a value after the option, so argv[i + 1] is always within the arguments.
    while (i + 1 < argc) {
        // An option given a second time is not taken here but ends the loop and counts as a file
        // name. With "--site 5 --site 6 a.bmp b.ref" four arguments are left, and the line is
        // refused.
        if (std::strcmp(argv[i], "--site") == 0 && !line.has_site) {
            long code = 0;
            if (!parse_int(argv[i + 1], code) || code < 0 || code > 99999) return false;
            line.site_code = static_cast<int>(code);
            line.has_site = true;
        } else if (std::strcmp(argv[i], "--time") == 0 && line.time_text == nullptr) {
            line.time_text = argv[i + 1];
        } else {
            break;
        }
        i += 2;
    }
    // Two arguments left are image and reference file, a third one is the mask.
    const int left = argc - i;
    if (left != 2 && left != 3) return false;
    line.images[0] = argv[i];
    line.reference_file = argv[i + 1];
    if (left == 3) line.mask_file = argv[i + 2];
    return true;
}

} // namespace

bool parse_command_line(int argc, const char* const* argv, CommandLine& line) {
    line = CommandLine{};
    if (argc < 3) return false;
    if (std::strcmp(argv[1], "--auto") == 0) return parse_automatic(argc, argv, line);
    int first = 1;
    if (std::strcmp(argv[1], "-num") == 0) {
        long n = 0;
        // argv[2] exists because fewer than three arguments were refused above. The upper bound
        // keeps the loop that fills line.images within max_images.
        if (!parse_int(argv[2], n) || n < 2 || n > max_images) return false;
        line.image_count = static_cast<int>(n);
        first = 3;
    } else if (std::strcmp(argv[1], "-drift") == 0) {
        line.image_count = 2;
        line.drift = true;
        first = 2;
    }
    // The bound matters when "-num 3" stands alone: first is then equal to argc.
    if (first < argc && std::strcmp(argv[first], "-update") == 0) {
        line.update = true;
        ++first;
    }
    const int left = argc - first;
    // The images and the reference file are required and one mask may follow: "-num 3 a b c
    // out.ref" leaves 4 = 3 + 1, and with a mask 5.
    if (left != line.image_count + 1 && left != line.image_count + 2) return false;
    for (int i = 0; i < line.image_count; ++i) line.images[i] = argv[first + i];
    line.reference_file = argv[first + line.image_count];
    if (left == line.image_count + 2) line.mask_file = argv[first + line.image_count + 1];
    return true;
}

// Recognises a lone --help or --version, which parse_command_line would refuse as too short. For
// --version it returns true with help set to false.
bool info_request(int argc, const char* const* argv, bool& help) {
    if (argc != 2) return false;
    help = std::strcmp(argv[1], "--help") == 0;
    return help || std::strcmp(argv[1], "--version") == 0;
}

void print_banner(std::FILE* out) {
    int year = 0, month = 0, day = 0;
    build_date(year, month, day);
    char date[32];
    std::snprintf(date, sizeof date, "%04i/%02i/%02i W32", year, month, day);
    std::fprintf(out, "Kalibron V%s (%s)\n", "5.1", date);
}

void print_usage(std::FILE* out) {
    print_banner(out);
    std::fputs("usage: kalibron [-num n | -drift] [-update] file1.bmp [file2.bmp]\n"
               "                ... [filen.bmp] filename.ref [mask.bmp]\n"
               "with : -num n       ... measure n input files [optional]\n"
               "       -drift       ... measure two input files for drifting fov [optional]\n"
               "       -update      ... update existing reference star file [optional]\n"
               "       file1.bmp    ... first BMP input file\n"
               "       file2.bmp    ... second BMP input file [optional]\n"
               "       filen.bmp    ... nth BMP input file [optional]\n"
               "       filename.ref ... Stelor reference star output file\n"
               "       mask.bmp     ... Stelor input mask [optional]\n"
               "   or: kalibron --auto [--site code] [--time yyyy-mm-ddThh:mm:ss]\n"
               "                file1.bmp filename.ref [mask.bmp]\n"
               "with : --auto       ... measure without keys: identify the field, select the\n"
               "                        stars, write the file only for a sound solution\n"
               "       --site code  ... site code from kalibron.osc [else from kalibron.cfg]\n"
               "       --time t     ... time of the image [else from its name hhmmssff.bmp\n"
               "                        and folder yyyymmdd]\n",
               out);
}

} // namespace kalibron
