/*
 * Writes a meteor's pictures from frames the caller keeps in memory: single frames, a band file
 * and a maximum image, as the settings ask. `save_meteor_images` checks the input and runs the
 * three savers in that order; a failure in one does not keep the next from running. The source
 * frames are only read: stamps go into the caller's work buffers. Each saver begins with a failed
 * status that turns to ok only after a successful write, so a name or path that cannot be built
 * ends in the same warning as a failed file.
 */
#include "stelor/output/meteor_images.h"

#include <cstdio>
#include <cstring>

#include "common/core/message_report.h"
#include "common/image/grey_bmp_writer.h"
#include "common/image/image_file_names.h"
#include "common/image/time_stamp.h"
#include "stelor/output/band_file.h"
#include "stelor/output/meteor_band.h"
#include "stelor/output/sum_image.h"

namespace stelor::output {

namespace {

constexpr std::size_t path_size = image::image_path_size;

// Reports a failed file: the open or write warning, then the discard line.
void report_failure(core::MessageSink& log, image::WriteStatus status, const char* path,
                    const char* write_warning, const char* discarded) {
    // This status also stands for a name or path that could not be built, as the savers start with
    // it; the path shown may then be incomplete.
    if (status == image::WriteStatus::open_failed)
        core::report(log, "\nWARNING: Could not open file '%s' for write!\n", path);
    else
        log.message(write_warning);
    log.message(discarded);
}

// True when `view` has room for width x height pixels.
bool holds(const core::GreyView& view, int width, int height) {
    // Larger buffers are accepted, so callers must narrow the view to the image size before using
    // it. The stride test keeps a row from running into the next one.
    return view.pixels != nullptr && view.width >= width && view.height >= height &&
           view.stride >= width;
}

// The view type wants writable pixels, hence the cast. The result may only be read, since its
// pixels are the caller's frame, which the other savers use as well.
core::GreyView frame_view(const std::uint8_t* pixels, int width, int height) {
    return core::GreyView{const_cast<std::uint8_t*>(pixels), width, height, width};
}

// Writes one full-size frame, time-stamped in a copy when stamps are on.
image::WriteStatus write_frame(const image::ImageOutputSettings& settings,
                               const image::CurrentTime& now, const std::uint8_t* frame,
                               float seconds, const core::GreyView& copy, const char* path) {
    const int sw = settings.scale * settings.width;
    const int sh = settings.scale * settings.height;
    core::GreyView image = frame_view(frame, sw, sh);
    if (settings.time_stamp != 0) {
        // The copy buffer matters only with stamps on; without them the frame is written straight
        // from the caller's memory.
        if (!holds(copy, sw, sh)) return image::WriteStatus::write_failed;
        // Copied row by row because the buffer's stride may be larger than the frame's, whose rows
        // follow each other without gaps.
        for (int y = 0; y < sh; ++y)
            std::memcpy(copy.row(y), frame + static_cast<long>(y) * sw,
                        static_cast<std::size_t>(sw));
        // Narrowed to the frame size, so that a larger work buffer does not enlarge the saved
        // image or shift the stamp.
        core::GreyView stamped{copy.pixels, sw, sh, copy.stride};
        image::burn_time_stamp(stamped, settings, settings.scale, now, seconds,
                               image::stamp_line_height);
        image = stamped;
    }
    return image::write_grey_bmp(path, image, settings.video);
}

// Returns 0 or 1, not the number of lost frames: the first failure ends the loop, and files
// already written stay on disk.
int save_single_frames(const image::ImageOutputSettings& settings, const image::CurrentTime& now,
                       const MeteorImageInput& meteor, const MeteorImageBuffers& buffers,
                       core::MessageSink& log) {
    int count = settings.single_frames == image::single_frames_first ? 1 : meteor.frame_count;
    core::report(log, "%s Saving %i single frames of meteor #%i ... ", now.time_text, count,
                 meteor.number);
    // Frames are numbered from 1 in the file names but from 0 in the arrays: t = 1 saves
    // `frames[0]`.
    for (int t = 1; t <= count; ++t) {
        char name[image::image_name_size] = "";
        char path[path_size] = "";
        image::WriteStatus status = image::WriteStatus::open_failed;
        bool named =
            image::single_frame_name(name, sizeof name, settings.file_name_rule, meteor.number,
                                     meteor.time_text, t, meteor.name_suffix);
        // Nothing is written unless both the name and the path fitted their buffers; otherwise the
        // status stays open_failed.
        if (image::join_path(path, sizeof path, settings.directory, name) && named) {
            status = write_frame(settings, now, meteor.frames[t - 1], meteor.frame_seconds[t - 1],
                                 buffers.frame_copy, path);
        }
        if (status != image::WriteStatus::ok) {
            report_failure(log, status, path, "\nWARNING: Could not write image data!\n",
                           "         Single frames discarted.\n");
            return 1;
        }
    }
    log.message("ok!\n");
    return 0;
}

// Returns nothing, as a failed band is logged but does not count as a failure for the caller.
void save_band(const image::ImageOutputSettings& settings, const image::CurrentTime& now,
               const MeteorImageInput& meteor, core::MessageSink& log) {
    core::report(log, "%s Saving image band of %i frames of meteor #%i ... ", now.time_text,
                 meteor.frame_count, meteor.number);
    char name[image::image_name_size] = "";
    char path[path_size] = "";
    image::WriteStatus status = image::WriteStatus::open_failed;
    BandGeometry band;
    bool named = image::band_file_name(name, sizeof name, settings.file_name_rule, meteor.number,
                                       meteor.time_text, meteor.name_suffix);
    if (image::join_path(path, sizeof path, settings.directory, name) && named) {
        // The track and frame size are in working pixels, and `build_band` applies the scale
        // itself. The frames are at grab size, so the stride is scaled here: width 384 at scale 2
        // gives 768 bytes per row.
        if (build_band(meteor.x1, meteor.y1, meteor.x2, meteor.y2, settings.width, settings.height,
                       settings.scale, band))
            status = write_band_file(path, band, meteor.frames, meteor.frame_count,
                                     settings.scale * settings.width, settings.scale);
        else
            status = image::WriteStatus::write_failed;
    }
    if (status != image::WriteStatus::ok) {
        report_failure(log, status, path, "\nWARNING: Could not write image band data!\n",
                       "         Meteor bands discarted.\n");
        return;
    }
    log.message("ok!\n");
}

int save_sum(const image::ImageOutputSettings& settings, const image::CurrentTime& now,
             const MeteorImageInput& meteor, const MeteorImageBuffers& buffers,
             core::MessageSink& log) {
    core::report(log, "%s Saving sum image of meteor #%i made of %i frames ... ", now.time_text,
                 meteor.number, meteor.frame_count);
    // Keeps the buffer's stride but cuts the view to the grab size, so a larger buffer still gives
    // an image of the right size.
    const core::GreyView sum{buffers.sum.pixels, settings.scale * settings.width,
                             settings.scale * settings.height, buffers.sum.stride};
    // Both buffers are checked before either is written, so in this case the display keeps its
    // earlier picture. The display buffer is required even though only the sum goes to the file.
    if (!holds(buffers.sum, sum.width, sum.height) ||
        !holds(buffers.display, settings.width, settings.height)) {
        log.message("\nWARNING: Could not write image data!\n");
        log.message("         Sum image discarted.\n");
        return 1;
    }
    max_of_frames(sum, meteor.frames, meteor.frame_count);
    // The display copy is made before the stamps are burnt in, so it stays free of them.
    reduce_to_working_size(sum, settings.scale, buffers.display);
    // The marks go into the display copy alone; the saved image shows the track without them.
    if (settings.meteor_image_flag)
        draw_track_marks(buffers.display, meteor.x1, meteor.y1, meteor.x2, meteor.y2);
    // Two stamps on separate lines give the time span of the image: the first frame at twice the
    // line height, the last at one. A meteor of one frame gets the same seconds in both.
    if (settings.time_stamp != 0) {
        image::burn_time_stamp(sum, settings, settings.scale, now, meteor.frame_seconds[0],
                               2 * image::stamp_line_height);
        image::burn_time_stamp(sum, settings, settings.scale, now,
                               meteor.frame_seconds[meteor.frame_count - 1],
                               image::stamp_line_height);
    }
    char name[image::image_name_size] = "";
    char path[path_size] = "";
    image::WriteStatus status = image::WriteStatus::open_failed;
    bool named = image::sum_image_name(name, sizeof name, settings.file_name_rule, meteor.number,
                                       meteor.time_text, meteor.name_suffix);
    if (image::join_path(path, sizeof path, settings.directory, name) && named) {
        status = image::write_grey_bmp(path, sum, settings.video);
    }
    // The display copy is already made here, so it shows this meteor even when its file could not
    // be written.
    if (status != image::WriteStatus::ok) {
        report_failure(log, status, path, "\nWARNING: Could not write image data!\n",
                       "         Sum image discarted.\n");
        return 1;
    }
    log.message("ok!\n");
    return 0;
}

} // namespace

int save_meteor_images(const image::ImageOutputSettings& settings, const image::CurrentTime& now,
                       const MeteorImageInput& meteor, const MeteorImageBuffers& buffers,
                       core::MessageSink& log) {
    // Rejected before any log line. The savers rely on this check: the sum image reads the first
    // and last entry of `frame_seconds` without testing the count.
    if (meteor.frame_count < 1 || meteor.frames == nullptr || meteor.frame_seconds == nullptr)
        return 0;
    // Ends between 0 and 2: at most one from the single frames and one from the sum image.
    int failures = 0;
    // Any other value of the setting saves no single frames.
    if (settings.single_frames == image::single_frames_all ||
        settings.single_frames == image::single_frames_first)
        failures += save_single_frames(settings, now, meteor, buffers, log);
    if (settings.meteor_band) save_band(settings, now, meteor, log);
    if (settings.sum_image) failures += save_sum(settings, now, meteor, buffers, log);
    return failures;
}

} // namespace stelor::output
