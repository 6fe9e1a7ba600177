/*
 * Composes the mosaic of tracing plots and exports the two images of the night's end. A caller
 * sizes the mosaic with the width and height functions, fills it with build_tracing_mosaic and
 * hands it to save_tracing_image. Both save functions open a log line, write the file and finish
 * that line with "ok!" or an error.
 */
#include "stelor/output/night_end_images.h"

#include "common/core/message_report.h"
#include "common/image/grey_bmp_writer.h"
#include "common/image/image_file_names.h"
#include "common/platform/image_buffer.h"

namespace stelor::output {

int tracing_mosaic_width(int width) {
    // Three plots, each with one pixel of border before it, and one border pixel at the end: plots
    // 100 wide give 3 * 101 + 1 = 304.
    return 3 * (width + 1) + 1;
}

int tracing_mosaic_height(int height) {
    return 3 * (height + 1) + 1;
}

void build_tracing_mosaic(const core::GreyView plots[tracing_plot_count],
                          const core::GreyView& mosaic) {
    platform::clear(mosaic, 255);
    for (int i = 0; i < tracing_plot_count; ++i) {
        const core::GreyView& plot = plots[i];
        // A missing plot leaves its cell at 255; the others keep their places because these depend
        // on i alone.
        if (plot.pixels == nullptr) continue;
        // For plots of 100 x 80, plot 5 lands at column 2 * 101 + 1 = 203 and row 1 * 81 + 1 = 82.
        platform::copy_view(plot, mosaic, (i % 3) * (plot.width + 1) + 1,
                            (i / 3) * (plot.height + 1) + 1);
    }
}

bool save_sensitivity_image(const char* path, const core::GreyView& image,
                            const platform::BmpSettings& video, const char* time_text,
                            core::MessageSink& log, core::MessageSink* status) {
    core::report(log, "%s Saving sensitivity image ... ", time_text);
    if (status != nullptr) core::report(*status, "%s Save sensitivity image", time_text);
    if (image::write_grey_bmp(path, image, video) != image::WriteStatus::ok) {
        core::report(log, "\n         ERROR: Could not write sensitivity image '%s'!\n", path);
        return false;
    }
    log.message("ok!\n");
    return true;
}

bool save_tracing_image(const char* directory, const char* name, const core::GreyView& mosaic,
                        const platform::BmpSettings& video, const char* time_text,
                        core::MessageSink& log, core::MessageSink* status) {
    core::report(log, "%s Saving backward tracing image ... ", time_text);
    if (status != nullptr) core::report(*status, "%s Save tracing image", time_text);
    char path[image::image_path_size];
    if (!image::join_path(path, sizeof path, directory, name) ||
        image::write_grey_bmp(path, mosaic, video) != image::WriteStatus::ok) {
        core::report(log, "\n         ERROR: Could not write backward tracing image '%s'!\n", path);
        return false;
    }
    log.message("ok!\n");
    return true;
}

} // namespace stelor::output
