/*
 * Clears the overlay, then draws lines of right ascension and declination and a diamond for each
 * reference star. Every second pixel of every second row is mapped to the sky and reduced to a
 * pair of cell numbers, and a line pixel is set where neighbouring samples differ. Only two rows
 * of cells are kept, so the rows must be visited in order. The plate must be fitted and the
 * quality values set beforehand.
 */
#include "common/astro/coordinate_grid.h"

#include "common/astro/pixel_to_sky.h"
#include "common/platform/overlay_drawing.h"

#include <cmath>
#include <vector>

namespace astro {
namespace {

// floor(v) as an int, 0 for values that are not numbers or out of range.
int floor_to_int(double v) {
    // NaN fails both comparisons, and the bounds keep the cast within the range of int.
    if (!(v > -1.0e9 && v < 1.0e9)) return 0;
    return static_cast<int>(std::floor(v));
}

// The two members are reciprocal in sense: right ascension is multiplied by the first, declination
// divided by the second.
struct GridSpacing {
    double lines_per_hour;
    double degrees_per_line;
};

// A field of 40 degrees gets 5 lines per hour, one every 3 degrees of right ascension, and a
// declination line every 2 degrees.
GridSpacing spacing_for_field(int field_deg) {
    if (field_deg <= 25) return {10.0, 1.0};
    if (field_deg <= 50) return {5.0, 2.0};
    if (field_deg <= 100) return {2.0, 5.0};
    return {1.0, 10.0};
}

struct GridCell {
    int ra_line = 0;
    int dec_line = 0;
    bool operator!=(const GridCell& other) const {
        return ra_line != other.ra_line || dec_line != other.dec_line;
    }
};

} // namespace

void draw_coordinate_grid(const Plate& plate, const PlateQuality& quality,
                          const core::GreyView& overlay) {
    if (overlay.pixels == nullptr || overlay.width <= 0 || overlay.height <= 0) return;
    for (int y = 0; y < overlay.height; ++y)
        for (int x = 0; x < overlay.width; ++x) overlay.row(y)[x] = 0;
    const GridSpacing spacing = spacing_for_field(quality.frame_size_deg);
    // Rounded up so that an odd width has its last column sampled: width 5 gives x = 0, 2 and 4.
    const int columns = (overlay.width + 1) / 2; // grid points at x = 0, 2, 4, ...
    const int rows = (overlay.height + 1) / 2;
    std::vector<GridCell> above(static_cast<size_t>(columns)), current(above.size());
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            float dec = 0, ra = 0;
            plate_to_sky(plate, static_cast<float>(2 * j), static_cast<float>(2 * i), dec, ra);
            // Lines fall where the floor of the scaled coordinate changes, so that the line of
            // declination 0 is drawn like every other.
            current[j] = {floor_to_int(ra * spacing.lines_per_hour),
                          floor_to_int(dec / spacing.degrees_per_line)};
        }
        // The first row has nothing above it to compare with; the border samples are left out as
        // well.
        if (i > 0 && i < rows - 1) {
            for (int j = 1; j < columns - 1; ++j) {
                // The mark goes on the skipped pixel between two samples: a change between rows 2
                // and 4 lights row 3.
                if (current[j] != above[j]) overlay.row(2 * i - 1)[2 * j] = 255;
                if (current[j] != current[j - 1]) overlay.row(2 * i)[2 * j - 1] = 255;
            }
        }
        // The old row's storage is reused, as current is completely overwritten in the next pass.
        above.swap(current);
    }

    const double mean = quality.mean_l1o_arcmin > 0.0f ? quality.mean_l1o_arcmin : 1.0;
    for (int i = 0; i < plate.star_count; ++i) {
        const ReferenceStar& star = plate.stars[i];
        // A star with the mean error gets size 3 and one with twice the mean gets 6; the limits
        // below keep sizes from 1 to 7, with NaN becoming 1.
        double size = std::floor(3.0 * plate.position_error_arcmin[i] / mean);
        if (!(size >= 1.0)) size = 1.0;
        if (size > 7.0) size = 7.0;
        platform::draw_diamond(overlay, floor_to_int(star.x), floor_to_int(star.y),
                               static_cast<int>(size), 255, true);
    }
}

} // namespace astro
