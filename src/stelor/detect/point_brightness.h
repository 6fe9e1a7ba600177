// Brightness of a track point in the working frame: the local background on a ring around the
// point (also used by the star work, with the extrapolating variant) and the background-subtracted
// pixel sum within the ring's radius, measured as the reference stars that calibrate the photometry
// are (their whole light less the background), which the photometric equation turns into a
// magnitude.
#pragma once

#include <cstdint>

namespace stelor::detect {

constexpr int max_ring_offsets = 36;

// Whole-pixel offsets of the background ring, computed once.
struct BackgroundRing {
    int dx[max_ring_offsets] = {};
    int dy[max_ring_offsets] = {};
    int count = 0;
    float radius_px = 0.0f; // R
};

// The ring of radius R = max_star_diameter_px / 2 + 2 pixels: 36 points at 10 degree steps from
// angle 0, each offset (floor(R cos a + 0.5), floor(R sin a + 0.5)), an offset equal to its
// predecessor dropped, and the last one dropped when it equals the first.
BackgroundRing make_background_ring(float max_star_diameter_px);

// The background at (floor x, floor y): the frame pixels at the ring offsets that lie inside the
// W x H image, sorted; the integer mean of the ranks floor(n / 4) to floor(3 n / 4) (inclusive).
// With extrapolate, a mean m from n of the N offsets becomes m + (N - n) m / N, at most 255.
// 0 when no offset lies inside the image.
int point_background(const std::uint8_t* frame, int width, int height, const BackgroundRing& ring,
                     float x, float y, bool extrapolate);

// The pixel sum of a point with background b: every pixel of the image whose centre lies within
// R pixels of (x, y) (the ring's radius) adds pixel - b; at least 50. The reference stars' sums
// are the whole light of a star less the background (the simulator's: a background-subtracted
// box of 3 PSF sigmas), so the point's magnitude is on their scale: a rule that counts only the
// pixels above half the peak reads 0.4 mag fainter, and a trail longer than 2 R in one frame
// still loses the light beyond the circle.
float point_pixel_sum(const std::uint8_t* frame, int width, int height, const BackgroundRing& ring,
                      float x, float y, int background);

} // namespace stelor::detect
