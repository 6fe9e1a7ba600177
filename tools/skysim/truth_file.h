// The truth file of a simulated night (CSV): the sky noise, the hot pixels, and per frame every
// meteor (light centroid at working and grab size, sky position, magnitude, peak signal), every
// flash and every repeated (frozen) frame.
#pragma once

#include "skysim/renderer.h"

#include <cstdio>

namespace skysim {

/// Writes the header line, the noise row and the hot-pixel rows.
bool write_truth_header(FILE* f, const Scenario& sc, const Renderer& renderer);

/// Writes the rows of frame `n`.
bool write_truth_frame(FILE* f, const Scenario& sc, const Renderer& renderer, int n,
                       const FrameInfo& info);

} // namespace skysim
