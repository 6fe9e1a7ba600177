/*
 * Numbers each detected flash, reports it to the log and optionally to a status output, and then
 * saves its frame as a BMP file if that is switched on. A time stamp is burnt into a copy in the
 * caller's work buffer, so the frame itself stays unchanged. The return value concerns only the
 * image: it is false when a wanted image could not be saved.
 */
#include "common/image/flash_image.h"

#include <cstdio>
#include <cstring>

#include "common/image/grey_bmp_writer.h"
#include "common/image/image_file_names.h"
#include "common/image/time_stamp.h"
#include "common/platform/message_report.h"

namespace image {

namespace {

// Copies a working-size frame into `work` and burns the time into it.
platform::GreyView stamped_copy(const ImageOutputSettings& settings, const CurrentTime& now,
                                const std::uint8_t* frame, float seconds,
                                const platform::GreyView& work) {
    // The view takes the frame's size but the work buffer's stride, so a larger work buffer can be
    // used; the caller has to check the room first.
    platform::GreyView copy{work.pixels, settings.width, settings.height, work.stride};
    for (int y = 0; y < settings.height; ++y)
        std::memcpy(copy.row(y), frame + static_cast<long>(y) * settings.width,
                    static_cast<std::size_t>(settings.width));
    burn_time_stamp(copy, settings, 1, now, seconds, stamp_line_height);
    return copy;
}

} // namespace

void format_status_position(char* text, double value) {
    std::snprintf(text, 16, "%4.2f", value);
    // The comparison is made on the rounded text, so 0.998 is caught as well as 1.0. The
    // replacement keeps the width of four characters.
    if (std::strcmp(text, "1.00") == 0) std::snprintf(text, 16, " 1.0");
}

bool report_flash(const ImageOutputSettings& settings, const CurrentTime& now,
                  FlashCounter& counter, const FlashReport& flash, const platform::GreyView& work,
                  platform::MessageSink& log, platform::MessageSink* status) {
    // The counter advances even when no image is saved, so the number in the log always matches
    // the one in the file name.
    int number = ++counter.count;
    double nx = flash.x / (settings.width - 1);
    // Image rows count downwards but the reported position counts upwards: row 0 gives 1.0 and the
    // last row gives 0.0.
    double ny = 1.0 - flash.y / (settings.height - 1);
    platform::report(log, "%s Flash #%i at (%4.2f,%4.2f) pixel=%i snr=%3.1f\n", now.time_text,
                     number, nx, ny, flash.pixel_count, static_cast<double>(flash.snr));
    if (status != nullptr) {
        char sx[16], sy[16];
        format_status_position(sx, nx);
        format_status_position(sy, ny);
        platform::report(*status, "%s Flash #%i (%s,%s) pix=%i s=%3.1f", now.time_text, number, sx,
                         sy, flash.pixel_count, static_cast<double>(flash.snr));
    }
    if (!settings.flash_image || flash.frame == nullptr) return true;

    char name[image_name_size];
    char path[image_path_size];
    flash_image_name(name, sizeof name, number);
    // This value stays in place when the path does not fit, so an overlong path is reported as a
    // file that could not be opened.
    WriteStatus written = WriteStatus::open_failed;
    if (join_path(path, sizeof path, settings.directory, name)) {
        platform::GreyView image{const_cast<std::uint8_t*>(flash.frame), settings.width,
                                 settings.height, settings.width};
        bool room = work.pixels != nullptr && work.width >= settings.width &&
                    work.height >= settings.height && work.stride >= settings.width;
        if (settings.time_stamp != 0 && room)
            image = stamped_copy(settings, now, flash.frame, flash.frame_seconds, work);
        // A stamp that is wanted but has no room in work counts as a write failure; the frame is
        // not saved without its stamp.
        written = settings.time_stamp != 0 && !room ? WriteStatus::write_failed
                                                    : write_grey_bmp(path, image, settings.video);
    }
    if (written == WriteStatus::ok) return true;
    if (written == WriteStatus::open_failed)
        platform::report(log, "WARNING: Could not open file '%s' for write!\n", path);
    else
        log.message("WARNING: Could not write image data!\n");
    log.message("         Flash image discarted.\n");
    return false;
}

} // namespace image
