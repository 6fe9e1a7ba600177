// How a video picture differs from the one before it, measured on the picture as it was decoded
// (the source's own resolution, before any scaling to the grab size).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The frame change test of an analogue grabber: a pixel has changed when it differs from the
// previous picture by more than 2 grey levels, and the picture has changed when at least 50
// pixels have. Both pictures are width x height bytes; rows are stride bytes apart in picture
// and previous_stride bytes apart in previous. The scan stops at the 50th changed pixel.
//
// Notes: at full resolution (720 x 576) a camera whose pictures carry 0.5 grey levels of temporal
// noise changes about 170 pixels a frame by more than 2 (the difference of two pictures has
// sqrt(2) times the noise), one with 1 grey level about 32000; the same camera measured after
// averaging down to 384 x 288 changes about 1 and 75 pixels, which is why the test is not made on
// the grab-size frame. A re-digitised still picture (about 0.3 grey levels of converter noise)
// changes none.
bool picture_changed(const std::uint8_t* picture, std::ptrdiff_t stride,
                     const std::uint8_t* previous, std::ptrdiff_t previous_stride, int width,
                     int height);

// True when the first row_bytes bytes of each of the height rows are the same in both pictures.
bool picture_identical(const std::uint8_t* picture, std::ptrdiff_t stride,
                       const std::uint8_t* previous, std::ptrdiff_t previous_stride,
                       std::size_t row_bytes, int height);

} // namespace platform
