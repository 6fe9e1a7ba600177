// The band around a meteor track: a rectangle that extends the track by 30 pixels beyond both end
// points and reaches 15 pixels to either side, reduced to one run of pixels per image row. The
// band file stores these runs of every frame of the meteor.
#pragma once

#include <cstdint>

namespace stelor::output {

// Largest working height; at grab scale 2 each band row gives two entries.
inline constexpr int max_band_rows = 576;
inline constexpr int max_band_entries = 2 * max_band_rows;

// One run of pixels of a grabbed row.
struct BandEntry {
    int first_column = 0;
    int pixel_count = 0; // 0 for a row the band does not touch
};

// The band in grab coordinates: entries for consecutive grabbed rows from first_row on.
struct BandGeometry {
    int first_row = 0;    // first grabbed row
    int entry_count = 0;  // number of rows (entries)
    long pixel_count = 0; // pixels of one frame, the sum of the entries' counts
    BandEntry entries[max_band_entries];
};

// The four corners of the band of the track from (x1, y1) to (x2, y2) (working pixels): at
// distance 30 * sqrt(1.25) from the end points, at the angles phi +- (pi - atan 0.5) from the
// start and phi +- atan 0.5 from the end, phi = atan2(y2 - y1, x2 - x1); in outline order (behind
// the start, then beyond the end).
void band_corners(int x1, int y1, int x2, int y2, double corner_x[4], double corner_y[4]);

// Builds the band of the track from (x1, y1) to (x2, y2) in a working frame of width x height
// pixels (height at most max_band_rows) grabbed at `scale` (1 or 2). The outline is traced edge
// by edge, the short edges in 30 steps, the long ones in round(length + 60) steps; each step's
// rounded position (column clamped to the frame, rows outside it ignored) widens its row's run.
// The band's rows run from the smallest to the largest rounded corner row, clamped to the frame.
// At scale 2 each band row gives the entries of grabbed rows 2k and 2k + 1 with doubled columns
// and counts. False for a height beyond the table, a scale other than 1 and 2 or an end point
// outside the frame.
bool build_band(int x1, int y1, int x2, int y2, int width, int height, int scale,
                BandGeometry& band);

// Copies the band's pixels of one grabbed frame (rows of `stride` bytes, top first) into `out`
// (band.pixel_count bytes), entry after entry.
void extract_band(const BandGeometry& band, const std::uint8_t* frame, int stride,
                  std::uint8_t* out);

} // namespace stelor::output
