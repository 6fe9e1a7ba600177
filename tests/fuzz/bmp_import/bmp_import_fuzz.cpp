// Feeds arbitrary bytes to the BMP decoder: it must refuse or read them without reading outside
// the input, and an image it accepts must fit the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/platform/bmp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::ImageBuffer image;
    platform::BmpSettings settings;
    char error[160];
    if (platform::decode_bmp(data, size, image, settings, error, sizeof error)) {
        std::size_t pixels = static_cast<std::size_t>(image.width()) * image.height();
        if (pixels == 0 || pixels > size) std::abort();
        unsigned sum = 0;
        core::GreyView v = image.view();
        for (int y = 0; y < v.height; ++y) sum += v.row(y)[v.width - 1];
        if (sum == 0xFFFFFFFFu) std::abort();
    } else if (image.allocated() || error[0] == 0) {
        std::abort();
    }
    return 0;
}
