/*
 * Turns the outcome of one star tracking pass into settings for the next. The match count gives a
 * magnitude estimate from the brightness-ordered list, which moves the catalog limit, while the
 * matched and expected fractions move the detection threshold. The functions keep no state, so the
 * caller carries limit and noise level from pass to pass.
 */
#include "common/astro/limiting_magnitude.h"

#include <cmath>

namespace astro {

float limit_estimate(const FieldStarList& list, int matches, int first_matched) {
    if (matches <= first_matched || matches <= 0 || matches > list.count) return 0.0f;
    const float mag = list.rows[matches - 1].magnitude;
    return mag < 0.0f ? 0.0f : mag;
}

float first_catalog_limit(float faintest_ref_mag, float nominal_limit_mag) {
    const float limit = faintest_ref_mag + 0.5f;
    return limit > nominal_limit_mag + 1.0f ? nominal_limit_mag + 1.0f : limit;
}

float next_catalog_limit(float limit_mag, float nominal_limit_mag, const FieldStarList& list) {
    float limit = limit_mag + 1.0f;
    if (limit > nominal_limit_mag + 1.0f) limit = nominal_limit_mag + 1.0f;
    // The tenth star may lift the limit above the nominal + 1 cap, because this step follows the
    // cap.
    if (list.count >= 10 && limit < list.rows[9].magnitude) limit = list.rows[9].magnitude;
    if (limit < nominal_limit_mag - 2.0f) limit = nominal_limit_mag - 2.0f;
    return limit;
}

void star_fractions(int matches, int detected, float& matched_fraction, float& expected_fraction) {
    if (detected <= 0) {
        matched_fraction = 1.0f;
        expected_fraction = 1.0f;
        return;
    }
    matched_fraction = static_cast<float>(matches) / static_cast<float>(detected);
    // 31 detections give 0 and 999 give 1. The value -1 lies below any real fraction, so
    // steer_noise_level then only lowers the threshold.
    expected_fraction =
        detected > 30 ? static_cast<float>(std::log(detected - 30.0) / std::log(969.0)) : -1.0f;
}

int steer_noise_level(int noise_level, float matched_fraction, float expected_fraction) {
    const float r = matched_fraction;
    const float e = expected_fraction;
    if (r < e - 0.1f && noise_level < 30) ++noise_level;
    // Tests the level already raised above: 12 can go to 14, but 29 stops at 30.
    if (r < e - 0.2f && noise_level >= 13 && noise_level <= 29) ++noise_level;
    if (r > e + 0.1f && noise_level > 5) --noise_level;
    if (r > e + 0.2f && noise_level > 12) --noise_level;
    return noise_level;
}

} // namespace astro
