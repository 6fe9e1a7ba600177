// The free space decisions and the disk check.

#include "stelor/output/disk_space.h"

#include <algorithm>
#include <cstdio>

namespace stelor::output {

// For a minimum of 300 the quarter is 75, giving 375; for 20 the quarter is only 5, so the 10
// applies and gives 30.
std::int64_t resume_free_mb(std::int64_t minimum_free_mb) {
    return minimum_free_mb + std::max<std::int64_t>(minimum_free_mb / 4, 10);
}

// The day is not checked against the month's length: "20240231" passes, "20241301" does not.
bool is_night_folder_name(std::string_view name) {
    if (name.size() != 8) return false;
    for (char c : name) {
        if (c < '0' || c > '9') return false;
    }
    const int month = (name[4] - '0') * 10 + (name[5] - '0');
    const int day = (name[6] - '0') * 10 + (name[7] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::vector<std::string> deletable_nights(const std::vector<std::string>& folder_names,
                                          std::string_view current_night) {
    std::vector<std::string> nights;
    for (const std::string& name : folder_names) {
        if (is_night_folder_name(name) && name != current_night) nights.push_back(name);
    }
    std::sort(nights.begin(), nights.end()); // yyyymmdd: by name is by date
    return nights;
}

// Between the two limits the state stays as it was. With a minimum of 300, saving stops at 299,
// stays off at 374 and resumes at 375. Since `saving` is updated here, a change is returned once
// and not again by the next check.
SavingChange update_saving(bool& saving, std::int64_t free_mb, std::int64_t minimum_free_mb) {
    if (saving && free_mb < minimum_free_mb) {
        saving = false;
        return SavingChange::stopped;
    }
    if (!saving && free_mb >= resume_free_mb(minimum_free_mb)) {
        saving = true;
        return SavingChange::resumed;
    }
    return SavingChange::none;
}

namespace {

// The space is put in only after a time text, so a line without one does not start with a blank.
// The 300 bytes hold the at most 259 characters of check_disk's text with the time, the space and
// the line feed.
void say(core::MessageSink& sink, const char* time_text, const char* text) {
    char line[300];
    std::snprintf(line, sizeof line, "%s%s%s\n", time_text, time_text[0] != '\0' ? " " : "", text);
    sink.message(line);
}

} // namespace

void check_disk(DiskAccess& disk, const DiskSpaceSettings& settings,
                const std::string& base_directory, std::string_view current_night,
                const char* time_text, DiskWatch& watch, core::MessageSink& sink) {
    char text[260];
    std::int64_t free_mb = 0;
    // An unknown figure ends the check before anything is deleted or decided; `watch` keeps its
    // saving state and its last figure.
    if (!disk.free_mb(base_directory, free_mb)) {
        std::snprintf(text, sizeof text, "WARNING: Free disk space of '%s' unknown!",
                      base_directory.c_str());
        say(sink, time_text, text);
        return;
    }
    std::snprintf(text, sizeof text, "Free disk space: %lld MB", static_cast<long long>(free_mb));
    say(sink, time_text, text);
    if (free_mb < settings.minimum_free_mb && settings.delete_old_nights) {
        for (const std::string& night :
             deletable_nights(disk.folder_names(base_directory), current_night)) {
            std::string error;
            // The path is joined without a separator, hence the '/' that `base_directory` must end
            // in. A night that cannot be removed is passed over and the next older one is tried,
            // without a new measurement.
            if (!disk.remove_folder(base_directory + night, error)) {
                std::snprintf(text, sizeof text, "WARNING: Could not delete old night '%s': %s!",
                              night.c_str(), error.c_str());
                say(sink, time_text, text);
                continue;
            }
            // Measuring after each removal spares the newer nights: with 250 MB free, a minimum of
            // 300 and 30 MB in each night, the figure goes to 280, then 310, and the loop ends
            // after two.
            const bool measured = disk.free_mb(base_directory, free_mb);
            // The shorter format leaves the last argument unused, which printf permits.
            std::snprintf(text, sizeof text,
                          measured ? "Deleting old night '%s' for disk space ... ok! (%lld MB free)"
                                   : "Deleting old night '%s' for disk space ... ok!",
                          night.c_str(), static_cast<long long>(free_mb));
            say(sink, time_text, text);
            if (!measured) break; // the saving decision keeps the last figure
            if (free_mb >= settings.minimum_free_mb) break;
        }
    }
    watch.free_mb = free_mb;
    // The decision comes after the deletions, so space won back by them can keep saving from
    // stopping at all.
    switch (update_saving(watch.saving, free_mb, settings.minimum_free_mb)) {
    case SavingChange::stopped:
        std::snprintf(text, sizeof text,
                      "WARNING: Less than %lld MB free disk space: no more images and clips "
                      "are saved; detection goes on!",
                      static_cast<long long>(settings.minimum_free_mb));
        say(sink, time_text, text);
        break;
    case SavingChange::resumed:
        std::snprintf(text, sizeof text,
                      "Free disk space back (%lld MB): images and clips are "
                      "saved again",
                      static_cast<long long>(free_mb));
        say(sink, time_text, text);
        break;
    case SavingChange::none:
        break;
    }
}

} // namespace stelor::output
