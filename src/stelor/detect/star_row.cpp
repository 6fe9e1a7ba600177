#include "stelor/detect/star_row.h"

#include <cstring>
#include <new>

namespace stelor::detect {

bool allocate_star_images(StarImages& images, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    images.star.reset(new (std::nothrow) std::uint8_t[size]);
    images.segmented.reset(new (std::nothrow) std::uint8_t[size]);
    images.lm_plot.reset(new (std::nothrow) std::uint8_t[size]);
    images.row_frames.reset(new (std::nothrow) int[height]);
    images.row_background.reset(new (std::nothrow) int[width / 2 + 1]);
    if (!images.star || !images.segmented || !images.lm_plot || !images.row_frames ||
        !images.row_background) {
        images = StarImages{};
        return false;
    }
    images.width = width;
    images.height = height;
    reset_star_images(images);
    return true;
}

void reset_star_images(StarImages& images) {
    if (images.width <= 0) return;
    const std::size_t size =
        static_cast<std::size_t>(images.width) * static_cast<std::size_t>(images.height);
    std::memset(images.star.get(), 0, size);
    std::memset(images.segmented.get(), 0, size);
    std::memset(images.lm_plot.get(), 0, size);
    std::memset(images.row_frames.get(), 0, sizeof(int) * images.height);
    std::memset(images.row_background.get(), 0, sizeof(int) * (images.width / 2 + 1));
    images.next_row = 0;
}

int build_star_row(StarImages& images, const std::uint8_t* mean_background,
                   const std::uint8_t* mask, const BackgroundRing& ring, int noise_level,
                   int frame) {
    const int w = images.width;
    const int h = images.height;
    const int r = images.next_row;
    images.next_row = (r + 1) % h;
    images.row_frames[r] = frame;
    std::uint8_t* star = images.star.get() + static_cast<std::size_t>(r) * w;
    std::uint8_t* segmented = images.segmented.get() + static_cast<std::size_t>(r) * w;
    std::memset(star, 0, w);
    std::memset(segmented, 0, w);
    int* background = images.row_background.get();
    if (r % 2 == 0) {
        if (images.network.samples != ring.count || images.network.size == 0)
            images.network = make_ring_sort_network(ring);
        row_background(mean_background, w, h, ring, images.network, r, background);
        // An odd width leaves a last column of its own; it takes the background before it.
        if (w % 2 != 0) background[w / 2] = w >= 2 ? background[w / 2 - 1] : 0;
    }
    const std::uint8_t* line = mean_background + static_cast<std::size_t>(r) * w;
    const std::uint8_t* mask_line =
        mask != nullptr ? mask + static_cast<std::size_t>(r) * w : nullptr;
    for (int x = 0; x < w; ++x) {
        const int v = line[x] - background[x / 2];
        if (v <= noise_level) continue;
        const std::uint8_t m = mask_line != nullptr ? mask_line[x] : 255;
        star[x] = static_cast<std::uint8_t>(m & v);
        segmented[x] = m;
    }
    return r;
}

} // namespace stelor::detect
