/*
 * Saves the images of a finished meteor as the settings ask: single frames, an image band and a
 * sum image, in this order and independently of each other. Each step opens a log line, builds its
 * file name and path, writes the file and ends the line with "ok!" or with warnings. Stamps are
 * burnt into separate buffers, never into the recorded frames. The result counts failed steps, but
 * a failed band is only logged.
 */
#include "common/image/meteor_images.h"

#include <cstdio>
#include <cstring>

#include "common/image/band_file.h"
#include "common/image/grey_bmp_writer.h"
#include "common/image/image_file_names.h"
#include "common/image/meteor_band.h"
#include "common/image/sum_image.h"
#include "common/image/time_stamp.h"
#include "common/platform/message_report.h"

namespace image {

namespace {

constexpr std::size_t path_size = image_path_size;

// Reports a failed file: the open or write warning, then the discard line.
void report_failure(platform::MessageSink& log, WriteStatus status, const char* path,
                    const char* write_warning, const char* discarded) {
    // The path is named only when opening failed; for other failures the caller supplies the text.
    // The warnings begin with a line feed because the "Saving" line is still open at that point.
    if (status == WriteStatus::open_failed)
        platform::report(log, "\nWARNING: Could not open file '%s' for write!\n", path);
    else
        log.message(write_warning);
    log.message(discarded);
}

// True when `view` has room for width x height pixels.
bool holds(const platform::GreyView& view, int width, int height) {
    // The stride is tested as well, since rows closer together than width would overwrite each
    // other.
    return view.pixels != nullptr && view.width >= width && view.height >= height &&
           view.stride >= width;
}

platform::GreyView frame_view(const std::uint8_t* pixels, int width, int height) {
    // The view type needs a writable pointer, but the frame is only read through it.
    return platform::GreyView{const_cast<std::uint8_t*>(pixels), width, height, width};
}

// Writes one full-size frame, time-stamped in a copy when stamps are on.
WriteStatus write_frame(const ImageOutputSettings& settings, const CurrentTime& now,
                        const std::uint8_t* frame, float seconds, const platform::GreyView& copy,
                        const char* path) {
    // Recorded frames have the full grab size: a working size of 384 x 288 with scale 2 gives 768
    // x 576.
    const int sw = settings.scale * settings.width;
    const int sh = settings.scale * settings.height;
    platform::GreyView image = frame_view(frame, sw, sh);
    if (settings.time_stamp != 0) {
        // Without room for the copy the frame is not written at all, neither stamped nor
        // unstamped.
        if (!holds(copy, sw, sh)) return WriteStatus::write_failed;
        for (int y = 0; y < sh; ++y)
            std::memcpy(copy.row(y), frame + static_cast<long>(y) * sw,
                        static_cast<std::size_t>(sw));
        // The view is cut to the frame's size while keeping the buffer's stride, so a larger copy
        // buffer does not enlarge the saved image.
        platform::GreyView stamped{copy.pixels, sw, sh, copy.stride};
        burn_time_stamp(stamped, settings, settings.scale, now, seconds, stamp_line_height);
        image = stamped;
    }
    return write_grey_bmp(path, image, settings.video);
}

int save_single_frames(const ImageOutputSettings& settings, const CurrentTime& now,
                       const MeteorImageInput& meteor, const MeteorImageBuffers& buffers,
                       platform::MessageSink& log) {
    // Only the first frame is saved in that mode, whatever the length of the meteor.
    int count = settings.single_frames == single_frames_first ? 1 : meteor.frame_count;
    platform::report(log, "%s Saving %i single frames of meteor #%i ... ", now.time_text, count,
                     meteor.number);
    for (int t = 1; t <= count; ++t) {
        char name[image_name_size] = "";
        char path[path_size] = "";
        WriteStatus status = WriteStatus::open_failed;
        bool named = single_frame_name(name, sizeof name, settings.file_name_rule, meteor.number,
                                       meteor.time_text, t);
        // The path is joined even when the name was refused, so a warning can still show the
        // directory. Frame numbers above 359 have no name: a meteor of 400 frames fails at frame
        // 360.
        if (join_path(path, sizeof path, settings.directory, name) && named) {
            // Frame numbers in file names start at 1, the arrays at 0.
            status = write_frame(settings, now, meteor.frames[t - 1], meteor.frame_seconds[t - 1],
                                 buffers.frame_copy, path);
        }
        if (status != WriteStatus::ok) {
            report_failure(log, status, path, "\nWARNING: Could not write image data!\n",
                           "         Single frames discarted.\n");
            // The first failure ends the series and counts once. Files of earlier frames stay on
            // disk.
            return 1;
        }
    }
    log.message("ok!\n");
    return 0;
}

void save_band(const ImageOutputSettings& settings, const CurrentTime& now,
               const MeteorImageInput& meteor, platform::MessageSink& log) {
    platform::report(log, "%s Saving image band of %i frames of meteor #%i ... ", now.time_text,
                     meteor.frame_count, meteor.number);
    char name[image_name_size] = "";
    char path[path_size] = "";
    // Stays in place when the name is refused or the path is too long, so both are reported as a
    // failed open.
    WriteStatus status = WriteStatus::open_failed;
    BandGeometry band;
    bool named =
        band_file_name(name, sizeof name, settings.file_name_rule, meteor.number, meteor.time_text);
    if (join_path(path, sizeof path, settings.directory, name) && named) {
        // The geometry is built from the track's end points before any file is opened; if that
        // fails, it is reported as a write failure.
        if (build_band(meteor.x1, meteor.y1, meteor.x2, meteor.y2, settings.width, settings.height,
                       settings.scale, band))
            status = write_band_file(path, band, meteor.frames, meteor.frame_count,
                                     settings.scale * settings.width, settings.scale);
        else
            status = WriteStatus::write_failed;
    }
    if (status != WriteStatus::ok) {
        report_failure(log, status, path, "\nWARNING: Could not write image band data!\n",
                       "         Meteor bands discarted.\n");
        return;
    }
    log.message("ok!\n");
}

int save_sum(const ImageOutputSettings& settings, const CurrentTime& now,
             const MeteorImageInput& meteor, const MeteorImageBuffers& buffers,
             platform::MessageSink& log) {
    platform::report(log, "%s Saving sum image of meteor #%i made of %i frames ... ", now.time_text,
                     meteor.number, meteor.frame_count);
    // The view takes the full grab size from the settings, not the buffer's own size, so the saved
    // image has the right dimensions even in a larger buffer.
    const platform::GreyView sum{buffers.sum.pixels, settings.scale * settings.width,
                                 settings.scale * settings.height, buffers.sum.stride};
    // Both buffers are checked before any drawing, since the steps below write into them.
    if (!holds(buffers.sum, sum.width, sum.height) ||
        !holds(buffers.display, settings.width, settings.height)) {
        log.message("\nWARNING: Could not write image data!\n");
        log.message("         Sum image discarted.\n");
        return 1;
    }
    max_of_frames(sum, meteor.frames, meteor.frame_count);
    // The order matters: the display copy is made before the stamps are burnt in, so it stays free
    // of them, and the track marks go only into that copy and not into the saved image.
    reduce_to_working_size(sum, settings.scale, buffers.display);
    if (settings.meteor_image_flag)
        draw_track_marks(buffers.display, meteor.x1, meteor.y1, meteor.x2, meteor.y2);
    if (settings.time_stamp != 0) {
        // The sum covers the whole meteor, so it carries the times of the first and the last
        // frame. The different heights keep the two texts apart.
        burn_time_stamp(sum, settings, settings.scale, now, meteor.frame_seconds[0],
                        2 * stamp_line_height);
        burn_time_stamp(sum, settings, settings.scale, now,
                        meteor.frame_seconds[meteor.frame_count - 1], stamp_line_height);
    }
    char name[image_name_size] = "";
    char path[path_size] = "";
    WriteStatus status = WriteStatus::open_failed;
    bool named =
        sum_image_name(name, sizeof name, settings.file_name_rule, meteor.number, meteor.time_text);
    if (join_path(path, sizeof path, settings.directory, name) && named) {
        // The display copy is already complete here, so a failed write does not take it away.
        status = write_grey_bmp(path, sum, settings.video);
    }
    if (status != WriteStatus::ok) {
        report_failure(log, status, path, "\nWARNING: Could not write image data!\n",
                       "         Sum image discarted.\n");
        return 1;
    }
    log.message("ok!\n");
    return 0;
}

} // namespace

int save_meteor_images(const ImageOutputSettings& settings, const CurrentTime& now,
                       const MeteorImageInput& meteor, const MeteorImageBuffers& buffers,
                       platform::MessageSink& log) {
    // A meteor without frames is not an error and saves nothing. The check also protects save_sum,
    // which reads the times of the first and the last frame.
    if (meteor.frame_count < 1 || meteor.frames == nullptr || meteor.frame_seconds == nullptr)
        return 0;
    int failures = 0;
    // Any other value of the setting saves no single frames.
    if (settings.single_frames == single_frames_all ||
        settings.single_frames == single_frames_first)
        failures += save_single_frames(settings, now, meteor, buffers, log);
    if (settings.meteor_band) save_band(settings, now, meteor, log);
    // Runs even after earlier failures, so the result can be 0, 1 or 2.
    if (settings.sum_image) failures += save_sum(settings, now, meteor, buffers, log);
    return failures;
}

} // namespace image
