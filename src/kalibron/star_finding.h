// Star finding on 8-bit images (rows from the top, W x H bytes): the local background on a ring
// of radius 6 px, the background-subtracted star image inside the plate circle, star blobs with
// their centroids, the brightness of one star, and the plate circle of an input mask.
#pragma once

#include <cstdint>

#include "kalibron/tool_state.h"

namespace kalibron {

// Background at pixel (x, y): the mean of the middle half of the sorted values on the ring of
// 36 points (floor(6 cos k 10 deg), floor(6 sin k 10 deg)) that lie in the image, strictly inside
// the circle and (with a mask) unmasked; the pixel itself when none does.
int ring_background(const std::uint8_t* image, const std::uint8_t* mask, int width, int height,
                    const PlateCircle& circle, int x, int y);

// Fills star_image with the smoothed value above the ring background of every pixel strictly
// inside the circle and unmasked (0 elsewhere and where it is not above).
void build_star_image(const std::uint8_t* image, const std::uint8_t* mask, int width, int height,
                      const PlateCircle& circle, std::uint8_t* star_image);

// Finds the blobs of star_image values above noise_level (8-connected, reaching less than 6 px
// from their first pixel): centroids in quarter pixels weighted by the values above the level,
// the heaviest max_detected_stars kept, in order of increasing weight. star_image is consumed.
// Returns the count.
int detect_stars(std::uint8_t* star_image, int width, int height, int noise_level,
                 DetectedStar* stars);

// Pixel sum above the ring background and pixel count of the star at integer pixel (x, y): the
// 4-connected region of pixels at least halfway between background and the pixel's value inside
// the 21 x 21 window around it. 0 and 0 when the pixel is less than 4 above its background.
void measure_star(const std::uint8_t* image, int width, int height, const PlateCircle& circle,
                  int x, int y, int& pixel_sum, int& pixel_count);

// The plate circle of a mask (255 usable, 0 masked): centre and radius from the two border
// points farthest apart (city-block), or the image centre and half the diagonal without border.
PlateCircle plate_circle_from_mask(const std::uint8_t* mask, int width, int height);

} // namespace kalibron
