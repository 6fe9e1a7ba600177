// The images saved when the night's recognition ends: the sensitivity image and the mosaic of the
// nine backward tracing plots, both 8-bit grey BMP files that replace the night before's only
// once they are complete on disk.
#pragma once

#include "common/core/grey_view.h"
#include "common/core/message_sink.h"
#include "common/platform/bmp_file.h"

namespace stelor::output {

inline constexpr int tracing_plot_count = 9;

// Width and height of the tracing mosaic for plots of width x height: 3 (width + 1) + 1 by
// 3 (height + 1) + 1.
int tracing_mosaic_width(int width);
int tracing_mosaic_height(int height);

// Clears `mosaic` to grey 255 and places the nine plots (each width x height) in a 3 x 3 grid,
// plot i at column (i mod 3) (width + 1) + 1 and row (i div 3) (height + 1) + 1.
void build_tracing_mosaic(const core::GreyView plots[tracing_plot_count],
                          const core::GreyView& mosaic);

// Logs "%s Saving sensitivity image ... ", shows "%s Save sensitivity image" on `status` (may be
// null) and exports `image` to `path` (the configured name, relative to the working directory).
// Logs "ok!\n", or "\n         ERROR: Could not write sensitivity image '%s'!\n" and returns
// false.
bool save_sensitivity_image(const char* path, const core::GreyView& image,
                            const platform::BmpSettings& video, const char* time_text,
                            core::MessageSink& log, core::MessageSink* status);

// Logs "%s Saving backward tracing image ... ", shows "%s Save tracing image" and exports the
// mosaic to `directory` + `name`. Logs "ok!\n", or "\n         ERROR: Could not write backward
// tracing image '%s'!\n" with that path and returns false.
bool save_tracing_image(const char* directory, const char* name, const core::GreyView& mosaic,
                        const platform::BmpSettings& video, const char* time_text,
                        core::MessageSink& log, core::MessageSink* status);

} // namespace stelor::output
