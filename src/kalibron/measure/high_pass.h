// The high-pass filter of the selection: a radial kernel that sharpens stars against the sky.
#pragma once

#include "common/core/grey_view.h"

namespace kalibron::measure {

// Computes the working image from the raw copy: with power below 0.01 the raw copy itself;
// otherwise the kernel of (2g + 1)^2 taps, g = ceil(size), tap p cos(1.5 pi r) for
// r = sqrt(i^2 + j^2) / size <= 1 (else 0), the positive taps scaled by (P - T + 1) / P so that
// all taps add up to 1; every pixel is the tap-weighted sum over the taps inside the image
// divided by the sum of those taps (copied unchanged when that sum is 0), clamped to 0..255 and
// rounded. With invert 255 every result byte is inverted.
void high_pass(const core::GreyView& raw, const core::GreyView& target, double size, double power,
               int invert);

} // namespace kalibron::measure
