/*
 * Saves the background as a BMP named by hour and minute, with an optional time stamp, and reports
 * the outcome. The stamp is burnt into a copy in the work image, so the background keeps its
 * pixels. The log line opened at the start is completed by "ok!" or broken by a warning.
 */
#include "common/image/background_image.h"

#include "common/image/grey_bmp_writer.h"
#include "common/image/image_file_names.h"
#include "common/image/time_stamp.h"
#include "common/platform/image_buffer.h"
#include "common/platform/message_report.h"

namespace image {

bool save_background_image(const ImageOutputSettings& settings, const CurrentTime& now,
                           const platform::GreyView& background, const platform::GreyView& work,
                           platform::MessageSink& log, platform::MessageSink* status) {
    platform::report(log, "%s Save background image ... ", now.time_text);
    char name[image_name_size];
    char path[image_path_size];
    background_image_name(name, sizeof name, now.hour, now.minute);
    // Stands when join_path fails, so that case is reported as a file that could not be opened.
    WriteStatus written = WriteStatus::open_failed;
    if (join_path(path, sizeof path, settings.directory, name)) {
        bool room = work.pixels != nullptr && work.width >= background.width &&
                    work.height >= background.height && work.stride >= background.width;
        // Without a stamp the work image is not needed and may be empty or too small.
        if (settings.time_stamp == 0) {
            written = write_grey_bmp(path, background, settings.video);
        } else if (room) {
            // Has the background's size but the work image's stride, so rows land correctly in a
            // wider buffer.
            platform::GreyView copy{work.pixels, background.width, background.height, work.stride};
            platform::copy_view(background, copy, 0, 0);
            burn_time_stamp(copy, settings, 1, now, now.seconds, stamp_line_height);
            written = write_grey_bmp(path, copy, settings.video);
        } else {
            written = WriteStatus::write_failed;
        }
    }
    if (written == WriteStatus::ok) {
        if (status != nullptr)
            platform::report(*status, "%s Save background image ... ok!", now.time_text);
        log.message("ok!\n");
        return true;
    }
    if (status != nullptr) {
        platform::report(*status, "%s Save background image ...", now.time_text);
        platform::report(*status, "%s WARNING: Could not save image!", now.time_text);
    }
    // Both warnings begin with a line feed because the opening log text has none.
    if (written == WriteStatus::open_failed)
        platform::report(log, "\nWARNING: Could not open file '%s' for write!\n", path);
    else
        log.message("\nWARNING: Could not write image data!\n");
    log.message("         Background image discarted.\n");
    return false;
}

} // namespace image
