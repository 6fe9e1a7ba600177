// The real-time flux upload: at start-up the settings of the camera from `zelvor.vmo` (found in
// the working directory whatever the case of its name) and the night's VMO file; then, once per
// minute, on even minutes the archive of the VMO file and the night's flux files is made anew,
// on odd minutes it is uploaded. Both programs run beside the night: a step starts only when the
// previous program has ended (a step whose predecessor still runs is skipped and said once), and
// every program is collected and its failure logged.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "common/core/civil_time.h"
#include "common/core/message_sink.h"
#include "common/platform/process_spawn.h"
#include "stelor/flux/upload_commands.h"
#include "stelor/flux/vmo_file.h"
#include "stelor/flux/zelvor_settings.h"

namespace stelor::flux {

// What the start of the upload needs.
struct UploadStart {
    const char* working_directory = ""; // ends in '/': zelvor.vmo and the archive
    const char* base_directory = "";    // ends in '/': the VMO file and the flux files
    const char* camera = "";            // CameraName of the configuration
    core::CivilDate night;              // the night's date
    VmoFieldOfView field;
    const char* archiver = nullptr; // program name or path; null: 7z, 7zz or 7za on PATH
    const char* uploader = "curl";
    int upload_timeout_s = 50; // an upload ends before the next archive is due
};

// The longest wait for the upload at the end of the night, seconds.
inline constexpr int upload_end_wait_s = 60;

inline constexpr int max_flux_files = 64;

struct FluxUpload {
    bool active = false;
    ZelvorSettings settings;
    char archiver[300] = {};
    char archive_path[700] = {}; // "%04i%02i%02i_%s.zip" in the working directory
    char vmo_path[700] = {};     // "%04i%02i%02i.VMO" in the base directory
    char base_directory[600] = {};
    ArgumentList upload;      // prepared at the start
    ArgumentList archive;     // made anew at every even minute with the flux files found then
    bool archived = false;    // an archive command has been started
    bool archive_ok = false;  // the last archive was completed
    pid_t child = 0;          // the last program started, 0 none
    bool child_ended = false; // it has ended with child_status (waitpid's)
    int child_status = -1;
    bool child_is_archive = false;
    char child_started[16] = {}; // time text of its start
    bool skip_said = false;      // the skip for this child has been logged
    char flux_paths[max_flux_files][700] = {};
    platform::ChildProcesses children;
};

// Reads zelvor.vmo, writes the VMO file and prepares the commands. Returns false with the
// warning in `warning` (the upload then stays off): "WARNING: Can't open configuration file
// 'Zelvor.VMO'!", the settings' warnings, "WARNING: Can't create VMO file '%s'!", or a missing
// program. Warnings about lines of the file go to `log`.
bool start_flux_upload(FluxUpload& u, const UploadStart& start, char* warning,
                       std::size_t warning_size, core::MessageSink& log);

// The minute step with the minute of the current time (the parity is the current minute's) and
// its time text: first the previous program's end is checked (not waiting for it); then on an
// even minute the previous archive is removed and a new one started, on an odd minute the last
// completed archive is uploaded (nothing before the first archive).
void flux_upload_minute(FluxUpload& u, int minute, const char* time_text, core::MessageSink& log);

// The end of the night: waits up to longest_wait_s for a program that still runs ("%s Waiting for
// the flux upload to end ... "), then collects it and logs its failure. A program that still runs
// after that is left to end on its own.
void finish_flux_upload(FluxUpload& u, const char* time_text, int longest_wait_s,
                        core::MessageSink& log);

// True while the archiver or the upload program runs.
bool flux_upload_busy(FluxUpload& u);

} // namespace stelor::flux
