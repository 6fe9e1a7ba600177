// Matching the catalog stars of the field with the detected stars of a star image, and the marks
// that show the result in the star display.
#pragma once

#include "common/astro/field_stars.h"
#include "common/astro/star_extraction.h"
#include "common/core/grey_view.h"

namespace astro {

// Refers every listed star's right ascension to the instant at which its image row was taken:
// ra += (frame - row_frames[floor(y + 0.5)]) / frames_per_second / 3600 hours, then truncated to
// 1e-4 h and brought below 24 h. Rows outside 0..height - 1 are clamped to the image.
// A star image is built one row per frame, so a row is up to H frames older than the frame the
// list was made for; the stars of that row stood further east in the picture by that much sky
// rotation.
void refer_to_row_instants(FieldStarList& list, int frame, const int* row_frames, int height,
                           int frames_per_second);

// The squared match radius in pixels: rho = E * 5 / 60 * H / F (five times the mean
// leave-one-out error E in arcminutes at the vertical scale of H pixels over F degrees), squared,
// and at least 2. A field of 0 degrees gives 2.
float match_radius_sq_px(float mean_l1o_arcmin, int height, int field_deg);

struct StarPair {
    int listed = 0;   // index in the field star list
    int detected = 0; // index in the detected star list
};

struct StarMatches {
    int count = 0;
    int first_matched_listed = 9999; // index of the first listed star that found a partner
    StarPair pairs[kFieldStarCapacity];
    bool listed_matched[kFieldStarCapacity] = {};
    bool detected_matched[kDetectedStarCapacity] = {};
};

// Greedy matching in list order (brightest first): each listed star takes the nearest detected
// star not yet taken when its squared distance is below radius_sq.
void match_stars(const FieldStarList& listed, const DetectedStarList& detected, float radius_sq,
                 StarMatches& matches);

// Clears `view` and draws the result: for each pair a diamond ring of value 255 at the catalog
// star (floor(x + 0.5), floor(y + 0.5)) of size floor(faintest - catalog mag) + 2 and an X of
// value 255 at the detected star with half-size t = max(1, floor((faintest - mag + 2) / 2));
// then rings of value 64 at the unmatched listed stars (floor x, floor y) and X's of value 64,
// half-size floor((faintest - mag + 2) / 2), at the unmatched detected stars. `faintest_ref_mag`
// is the faintest reference star magnitude of the plate.
void draw_star_marks(const core::GreyView& view, const FieldStarList& listed,
                     const DetectedStarList& detected, const StarMatches& matches,
                     float faintest_ref_mag);

} // namespace astro
