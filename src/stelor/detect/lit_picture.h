// A frame lit over a large part of the picture at once (lightning on clouds, a headlight sweeping
// across): its pixels above the candidate threshold fill the candidate list from the top rows,
// where they join into one region, so the region count alone never shows it as a flash.
#pragma once

namespace stelor::detect {

// Side of the square cells the picture is divided into, pixels.
inline constexpr int lit_cell_size = 16;

// True when at least a quarter of the picture's cells are lit: a cell of lit_cell_size x
// lit_cell_size pixels (smaller at the right and lower edges) is lit when at least 1/32 of its
// pixels (8 of 256) have a ratio above the candidate threshold. snr is the ratio image, width *
// height, rows from the top. Noise lights single pixels here and there, a star or a meteor the
// few cells it covers; a flash of the whole picture or of a quarter of it, or a headlight band
// sweeping across (whose broad light the background partly follows, so that only some of its
// pixels stand out), lights a quarter of the cells or more.
bool picture_lit(const float* snr, int width, int height, float candidate_threshold);

} // namespace stelor::detect
