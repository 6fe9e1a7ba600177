/*
 * Numbers a detected flash, reports its position and strength to the log and the optional status
 * line, and saves the frame as a BMP when the settings ask for it. The counter is shared with the
 * caller and rises before anything can fail, so a number is used up even if its image is lost.
 * When stamps are on, the picture is drawn in the caller's work buffer and the frame itself stays
 * unchanged.
 */
#include "stelor/output/flash_image.h"

#include <cstdio>
#include <cstring>

#include "common/core/message_report.h"
#include "common/image/grey_bmp_writer.h"
#include "common/image/image_file_names.h"
#include "common/image/time_stamp.h"

namespace stelor::output {

namespace {

// Copies a working-size frame into `work` and burns the time into it.
core::GreyView stamped_copy(const image::ImageOutputSettings& settings,
                            const image::CurrentTime& now, const std::uint8_t* frame, float seconds,
                            const core::GreyView& work) {
    core::GreyView copy{work.pixels, settings.width, settings.height, work.stride};
    // Copied row by row because the frame's rows lie width bytes apart while the work buffer may
    // have a longer stride.
    for (int y = 0; y < settings.height; ++y)
        std::memcpy(copy.row(y), frame + static_cast<long>(y) * settings.width,
                    static_cast<std::size_t>(settings.width));
    image::burn_time_stamp(copy, settings, 1, now, seconds, image::stamp_line_height);
    return copy;
}

} // namespace

void format_status_position(char* text, double value) {
    // The limit of 16 is fixed here, so text must have room for at least 16 bytes.
    std::snprintf(text, 16, "%4.2f", value);
    // Comparing the text rather than the value also catches what rounds up: 0.996 prints as "1.00"
    // and becomes " 1.0", which keeps the width at four characters.
    if (std::strcmp(text, "1.00") == 0) std::snprintf(text, 16, " 1.0");
}

bool report_flash(const image::ImageOutputSettings& settings, const image::CurrentTime& now,
                  FlashCounter& counter, const FlashReport& flash, const core::GreyView& work,
                  core::MessageSink& log, core::MessageSink* status) {
    int number = ++counter.count;
    // Positions are scaled to 0..1 by the last pixel index: x = 0 gives 0 and x = width - 1 gives
    // 1. The y axis is turned round, so the top row gives 1 and the bottom row 0.
    double nx = flash.x / (settings.width - 1);
    double ny = 1.0 - flash.y / (settings.height - 1);
    core::report(log, "%s Flash #%i at (%4.2f,%4.2f) pixel=%i snr=%3.1f\n", now.time_text, number,
                 nx, ny, flash.pixel_count, static_cast<double>(flash.snr));
    if (status != nullptr) {
        char sx[16], sy[16];
        format_status_position(sx, nx);
        format_status_position(sy, ny);
        core::report(*status, "%s Flash #%i (%s,%s) pix=%i s=%3.1f", now.time_text, number, sx, sy,
                     flash.pixel_count, static_cast<double>(flash.snr));
    }
    // Having no image to save counts as success; false is returned only when a wanted image was
    // not written.
    if (!settings.flash_image || flash.frame == nullptr) return true;

    char name[image::image_name_size];
    char path[image::image_path_size];
    image::flash_image_name(name, sizeof name, number);
    image::WriteStatus written = image::WriteStatus::open_failed;
    if (image::join_path(path, sizeof path, settings.directory, name)) {
        // The cast is needed because the view holds a writable pointer; through this view the
        // frame is only handed to the BMP writer.
        core::GreyView image{const_cast<std::uint8_t*>(flash.frame), settings.width,
                             settings.height, settings.width};
        bool room = work.pixels != nullptr && work.width >= settings.width &&
                    work.height >= settings.height && work.stride >= settings.width;
        // The stamp takes the frame's own seconds, not those of the current time, so it shows when
        // the frame was taken.
        if (settings.time_stamp != 0 && room)
            image = stamped_copy(settings, now, flash.frame, flash.frame_seconds, work);
        // Without room for the stamped copy no file is written, rather than one that lacks its
        // stamp.
        written = settings.time_stamp != 0 && !room
                      ? image::WriteStatus::write_failed
                      : image::write_grey_bmp(path, image, settings.video);
    }
    if (written == image::WriteStatus::ok) return true;
    if (written == image::WriteStatus::open_failed)
        core::report(log, "WARNING: Could not open file '%s' for write!\n", path);
    else
        log.message("WARNING: Could not write image data!\n");
    log.message("         Flash image discarted.\n");
    return false;
}

} // namespace stelor::output
