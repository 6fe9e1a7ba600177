/*
 * Packs the night's flux files with a VMO file and sends the archive, using outside programs that
 * run beside the caller. start_flux_upload checks settings and programs and writes the VMO file;
 * only its success sets active. From then on flux_upload_minute starts an archive in even minutes
 * and an upload in odd ones. One child runs at a time: collect has to take in the last one's
 * status before the next is started. finish_flux_upload waits a limited time for a running child
 * at the end.
 */
#include "stelor/flux/flux_upload.h"

#include <dirent.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "common/core/message_report.h"
#include "common/platform/sleep.h"

namespace stelor::flux {

namespace {

// Limit and buffer size in one: 1048576 bytes.
constexpr std::size_t largest_zelvor_file = 1 << 20;

// The path of zelvor.vmo in the directory, whatever the case of its name ("zelvor.vmo" itself
// first, then the first name that differs only in case).
bool find_zelvor(const char* directory, char* path, std::size_t size) {
    // The directory is joined without a separator, so it must end in '/'.
    std::snprintf(path, size, "%szelvor.vmo", directory);
    if (access(path, R_OK) == 0) return true;
    DIR* dir = opendir(directory);
    if (dir == nullptr) return false;
    bool found = false;
    char best[256] = {};
    while (dirent* e = readdir(dir)) {
        // readdir gives no fixed order, so the smallest name by strcmp is taken to make the choice
        // repeatable.
        if (strcasecmp(e->d_name, "zelvor.vmo") == 0 &&
            (!found || std::strcmp(e->d_name, best) < 0)) {
            std::snprintf(best, sizeof best, "%s", e->d_name);
            found = true;
        }
    }
    closedir(dir);
    if (found) std::snprintf(path, size, "%s%s", directory, best);
    return found;
}

// Writes the text through a temporary file and a rename.
bool write_whole(const char* path, const char* text, std::size_t n) {
    char temporary[720];
    std::snprintf(temporary, sizeof temporary, "%s.tmp", path);
    std::FILE* f = std::fopen(temporary, "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(text, 1, n, f) == n;
    // fclose stands first so that the file is closed even after a short write; it also flushes, so
    // its own failure counts as a failed write.
    ok = std::fclose(f) == 0 && ok;
    // The target is replaced only by a complete file; otherwise an existing one stays as it was
    // and the temporary file is removed.
    if (!ok || std::rename(temporary, path) != 0) {
        std::remove(temporary);
        return false;
    }
    return true;
}

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// How a program ended, for the log.
void describe_status(int status, char* text, std::size_t size) {
    // -1 is the value spawn sets before a status is known; it must be tested before the wait
    // macros interpret it.
    if (status == -1) {
        std::snprintf(text, size, "status unknown");
    } else if (WIFEXITED(status)) {
        std::snprintf(text, size, "exit status %i", WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        std::snprintf(text, size, "ended by signal %i", WTERMSIG(status));
    } else {
        std::snprintf(text, size, "status %i", status);
    }
}

bool succeeded(int status) {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True while the last program started runs; once it has ended its status is kept in u.
bool child_runs(FluxUpload& u) {
    // Once the end has been seen the child is not asked for again, and the stored status stays
    // valid until collect uses it.
    if (u.child == 0 || u.child_ended) return false;
    u.child_ended = u.children.ended(u.child, &u.child_status);
    return !u.child_ended;
}

// Collects the last program started once it has ended and logs its failure. False while it
// runs.
bool collect(FluxUpload& u, const char* time_text, core::MessageSink& log) {
    if (u.child == 0) return true;
    if (child_runs(u)) return false;
    // Only an archive changes archive_ok; a failed upload is logged but does not make the archive
    // invalid.
    if (u.child_is_archive) u.archive_ok = succeeded(u.child_status);
    if (!succeeded(u.child_status)) {
        char how[48];
        describe_status(u.child_status, how, sizeof how);
        core::report(log, "%s WARNING: Flux %s started at %s failed (%s)!\n", time_text,
                     u.child_is_archive ? "archive" : "upload", u.child_started, how);
    }
    // Frees the slot: with child at 0, the next call returns true at once and the failure is
    // logged only once.
    u.child = 0;
    return true;
}

bool spawn(FluxUpload& u, ArgumentList& command, bool is_archive, const char* time_text,
           core::MessageSink& log) {
    pid_t pid = 0;
    // On failure the child fields keep their old values, so the slot stays free and the caller's
    // next step can try again.
    if (!u.children.spawn(command.argv(), &pid)) {
        core::report(log, "%s WARNING: Could not start '%s' (%s)!\n", time_text, command.word(0),
                     std::strerror(u.children.last_error()));
        return false;
    }
    u.child = pid;
    u.child_ended = false;
    u.child_status = -1;
    u.child_is_archive = is_archive;
    // The start time is copied because later messages about this child name it next to their own
    // time.
    std::snprintf(u.child_started, sizeof u.child_started, "%s", time_text);
    // Each started program may cause one skip warning of its own.
    u.skip_said = false;
    return true;
}

} // namespace

bool start_flux_upload(FluxUpload& u, const UploadStart& start, char* warning,
                       std::size_t warning_size, core::MessageSink& log) {
    // Cleared first, so each early return below leaves the upload switched off and the minute
    // steps idle.
    u.active = false;
    char path[700];
    std::FILE* f = nullptr;
    if (find_zelvor(start.working_directory, path, sizeof path)) f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::snprintf(warning, warning_size,
                      "WARNING: Can't open configuration file 'Zelvor.VMO'!");
        return false;
    }
    std::unique_ptr<char[]> text(new (std::nothrow) char[largest_zelvor_file]);
    std::size_t n = text ? std::fread(text.get(), 1, largest_zelvor_file, f) : 0;
    // Reading one byte further tells a file that just fits from a longer one: exactly 1048576
    // bytes pass, one more fails. A failed allocation also ends up here as not whole.
    const bool whole = text && std::fgetc(f) == EOF && !std::ferror(f);
    std::fclose(f);
    if (!whole) {
        std::snprintf(warning, warning_size,
                      "WARNING: Can't read configuration file 'Zelvor.VMO' (larger than 1 MB?)!");
        return false;
    }
    if (!parse_zelvor_settings(text.get(), n, start.camera, u.settings, warning, warning_size,
                               log)) {
        return false;
    }

    bool found = false;
    // A configured archiver is the only one tried; the list of usual names is used, in this order,
    // just when none is given.
    if (start.archiver != nullptr) {
        found = find_program(start.archiver, u.archiver, sizeof u.archiver);
    } else {
        for (const char* name : {"7z", "7zz", "7za"}) {
            if ((found = find_program(name, u.archiver, sizeof u.archiver))) break;
        }
    }
    if (!found) {
        std::snprintf(warning, warning_size,
                      "WARNING: No zip archiver (7z, 7zz or 7za) found for the flux upload!");
        return false;
    }
    char uploader[300];
    if (!find_program(start.uploader, uploader, sizeof uploader)) {
        std::snprintf(warning, warning_size,
                      "WARNING: Upload program '%s' not found for the flux upload!",
                      start.uploader);
        return false;
    }

    const core::CivilDate& d = start.night;
    std::snprintf(u.archive_path, sizeof u.archive_path, "%s%04i%02i%02i_%s.zip",
                  start.working_directory, d.year, d.month, d.day, u.settings.camera_name);
    std::snprintf(u.vmo_path, sizeof u.vmo_path, "%s%04i%02i%02i.VMO", start.base_directory, d.year,
                  d.month, d.day);
    std::snprintf(u.base_directory, sizeof u.base_directory, "%s", start.base_directory);
    // The command is built once here and used again for each upload, so the archive path has to
    // stay the same all night.
    if (!upload_command(uploader, u.archive_path, u.settings.flux_server, u.settings.flux_form,
                        u.settings.flux_options, start.upload_timeout_s, u.upload)) {
        std::snprintf(warning, warning_size,
                      "WARNING: Entry 'FluxOptions' in configuration file 'Zelvor.VMO' is too "
                      "long!");
        return false;
    }

    char vmo[4096];
    const std::size_t length = format_vmo_file(u.settings, start.field, vmo, sizeof vmo);
    // A length of 0 means that no text was made; nothing is written then.
    if (length == 0 || !write_whole(u.vmo_path, vmo, length)) {
        std::snprintf(warning, warning_size, "WARNING: Can't create VMO file '%s'!",
                      base_name(u.vmo_path));
        return false;
    }
    u.archived = false;
    u.archive_ok = false;
    u.child = 0;
    u.active = true;
    return true;
}

void finish_flux_upload(FluxUpload& u, const char* time_text, int longest_wait_s,
                        core::MessageSink& log) {
    if (!u.active) return;
    if (child_runs(u)) {
        core::report(log, "%s Waiting for the flux %s to end ... ", time_text,
                     u.child_is_archive ? "archive" : "upload");
        // Checks about every 50 ms: a limit of 10 s allows up to 200 sleeps, and a limit of 0 does
        // not wait. A child that outlasts the limit is left running.
        for (int waited_ms = 0; waited_ms < longest_wait_s * 1000 && child_runs(u);
             waited_ms += 50) {
            platform::sleep_ms(50);
        }
        log.message(child_runs(u) ? "it still runs!\n" : "ok!\n");
    }
    // Logs a failure of the child that has ended; one still running is left uncollected.
    collect(u, time_text, log);
}

bool flux_upload_busy(FluxUpload& u) {
    return child_runs(u);
}

void flux_upload_minute(FluxUpload& u, int minute, const char* time_text, core::MessageSink& log) {
    if (!u.active) return;
    // Must come before the minute is looked at, because it sets the archive_ok that the upload
    // below depends on. While a child runs the whole step is dropped, not made up later, and the
    // warning is given once.
    if (!collect(u, time_text, log)) {
        if (!u.skip_said) {
            core::report(log,
                         "%s WARNING: Flux upload step skipped: the %s started at %s still "
                         "runs!\n",
                         time_text, u.child_is_archive ? "archive" : "upload", u.child_started);
            u.skip_said = true;
        }
        return;
    }
    if (minute % 2 != 0) {
        // Sends only an archive that was made in this run and ended with exit status 0. Minute 14
        // packs, minute 15 sends, minute 16 packs again; if packing failed, minute 15 does
        // nothing.
        if (u.archived && u.archive_ok) spawn(u, u.upload, false, time_text, log);
        return;
    }
    // Removes the archive of the previous round before a new one is made. In the first round
    // archived is still false, so a file already at that path is left alone.
    if (u.archived) std::remove(u.archive_path);
    const char* files[max_flux_files];
    const int count = list_flux_files(u.base_directory, &u.flux_paths[0][0], sizeof u.flux_paths[0],
                                      max_flux_files);
    for (int i = 0; i < count; ++i) files[i] = u.flux_paths[i];
    // A negative count is passed on as 0, leaving the VMO path as the only input. The file
    // pointers lead into u.flux_paths, which outlives this call.
    if (!archive_command(u.archiver, u.archive_path, u.vmo_path, files, count < 0 ? 0 : count,
                         u.archive)) {
        core::report(log, "%s WARNING: Too many flux files for one archive!\n", time_text);
        return;
    }
    u.archived = true;
    // Stays false until collect sees the archiver succeed, so neither a failed start nor an
    // unfinished archive leads to an upload.
    u.archive_ok = false;
    spawn(u, u.archive, true, time_text, log);
}

} // namespace stelor::flux
