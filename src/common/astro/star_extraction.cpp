/*
 * Turns a star image into a list of stars in a single scan that uses the image itself as its
 * visited map. Each non-zero pixel met by the scan seeds a flood fill, which clears the pixels it
 * takes and adds them to the running sums of the blob. When the fill ends, the sums become a
 * centroid and a magnitude, and the blob is listed if it passes the limits.
 */
#include "common/astro/star_extraction.h"

#include <cmath>

namespace astro {

namespace {

struct FillEntry {
    std::int16_t column;
    std::int16_t row;
};

// The neighbour offsets in the order they are examined.
constexpr int kNeighbourDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
// Paired with kNeighbourDx by index, so entry 0 is (-1, -1). The order affects the result only
// when a fill reaches its pixel limit, where it decides which pixels are taken.
constexpr int kNeighbourDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

struct BlobSums {
    double xv = 0;
    double yv = 0;
    double v = 0;
    int pixels = 0;

    // Pixels at columns 10 and 11 with values 100 and 50 give xv = 1550 and v = 150, a centroid
    // column of 10.33.
    void add(int column, int row, int value) {
        xv += static_cast<double>(column) * value;
        yv += static_cast<double>(row) * value;
        v += value;
        ++pixels;
    }
};

} // namespace

void extract_stars(const core::GreyView& image, const PhotometricCoefficients& photometry,
                   float max_star_diameter_px, DetectedStarList& stars) {
    stars.count = 0;
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) return;
    const int w = image.width;
    const int h = image.height;
    FillEntry stack[kFillStackCapacity];
    for (int row = 0; row < h; ++row) {
        std::uint8_t* line = image.row(row);
        for (int column = 0; column < w; ++column) {
            if (line[column] == 0) continue;
            BlobSums sums;
            sums.add(column, row, line[column]);
            // Cleared when pushed, not when popped; otherwise a neighbour could push the same
            // pixel again.
            line[column] = 0;
            int top = 0;
            int pushed = 1;
            stack[top++] = {static_cast<std::int16_t>(column), static_cast<std::int16_t>(row)};
            while (top > 0) {
                const FillEntry at = stack[--top];
                for (int k = 0; k < 8; ++k) {
                    const int nx = at.column + kNeighbourDx[k];
                    const int ny = at.row + kNeighbourDy[k];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    std::uint8_t& pixel = image.row(ny)[nx];
                    // The limit counts pixels ever pushed, so top cannot pass the end of the
                    // stack. Pixels left behind lie ahead of the scan, since everything before the
                    // seed is already zero.
                    if (pixel == 0 || pushed >= kFillStackCapacity) continue;
                    sums.add(nx, ny, pixel);
                    pixel = 0;
                    ++pushed;
                    stack[top++] = {static_cast<std::int16_t>(nx), static_cast<std::int16_t>(ny)};
                }
            }
            const float x = static_cast<float>(sums.xv / sums.v);
            const float y = static_cast<float>(sums.yv / sums.v);
            const float sum = static_cast<float>(sums.v);
            const float mag = star_magnitude(photometry, sum);
            // With a maximum diameter of 5 a blob of 35 pixels passes (5.92 < 6) and one of 36
            // does not.
            if (stars.count < kDetectedStarCapacity && mag > -1.0f && x > 1.0f &&
                x < static_cast<float>(w - 1) && y > 1.0f && y < static_cast<float>(h - 1) &&
                std::sqrt(static_cast<float>(sums.pixels)) < max_star_diameter_px + 1.0f) {
                stars.rows[stars.count++] = {x, y, mag, static_cast<std::int32_t>(sums.v)};
            }
        }
    }
}

} // namespace astro
