/*
 * Saves one background picture as a grey BMP and reports the outcome to the log and, if present,
 * the status sink. A progress line is logged first and left open, so each outcome completes it.
 * The picture is written straight from the background when time stamps are off; otherwise it is
 * copied into the caller's work buffer and stamped there, which leaves the background itself
 * unmarked.
 */
#include "stelor/output/background_image.h"

#include "common/core/message_report.h"
#include "common/image/grey_bmp_writer.h"
#include "common/image/image_file_names.h"
#include "common/image/time_stamp.h"
#include "common/platform/image_buffer.h"

namespace stelor::output {

bool save_background_image(const image::ImageOutputSettings& settings,
                           const image::CurrentTime& now, const core::GreyView& background,
                           const core::GreyView& work, core::MessageSink& log,
                           core::MessageSink* status) {
    core::report(log, "%s Save background image ... ", now.time_text);
    char name[image::image_name_size];
    char path[image::image_path_size];
    // The name holds just hour and minute, so 18:05 gives 1805back.bmp, and a save at the same
    // time on another day gets the same name.
    image::background_image_name(name, sizeof name, now.hour, now.minute);
    // Starts as open_failed so that a path that does not fit its buffer is reported like a file
    // that cannot be opened.
    image::WriteStatus written = image::WriteStatus::open_failed;
    if (image::join_path(path, sizeof path, settings.directory, name)) {
        bool room = work.pixels != nullptr && work.width >= background.width &&
                    work.height >= background.height && work.stride >= background.width;
        if (settings.time_stamp == 0) {
            written = image::write_grey_bmp(path, background, settings.video);
        } else if (room) {
            // The view takes the background's size but keeps the work buffer's stride, since that
            // buffer may be larger than the picture.
            core::GreyView copy{work.pixels, background.width, background.height, work.stride};
            platform::copy_view(background, copy, 0, 0);
            image::burn_time_stamp(copy, settings, 1, now, now.seconds, image::stamp_line_height);
            written = image::write_grey_bmp(path, copy, settings.video);
        } else {
            written = image::WriteStatus::write_failed;
        }
    }
    if (written == image::WriteStatus::ok) {
        if (status != nullptr)
            core::report(*status, "%s Save background image ... ok!", now.time_text);
        log.message("ok!\n");
        return true;
    }
    if (status != nullptr) {
        core::report(*status, "%s Save background image ...", now.time_text);
        core::report(*status, "%s WARNING: Could not save image!", now.time_text);
    }
    if (written == image::WriteStatus::open_failed)
        core::report(log, "\nWARNING: Could not open file '%s' for write!\n", path);
    else
        log.message("\nWARNING: Could not write image data!\n");
    log.message("         Background image discarted.\n");
    return false;
}

} // namespace stelor::output
