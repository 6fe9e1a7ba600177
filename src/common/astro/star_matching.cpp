/*
 * Pairs catalog stars with detected stars by position and draws the outcome. match_stars records
 * the pairs and a taken flag for every star of both lists; draw_star_marks reads these by index,
 * so it needs the same two lists, unchanged since the matching. refer_to_row_instants alters only
 * right ascensions, so it has no influence on which stars pair up.
 */
#include "common/astro/star_matching.h"

#include "common/platform/overlay_drawing.h"

#include <cmath>
#include <cstring>

namespace astro {

void refer_to_row_instants(FieldStarList& list, int frame, const int* row_frames, int height,
                           int frames_per_second) {
    if (row_frames == nullptr || height <= 0 || frames_per_second <= 0) return;
    for (int i = 0; i < list.count; ++i) {
        FieldStar& star = list.rows[i];
        int row = static_cast<int>(std::floor(star.y + 0.5f));
        if (row < 0) row = 0;
        if (row >= height) row = height - 1;
        // At 25 frames per second a row built 450 frames ago is 18 s old, which adds 0.005 h.
        double ra = star.ra_hours +
                    static_cast<double>(frame - row_frames[row]) / frames_per_second / 3600.0;
        // Truncation, not rounding: 5.12349 becomes 5.1234. It precedes the wrap, which takes off
        // a single turn and so expects a sum below 48 h.
        ra = std::floor(ra * 10000.0) / 10000.0;
        if (ra >= 24.0) ra -= 24.0;
        star.ra_hours = static_cast<float>(ra);
    }
}

// With E = 2, H = 480 and F = 30, rho is 2.67 and the result 7.11. With E = 1, rho is 1.33 and its
// square 1.78, so the minimum of 2 applies.
float match_radius_sq_px(float mean_l1o_arcmin, int height, int field_deg) {
    if (field_deg <= 0) return 2.0f;
    const float rho =
        mean_l1o_arcmin * 5.0f / 60.0f * static_cast<float>(height) / static_cast<float>(field_deg);
    const float g = rho * rho;
    return g < 2.0f ? 2.0f : g;
}

// Every call starts from cleared flags, so a StarMatches can be reused. A listed star adds at most
// one pair, which keeps the pairs within their array as long as the list fits its own capacity.
// Pairs come out in list order.
void match_stars(const FieldStarList& listed, const DetectedStarList& detected, float radius_sq,
                 StarMatches& matches) {
    matches.count = 0;
    matches.first_matched_listed = 9999;
    std::memset(matches.listed_matched, 0, sizeof matches.listed_matched);
    std::memset(matches.detected_matched, 0, sizeof matches.detected_matched);
    for (int j = 0; j < listed.count; ++j) {
        const FieldStar& star = listed.rows[j];
        int nearest = -1;
        float nearest_sq = 0;
        for (int k = 0; k < detected.count; ++k) {
            // A detected star serves one listed star only; a later, nearer listed star cannot win
            // it back.
            if (matches.detected_matched[k]) continue;
            const float dx = detected.rows[k].x - star.x;
            const float dy = detected.rows[k].y - star.y;
            const float d2 = dx * dx + dy * dy;
            // The strict comparison leaves a tie with the lower detected index.
            if (nearest < 0 || d2 < nearest_sq) {
                nearest = k;
                nearest_sq = d2;
            }
        }
        // A distance exactly at the radius is no match, and the negated form also turns away a NaN
        // distance.
        if (nearest < 0 || !(nearest_sq < radius_sq)) continue;
        matches.pairs[matches.count++] = {j, nearest};
        matches.listed_matched[j] = true;
        matches.detected_matched[nearest] = true;
        if (matches.first_matched_listed == 9999) matches.first_matched_listed = j;
    }
}

namespace {

// Floor rather than a plain cast keeps positions left of or above the image from shifting toward
// zero: -0.5 becomes -1, not 0.
void draw_x(const core::GreyView& view, float x, float y, int t, std::uint8_t value) {
    const auto f = [](float v) { return static_cast<int>(std::floor(v)); };
    platform::draw_line(value, view, f(x - t), f(y - t), f(x + t), f(y + t), false, false);
    platform::draw_line(value, view, f(x + t), f(y - t), f(x - t), f(y + t), false, false);
}

// Brighter stars get larger rings: with a faintest magnitude of 9.0, a star of 6.3 gives
// floor(2.7) + 2 = 4.
int ring_size(float faintest_ref_mag, float mag) {
    return static_cast<int>(std::floor(faintest_ref_mag - mag)) + 2;
}

// For 9.0 and 6.3 this is floor(2.35) = 2. A star more than two magnitudes fainter than the
// reference gives a negative size, so callers that need a visible X must set a minimum.
int x_half_size(float faintest_ref_mag, float mag) {
    return static_cast<int>(std::floor((faintest_ref_mag - mag + 2.0f) / 2.0f));
}

} // namespace

void draw_star_marks(const core::GreyView& view, const FieldStarList& listed,
                     const DetectedStarList& detected, const StarMatches& matches,
                     float faintest_ref_mag) {
    if (view.pixels == nullptr) return;
    // Clears width bytes per row, not the whole stride, so bytes between rows of a larger buffer
    // stay as they are.
    for (int y = 0; y < view.height; ++y) std::memset(view.row(y), 0, view.width);
    for (int i = 0; i < matches.count; ++i) {
        const FieldStar& star = listed.rows[matches.pairs[i].listed];
        const DetectedStar& found = detected.rows[matches.pairs[i].detected];
        platform::draw_diamond(view, static_cast<int>(std::floor(star.x + 0.5f)),
                               static_cast<int>(std::floor(star.y + 0.5f)),
                               ring_size(faintest_ref_mag, star.magnitude), 255, false);
        int t = x_half_size(faintest_ref_mag, found.mag);
        if (t < 1) t = 1;
        draw_x(view, found.x, found.y, t, 255);
    }
    for (int j = 0; j < listed.count; ++j) {
        if (matches.listed_matched[j]) continue;
        const FieldStar& star = listed.rows[j];
        platform::draw_diamond(view, static_cast<int>(std::floor(star.x)),
                               static_cast<int>(std::floor(star.y)),
                               ring_size(faintest_ref_mag, star.magnitude), 64, false);
    }
    for (int k = 0; k < detected.count; ++k) {
        if (matches.detected_matched[k]) continue;
        const DetectedStar& found = detected.rows[k];
        draw_x(view, found.x, found.y, x_half_size(faintest_ref_mag, found.mag), 64);
    }
}

} // namespace astro
