/*
 * Keeps one text file per night and adds a line to it for each minute handed in. create_lm_history
 * comes first: it stores the path and sets the appending flag, by which write_lm_header decides
 * whether a header is due. A null file pointer marks the closed state, which the other functions
 * test before they use the file. reopen_lm_history depends on the stored path.
 */
#include "stelor/detect/lm_history.h"

#include <sys/stat.h>

#include "common/core/message_report.h"

namespace stelor::detect {

bool create_lm_history(LmHistoryFile& history, const char* directory, int year, int month, int day,
                       core::MessageSink& sink) {
    // Year 2024, month 3, day 7 gives "20240307.mag", so the names sort by date.
    char name[32];
    std::snprintf(name, sizeof name, "%04i%02i%02i.mag", year, month, day);
    core::report(sink, "Creating limiting magnitude history file '%s' ... ", name);
    std::snprintf(history.path, sizeof history.path, "%s%s", directory, name);
    struct stat info;
    // The size has to be read before fopen, since mode "w" creates or empties the file. An empty
    // file left behind counts as new and so still gets its header.
    history.appending = stat(history.path, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
    history.file = std::fopen(history.path, history.appending ? "a" : "w");
    if (history.file == nullptr) {
        core::report(sink, "\nERROR: Could not open lm history file '%s' for write!\n", name);
        return false;
    }
    sink.message("ok!\n");
    return true;
}

bool write_lm_header(LmHistoryFile& history, const char* date_dotted) {
    if (history.file == nullptr || history.appending) return false;
    return std::fprintf(history.file, "Date: %s\nTime  Teff  NL #DS RLM #RS #IS LM     ECA\n",
                        date_dotted) > 0;
}

bool format_lm_line(const LmMinuteLine& line, char* text, std::size_t size) {
    const int n =
        std::snprintf(text, size, "%02i:%02i %5.3f %2i %3i %.1f %3i %3i %4.2f %5.1f\n", line.hour,
                      line.minute, static_cast<double>(line.teff_min), line.noise_level,
                      line.detected, static_cast<double>(line.faintest), line.listed, line.matched,
                      static_cast<double>(line.lm_rounded), line.eca_km2h);
    // snprintf returns the length the whole text needs without its final zero, so n equal to size
    // already means a cut line: 159 characters fit a buffer of 160, 160 do not.
    return n > 0 && static_cast<std::size_t>(n) < size;
}

bool append_lm_line(LmHistoryFile& history, const LmMinuteLine& line) {
    if (history.file == nullptr) return false;
    char text[160];
    if (!format_lm_line(line, text, sizeof text)) return false;
    // Each minute reaches the disk at once, as the other history files do: a kill or a power
    // cut keeps every minute written so far.
    return std::fputs(text, history.file) >= 0 && std::fflush(history.file) == 0;
}

bool reopen_lm_history(LmHistoryFile& history) {
    if (history.file != nullptr) {
        std::fflush(history.file);
        std::fclose(history.file);
    }
    // Mode "a" whatever the first mode was: "w" would empty the file and lose the minutes already
    // written.
    history.file = std::fopen(history.path, "a");
    return history.file != nullptr;
}

void close_lm_history(LmHistoryFile& history) {
    if (history.file != nullptr) std::fclose(history.file);
    history.file = nullptr;
}

} // namespace stelor::detect
