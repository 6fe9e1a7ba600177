#include "kalibron/measure/star_image.h"

#include "kalibron/measure/ring_background.h"

namespace kalibron {

void build_star_image(const platform::GreyView& image, const platform::GreyView& mask,
                      const PlateCircle& circle, int noise_level,
                      const platform::GreyView& star_image, const platform::GreyView& window) {
    const int w = image.width, h = image.height;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = image.row(y);
        std::uint8_t* out = star_image.row(y);
        const std::uint8_t* mask_row = mask.pixels != nullptr ? mask.row(y) : nullptr;
        for (int x = 0; x < w; ++x) {
            if (!inside_plate_circle(circle, x, y) || (mask_row != nullptr && mask_row[x] == 0)) {
                out[x] = 0;
                continue;
            }
            const int b = ring_background(image, mask, circle, x, y);
            int v = row[x];
            if (x > 0 && y > 0 && x < w - 1 && y < h - 1)
                v = (image.row(y - 1)[x] + image.row(y + 1)[x] + row[x - 1] + row[x + 1] +
                     4 * row[x]) /
                    8;
            if (b < v) {
                out[x] = static_cast<std::uint8_t>(v - b);
                if (v - b > noise_level && window.pixels != nullptr && window.contains(x, y))
                    window.row(y)[x] = 255;
            } else {
                out[x] = 0;
            }
        }
    }
}

void mark_star_pixels(const platform::GreyView& star_image, int noise_level,
                      const platform::GreyView& marks) {
    for (int y = 0; y < marks.height && y < star_image.height; ++y)
        for (int x = 0; x < marks.width && x < star_image.width; ++x)
            marks.row(y)[x] = star_image.row(y)[x] > noise_level ? 255 : 0;
}

} // namespace kalibron
