/*
 * Turns a track into a slanted rectangle, the rectangle into one pixel run per row, and the runs
 * into a packed copy of a frame's pixels. build_band gets the outline from band_corners and fills
 * the table that extract_band then applies to each frame. The table is in grabbed pixels, so the
 * frame given to extract_band must have the same scale.
 */
#include "stelor/output/meteor_band.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace stelor::output {

namespace {

constexpr double pi = 3.14159265358979323846;

// Distance of the corners from the end points: 30 along the track and 15 across it.
const double corner_distance = 30.0 * std::sqrt(1.25);

long round_pixel(double v) {
    return std::lround(v);
}

} // namespace

// For a track from (100,100) to (200,100) phi is 0 and the corners are (70,115), (70,85), (230,85)
// and (230,115). If both end points coincide, atan2 gives 0 and the band lies level around the
// point.
void band_corners(int x1, int y1, int x2, int y2, double corner_x[4], double corner_y[4]) {
    double phi = std::atan2(static_cast<double>(y2 - y1), static_cast<double>(x2 - x1));
    double side = std::atan(0.5);
    const double angle[4] = {phi + (pi - side), phi - (pi - side), phi - side, phi + side};
    for (int i = 0; i < 4; ++i) {
        double ox = i < 2 ? x1 : x2;
        double oy = i < 2 ? y1 : y2;
        corner_x[i] = ox + corner_distance * std::cos(angle[i]);
        corner_y[i] = oy + corner_distance * std::sin(angle[i]);
    }
}

bool build_band(int x1, int y1, int x2, int y2, int width, int height, int scale,
                BandGeometry& band) {
    // Reset before the checks, so a refused track leaves a band without rows.
    band.first_row = 0;
    band.entry_count = 0;
    band.pixel_count = 0;
    if (height < 1 || height > max_band_rows || width < 1 || (scale != 1 && scale != 2))
        return false;
    // Track points lie in the frame; anything else is no track to band.
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };
    if (!inside(x1, y1) || !inside(x2, y2)) return false;

    double cx[4], cy[4];
    band_corners(x1, y1, x2, y2, cx, cy);
    double length = std::hypot(static_cast<double>(x2 - x1), static_cast<double>(y2 - y1));
    const int long_steps = static_cast<int>(round_pixel(length + 60.0));

    int low[max_band_rows];
    int high[max_band_rows];
    for (int r = 0; r < height; ++r) {
        // An empty run: low lies above high until an outline point touches the row, and a row
        // never touched keeps a count of 0.
        low[r] = width;
        high[r] = -1;
    }
    for (int edge = 0; edge < 4; ++edge) {
        int from = edge;
        int to = (edge + 1) % 4;
        // Edges 0-1 and 2-3 are the short ones.
        int steps = edge % 2 == 0 ? 30 : long_steps;
        for (int i = 0; i <= steps; ++i) {
            double f = steps > 0 ? static_cast<double>(i) / steps : 0.0;
            long col = round_pixel(cx[from] + f * (cx[to] - cx[from]));
            long row = round_pixel(cy[from] + f * (cy[to] - cy[from]));
            // Columns are clamped so that a band crossing the left or right border still fills its
            // rows up to that border. Rows outside are skipped instead, as they have no place in
            // the tables.
            col = std::clamp<long>(col, 0, width - 1);
            if (row < 0 || row >= height) continue;
            low[row] = std::min(low[row], static_cast<int>(col));
            high[row] = std::max(high[row], static_cast<int>(col));
        }
    }

    long top = round_pixel(cy[0]);
    long bottom = top;
    for (int i = 1; i < 4; ++i) {
        top = std::min(top, round_pixel(cy[i]));
        bottom = std::max(bottom, round_pixel(cy[i]));
    }
    top = std::clamp<long>(top, 0, height - 1);
    bottom = std::clamp<long>(bottom, 0, height - 1);

    band.first_row = static_cast<int>(top) * scale;
    for (long r = top; r <= bottom; ++r) {
        BandEntry e;
        // The level example gives rows 85 to 115 with columns 70 to 230, which is 31 entries of
        // 161 pixels. At scale 2 it becomes first row 170 and 62 entries from column 140 with 322
        // pixels, 19964 in all.
        if (high[r] >= low[r]) e = BandEntry{low[r] * scale, (high[r] - low[r] + 1) * scale};
        for (int k = 0; k < scale; ++k) {
            band.entries[band.entry_count++] = e;
            band.pixel_count += e.pixel_count;
        }
    }
    return true;
}

void extract_band(const BandGeometry& band, const std::uint8_t* frame, int stride,
                  std::uint8_t* out) {
    for (int i = 0; i < band.entry_count; ++i) {
        const BandEntry& e = band.entries[i];
        // Entry i belongs to row first_row + i, which is why build_band also stores rows with no
        // pixels; they copy nothing here.
        const std::uint8_t* row = frame + static_cast<long>(band.first_row + i) * stride;
        std::memcpy(out, row + e.first_column, static_cast<std::size_t>(e.pixel_count));
        out += e.pixel_count;
    }
}

} // namespace stelor::output
