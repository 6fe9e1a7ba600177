/*
 * Rebuilds one row of the star and segmented images per call, cycling through the frame height, by
 * subtracting a local background from the mean background and keeping what exceeds the noise
 * level. The background is computed on even rows and kept in the image struct for the odd row that
 * follows, so rows have to be built in sequence from a reset. Allocation must have succeeded
 * before the first row, because the height is used as a divisor.
 */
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
    // One entry per column pair plus one for the last column of an odd width: width 5 uses entries
    // 0 and 1 for pairs and entry 2 for column 4.
    images.row_background.reset(new (std::nothrow) int[width / 2 + 1]);
    images.column_background.reset(new (std::nothrow) std::uint8_t[width]);
    // All or nothing: one failed buffer releases the others and leaves the width at 0, which makes
    // reset_star_images return at once.
    if (!images.star || !images.segmented || !images.lm_plot || !images.row_frames ||
        !images.row_background || !images.column_background) {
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
    std::memset(images.column_background.get(), 0, images.width);
    // Row 0 is even, so the first row built after a reset computes its own background instead of
    // using the cleared one.
    images.next_row = 0;
}

int build_star_row(StarImages& images, const std::uint8_t* mean_background,
                   const std::uint8_t* mask, const BackgroundRing& ring, int noise_level,
                   int frame) {
    const int w = images.width;
    const int h = images.height;
    const int r = images.next_row;
    // With an odd height the wrap goes from one even row to another, so row 0 still gets a fresh
    // background.
    images.next_row = (r + 1) % h;
    images.row_frames[r] = frame;
    std::uint8_t* star = images.star.get() + static_cast<std::size_t>(r) * w;
    std::uint8_t* segmented = images.segmented.get() + static_cast<std::size_t>(r) * w;
    std::uint8_t* background = images.column_background.get();
    if (r % 2 == 0) {
        // The network is kept from row to row and made again only when it is empty or its sample
        // number differs from that of the ring.
        if (images.network.samples != ring.count || images.network.size == 0)
            images.network = make_ring_sort_network(ring);
        int* pairs = images.row_background.get();
        row_background(mean_background, w, h, ring, images.network, r, pairs);
        // An odd width leaves a last column of its own; it takes the background before it.
        if (w % 2 != 0) pairs[w / 2] = w >= 2 ? pairs[w / 2 - 1] : 0;
        // Each pair value is spread over its two columns so that the pixel loops can index the
        // background by x alone.
        for (int i = 0; i < w / 2; ++i) {
            background[2 * i] = static_cast<std::uint8_t>(pairs[i]);
            background[2 * i + 1] = static_cast<std::uint8_t>(pairs[i]);
        }
        if (w % 2 != 0) background[w - 1] = static_cast<std::uint8_t>(pairs[w / 2]);
    }
    const std::uint8_t* line = mean_background + static_cast<std::size_t>(r) * w;
    // Every pixel of the row is written (0 where there is no star), in bytes and without
    // branches, so that the compiler takes a vector of columns at a time. The excess v is only
    // used where it exceeds the noise level, so the difference may saturate at 0.
    const std::uint8_t level = static_cast<std::uint8_t>(noise_level < 0     ? 0
                                                         : noise_level > 255 ? 255
                                                                             : noise_level);
    if (mask != nullptr) {
        const std::uint8_t* mask_line = mask + static_cast<std::size_t>(r) * w;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = line[x] > background[x] ? line[x] - background[x] : 0;
            const std::uint8_t m = (v > level ? 255 : 0) & mask_line[x];
            star[x] = m & v;
            segmented[x] = m;
        }
    } else {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = line[x] > background[x] ? line[x] - background[x] : 0;
            const std::uint8_t m = v > level ? 255 : 0;
            star[x] = m & v;
            segmented[x] = m;
        }
    }
    return r;
}

} // namespace stelor::detect
