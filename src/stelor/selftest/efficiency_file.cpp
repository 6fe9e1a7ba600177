/*
 * Keeps one dated text file open from create_efficiency_file through repeated
 * append_efficiency_line calls to close_efficiency_file, with f.file null when opening failed or
 * after closing. Each line is flushed as it is written, so lines already logged survive a later
 * crash of the program.
 */
#include "stelor/selftest/efficiency_file.h"

#include <sys/stat.h>

namespace stelor::selftest {

bool create_efficiency_file(EfficiencyFile& f, const char* directory, int year, int month, int day,
                            const char* date_dotted, core::MessageSink& sink) {
    char name[32];
    std::snprintf(name, sizeof name, "%04i%02i%02i.eff", year, month, day);
    const int n = std::snprintf(f.path, sizeof f.path, "%s%s", directory, name);
    char text[700];
    std::snprintf(text, sizeof text, "Creating self test efficiency file '%s' ... ", name);
    sink.message(text);
    struct stat st {};
    // An existing but empty file counts as new, so it still gets its header.
    const bool appending = stat(f.path, &st) == 0 && st.st_size > 0;
    // n is the full length the path needs, so a path cut to fit f.path is not opened.
    f.file = n > 0 && static_cast<std::size_t>(n) < sizeof f.path
                 ? std::fopen(f.path, appending ? "a" : "w")
                 : nullptr;
    if (f.file == nullptr) {
        std::snprintf(text, sizeof text,
                      "\nERROR: Could not open efficiency file '%s' for write!\n", f.path);
        sink.message(text);
        return false;
    }
    if (!appending) {
        std::fprintf(f.file, "Date: %s\n", date_dotted);
        std::fprintf(f.file, "Time  LM    LIM50 INJ REC  m<mag>:<injected>/<recovered> "
                             "v<deg/s>:<injected>/<recovered>\n");
        std::fflush(f.file);
    }
    sink.message("ok!\n");
    return true;
}

bool append_efficiency_line(EfficiencyFile& f, int hour, int minute, const char* label, float lm,
                            bool have_limit, float limit, const EfficiencyCounts& counts) {
    if (f.file == nullptr) return false;
    char line[1024];
    if (!format_efficiency_line(line, sizeof line, hour, minute, label, lm, have_limit, limit,
                                counts))
        return false;
    return std::fputs(line, f.file) >= 0 && std::fflush(f.file) == 0;
}

bool close_efficiency_file(EfficiencyFile& f) {
    if (f.file == nullptr) return true;
    // Must come before fclose, which ends the stream. The error flag is sticky, so a write that
    // failed earlier is still reported here.
    const bool ok = std::ferror(f.file) == 0;
    const bool closed = std::fclose(f.file) == 0;
    f.file = nullptr;
    return ok && closed;
}

} // namespace stelor::selftest
