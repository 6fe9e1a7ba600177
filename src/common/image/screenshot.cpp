/*
 * Numbers screenshots and passes them to the BMP export. next_screenshot_number() scans the folder
 * for a starting value, while save_screenshot() relies on the counter alone and does not look at
 * the folder again.
 */
#include "common/image/screenshot.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/image/image_file_names.h"

namespace image {

int next_screenshot_number(const char* directory) {
    DIR* dir = opendir(directory != nullptr && directory[0] != '\0' ? directory : ".");
    if (dir == nullptr) return 0;
    long next = 0;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, "screen", 6) != 0) continue;
        const char* digits = name + 6;
        // One to six digits and then exactly ".bmp" are accepted, which keeps the number within an
        // int. "screen07.bmp" gives 7 and so a next number of 8; "screen7a.bmp" is skipped.
        std::size_t n = std::strspn(digits, "0123456789");
        if (n == 0 || n > 6 || std::strcmp(digits + n, ".bmp") != 0) continue;
        long number = std::strtol(digits, nullptr, 10);
        if (number + 1 > next) next = number + 1;
    }
    closedir(dir);
    return static_cast<int>(next);
}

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
