// The free space of the night's disk: which old nights' folders go to keep MinimumFreeDiskMB
// free, and whether images and clips are still saved. The decisions work on plain data; the
// file system is reached through DiskAccess (disk_access.h has the system's).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/message_sink.h"

namespace stelor::output {

// What the configuration asks of the disk (MinimumFreeDiskMB, DeleteOldNights).
struct DiskSpaceSettings {
    std::int64_t minimum_free_mb = 300;
    bool delete_old_nights = false;
};

// Minutes between two checks of the free space during the night.
inline constexpr int disk_check_interval_min = 5;

// The free space (MB) at which saving images starts again after it stopped below
// `minimum_free_mb`: a quarter above it, at least 10 MB above, so that a disk hovering at the
// limit does not switch saving on and off with every check.
std::int64_t resume_free_mb(std::int64_t minimum_free_mb);

// True for the name of a night's folder: eight digits yyyymmdd with a month 01..12 and a day
// 01..31.
bool is_night_folder_name(std::string_view name);

// The nights' folders that may be deleted, oldest first: of the folder names given, those named
// like a night's folder, without `current_night` (the running night's folder name).
std::vector<std::string> deletable_nights(const std::vector<std::string>& folder_names,
                                          std::string_view current_night);

// A change of the image saving found by one check.
enum class SavingChange { none, stopped, resumed };

// Whether images and clips are saved with `free_mb` free: saving stops below the minimum and
// resumes at resume_free_mb(). Updates `saving` and returns the change.
SavingChange update_saving(bool& saving, std::int64_t free_mb, std::int64_t minimum_free_mb);

// The file system as the disk check sees it.
class DiskAccess {
  public:
    virtual ~DiskAccess() = default;
    // The space (MB) free for this user on the file system of `directory`; false when unknown.
    virtual bool free_mb(const std::string& directory, std::int64_t& mb) = 0;
    // The names of the real folders (no symbolic links, no other files) directly in `directory`.
    virtual std::vector<std::string> folder_names(const std::string& directory) = 0;
    // Removes a folder with all it holds, never following a symbolic link; false on a failure
    // (its text in `error`).
    virtual bool remove_folder(const std::string& path, std::string& error) = 0;
};

// What the disk check keeps through the night.
struct DiskWatch {
    bool saving = true;         // meteor images, clips and background images are saved
    std::int64_t free_mb = -1;  // the last measured free space, -1 unknown
    int last_check_minute = -1; // minute of the day of the last check
};

// One check of the disk of `base_directory` (ending in '/'): logs the free space; below the
// minimum, with deletion on, deletes the oldest nights' folders but `current_night` one by one,
// logging each, until the minimum is free again; then decides the image saving and logs a
// change of it. `time_text` starts each line ("hh:mm:ss", or "" before the night).
void check_disk(DiskAccess& disk, const DiskSpaceSettings& settings,
                const std::string& base_directory, std::string_view current_night,
                const char* time_text, DiskWatch& watch, core::MessageSink& sink);

} // namespace stelor::output
