// stelor-export: writes a night's FTPdetectinfo file and meteors.csv again from the meteor data
// files in its folder and prints what it wrote. The optional configuration file gives the
// StationCode and the video standard and grab size; without it they come from the files in the
// folder.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "stelor/config/config_parser.h"
#include "stelor/config/config_record.h"
#include "stelor/export/night_export.h"

namespace {

// Messages go to standard error, the list of written files to standard output.
class ErrorOutput final : public core::MessageSink {
  public:
    void message(const char* text) override { std::fputs(text, stderr); }
};

void usage() {
    std::fprintf(stderr,
                 "usage: stelor-export NIGHTFOLDER [CONFIGFILE]\n"
                 "  writes FTPdetectinfo_<station>_<date>_<time>_<micro>.txt and meteors.csv in "
                 "NIGHTFOLDER\n"
                 "  from its meteor data files (*.inf); CONFIGFILE gives StationCode, "
                 "VideoSignalType and\n"
                 "  InternalResolution (default: from the FTPdetectinfo file and the sum images "
                 "in the folder)\n");
}

// Takes over only what the configuration sets: without a VideoSignalType the size, scale and rate
// in s stay as they were, and export_night fills in a width or rate of 0 itself. Returns false
// when the file cannot be opened or the station code is invalid.
bool read_settings(const char* path, stelor::night_export::ExportSettings& s,
                   core::MessageSink& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "ERROR: Could not open configfile '%s' for read!\n", path);
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string t = text.str();
    stelor::config::Config c;
    stelor::config::ReadState state;
    stelor::config::parse_config_text(c, state, t.data(), t.size(), out);
    const std::size_t n = std::strlen(c.StationCode);
    bool valid = n <= stelor::config::max_station_code_length;
    // The cast is needed because isalnum is undefined for negative char values. An empty code
    // passes and leaves the station to be found in the folder; an underscore is refused, and could
    // not match there either, since existing_ftp_file ends the code at the next underscore.
    for (const char* p = c.StationCode; valid && *p != '\0'; ++p)
        valid = std::isalnum(static_cast<unsigned char>(*p)) != 0 || *p == '-';
    if (!valid) {
        std::fprintf(stderr,
                     "ERROR: Invalid entry 'StationCode' in configfile: at most %i letters, "
                     "digits or '-'!\n",
                     static_cast<int>(stelor::config::max_station_code_length));
        return false;
    }
    s.station = c.StationCode;
    if (c.VideoSignalType != stelor::config::not_set) {
        const bool ntsc = c.VideoSignalType == stelor::config::signal_ntsc;
        // Width and height are the working size, and scale leads from it to the grab size: NTSC at
        // maximum resolution is 320 x 240 with scale 2, so 640 x 480. Every set signal type other
        // than NTSC counts as PAL.
        s.width = ntsc ? 320 : 384;
        s.height = ntsc ? 240 : 288;
        s.scale = c.InternalResolution == stelor::config::resolution_max ? 2 : 1;
        s.frames_per_second = ntsc ? 29.97 : 25.0;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The argument count is tested first, so argv[1] is compared only when it exists. Wrong usage
    // and help end with 2, a failed configuration or export with 1.
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "--help") == 0) {
        usage();
        return 2;
    }
    ErrorOutput out;
    stelor::night_export::ExportSettings settings;
    settings.folder = argv[1];
    if (argc == 3 && !read_settings(argv[2], settings, out)) return 1;
    stelor::night_export::ExportResult result;
    const bool ok = stelor::night_export::export_night(settings, out, result);
    // The result is printed even when the export failed, because one of the two files may still
    // have been written; an empty path means that file was not.
    if (!result.csv_path.empty())
        std::printf("Wrote %s (%i meteors, %i with their log lines)\n", result.csv_path.c_str(),
                    result.meteors, result.from_log);
    if (!result.csv_path.empty() && result.kept_rows > 0)
        std::printf("Kept the %i rows the meteor list held, added %i\n", result.kept_rows,
                    result.added_rows);
    if (!result.ftp_path.empty())
        std::printf("Wrote %s (%i meteors)\n", result.ftp_path.c_str(), result.meteors);
    if (!result.ftp_path.empty() && result.kept_blocks > 0)
        std::printf("Kept the %i meteors the night's FTPdetectinfo files held, added %i\n",
                    result.kept_blocks, result.added_blocks);
    if (result.skipped > 0) std::printf("Skipped %i meteor data file(s)\n", result.skipped);
    return ok ? 0 : 1;
}
