/*
 * Lowers the star image by the noise level, flood-fills each blob that remains and keeps the
 * weighted centroids of the heaviest in a fixed table. detect_stars passes each accepted blob to
 * insert_decreasing, which holds the table heaviest first, and reverses the table once the scan is
 * done. That order lets take_next_star pop the heaviest star from the tail just by lowering the
 * count. The star image is used up on the way and ends all zero, so it must be built again before
 * another detection.
 */
#include "kalibron/measure/star_detection.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace kalibron::measure {
namespace {

struct StackEntry {
    std::int32_t x;
    std::int32_t y;
    std::int32_t value;
};

// Inserts a blob into the list kept in decreasing weight: before the first entry whose weight is
// not greater; a full list loses its lightest entry (or the new one when it is the lightest).
void insert_decreasing(DetectedStars& stars, int& count, float x, float y, float weight) {
    int at = 0;
    while (at < count && stars.weight[at] > weight) ++at;
    if (at >= max_detected_stars) return;
    // In a full table the shift starts at the final slot and so overwrites the lightest entry;
    // otherwise it opens a new slot at count.
    const int last = count < max_detected_stars ? count : max_detected_stars - 1;
    for (int i = last; i > at; --i) {
        stars.x_px[i] = stars.x_px[i - 1];
        stars.y_px[i] = stars.y_px[i - 1];
        stars.weight[i] = stars.weight[i - 1];
    }
    stars.x_px[at] = x;
    stars.y_px[at] = y;
    stars.weight[at] = weight;
    if (count < max_detected_stars) ++count;
}

} // namespace

int detect_stars(const core::GreyView& star_image, int noise_level, const core::GreyView& window,
                 DetectedStars& stars) {
    const int w = star_image.width, h = star_image.height;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = star_image.row(y);
        for (int x = 0; x < w; ++x) row[x] = row[x] > noise_level ? row[x] - noise_level : 0;
    }
    const bool draw = window.pixels != nullptr;
    std::unique_ptr<StackEntry[]> stack(new StackEntry[static_cast<std::size_t>(w) * h]);
    // Neighbours in the order left, right, upper-left, up, upper-right, lower-left, down,
    // lower-right.
    static constexpr int nx[8] = {-1, 1, -1, 0, 1, -1, 0, 1};
    static constexpr int ny[8] = {0, 0, -1, -1, -1, 1, 1, 1};
    int count = 0;
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            std::uint8_t& first = star_image.row(y0)[x0];
            if (first == 0) continue;
            int top = 0;
            // The value is copied before the pixel is cleared: `first` refers to the image itself,
            // so the other order would push 0.
            stack[top++] = {x0, y0, first};
            first = 0;
            std::int64_t s = 0, sx = 0, sy = 0;
            int reach2 = 0;
            while (top > 0) {
                const StackEntry p = stack[--top];
                // Drawn before the reach is known, so blobs that are dropped later turn black in
                // the window too.
                if (draw && window.contains(p.x, p.y)) window.row(p.y)[p.x] = 0;
                s += p.value;
                sx += static_cast<std::int64_t>(p.value) * p.x;
                sy += static_cast<std::int64_t>(p.value) * p.y;
                // Measured from the first pixel in scan order, not from the centroid: a pixel 4
                // right and 4 down gives 32 and passes, one 6 straight down gives 36 and drops the
                // blob.
                const int d2 = (p.x - x0) * (p.x - x0) + (p.y - y0) * (p.y - y0);
                if (d2 > reach2) reach2 = d2;
                for (int k = 0; k < 8; ++k) {
                    const int qx = p.x + nx[k], qy = p.y + ny[k];
                    if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
                    std::uint8_t& q = star_image.row(qy)[qx];
                    if (q == 0) continue;
                    stack[top++] = {qx, qy, q};
                    q = 0;
                }
            }
            // Tested only after the whole blob is filled, so no remnant is left for the scan to
            // take as a new star.
            if (reach2 >= max_blob_reach2_px2) continue;
            // Rounds to the nearest quarter: values 10 at x = 7 and 20 at x = 8 give 230 / 30 =
            // 7.67, times 4 plus 0.5 floors to 31, hence 7.75. s is above 0 because only non-zero
            // pixels are pushed.
            const double cx = std::floor(4.0 * static_cast<double>(sx) / s + 0.5) / 4.0;
            const double cy = std::floor(4.0 * static_cast<double>(sy) / s + 0.5) / 4.0;
            insert_decreasing(stars, count, static_cast<float>(cx), static_cast<float>(cy),
                              static_cast<float>(s));
        }
    }
    for (int i = 0, j = count - 1; i < j; ++i, --j) {
        std::swap(stars.x_px[i], stars.x_px[j]);
        std::swap(stars.y_px[i], stars.y_px[j]);
        std::swap(stars.weight[i], stars.weight[j]);
    }
    stars.count = count;
    return count;
}

bool take_next_star(DetectedStars& stars, float& x_px, float& y_px) {
    if (stars.count <= 0) return false;
    --stars.count;
    x_px = stars.x_px[stars.count];
    y_px = stars.y_px[stars.count];
    return true;
}

} // namespace kalibron::measure
