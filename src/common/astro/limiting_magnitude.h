// The limiting magnitude estimate of a star tracking pass and the two values it steers for the
// next pass: the running catalog limit (how deep the field star list goes) and the star
// detection threshold NoiseLevel (how faint a star pixel may be).
#pragma once

#include "common/astro/field_stars.h"

namespace astro {

// The limiting magnitude of a pass with `matches` pairs, the first matched listed star at index
// `first_matched` of the list (brightest first): when matches > first_matched, the magnitude of
// the listed star at index matches - 1 (the matches-th brightest), raised to 0 if negative;
// otherwise 0 (no estimate).
// Notes: the rule takes as many listed stars from the top as there were matches, so unmatched
// bright stars push the estimate fainter and unmatched faint matches pull it brighter; it is
// exact only when the matched stars are the brightest listed ones.
float limit_estimate(const FieldStarList& list, int matches, int first_matched);

// The running catalog limit before the first pass: the faintest reference star magnitude + 0.5,
// at most the nominal limiting magnitude + 1.
float first_catalog_limit(float faintest_ref_mag, float nominal_limit_mag);

// The running catalog limit after a pass with the estimate `limit_mag`: limit + 1, at most the
// nominal limiting magnitude + 1, at least the magnitude of the tenth listed star (only when ten
// or more are listed), at least the nominal limiting magnitude - 2.
float next_catalog_limit(float limit_mag, float nominal_limit_mag, const FieldStarList& list);

// The matched fraction r = matches / detected and the expected fraction
// e = ln(detected - 30) / ln(969) (-1 with 30 or fewer detections); both 1 without detections.
void star_fractions(int matches, int detected, float& matched_fraction, float& expected_fraction);

// The star detection threshold for the next pass, steered by r against e, in this order: +1 when
// r < e - 0.1 and NoiseLevel < 30; +1 more when r < e - 0.2 and 13 <= NoiseLevel <= 29; -1 when
// r > e + 0.1 and NoiseLevel > 5; -1 more when r > e + 0.2 and NoiseLevel > 12.
int steer_noise_level(int noise_level, float matched_fraction, float expected_fraction);

} // namespace astro
