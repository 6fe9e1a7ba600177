#include "common/image/screenshot.h"

#include <cstdio>

#include "common/image/image_file_names.h"

namespace image {

bool save_screenshot(const core::GreyView& screen, ScreenshotCounter& counter,
                     const char* directory, const platform::BmpSettings& video, char* error,
                     std::size_t error_size) {
    char name[image_name_size];
    char path[image_path_size];
    screenshot_name(name, sizeof name, counter.next++);
    if (!join_path(path, sizeof path, directory, name)) {
        if (error != nullptr && error_size > 0)
            std::snprintf(error, error_size, "path too long for '%s'", name);
        return false;
    }
    return platform::export_bmp(path, screen, video, error, error_size);
}

} // namespace image
