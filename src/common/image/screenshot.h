// Screenshots (Alt+S): the whole display buffer as "screen%02i.bmp" in the working directory,
// numbered by a counter that continues after the highest number already in the folder, so that a
// run never overwrites the screenshots of an earlier one.
#pragma once

#include <cstddef>

#include "common/core/grey_view.h"
#include "common/platform/bmp_file.h"

namespace image {

struct ScreenshotCounter {
    int next = 0;
};

// The number after the highest "screen<digits>.bmp" in `directory` (empty: the working directory);
// 0 when there is none or the folder cannot be read.
int next_screenshot_number(const char* directory);

// Exports `screen` through the platform's BMP export as "screen%02i.bmp" (the counter's next
// value) in `directory` (empty: the working directory) and advances the counter. False, with
// the platform's reason in `error`, when the file could not be written; the counter advances all
// the same so that the next screenshot does not overwrite an older one.
bool save_screenshot(const core::GreyView& screen, ScreenshotCounter& counter,
                     const char* directory, const platform::BmpSettings& video, char* error,
                     std::size_t error_size);

} // namespace image
