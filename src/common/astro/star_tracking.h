// One star tracking pass: the stars of the star image are extracted, the catalog stars of the
// field listed down to the running catalog limit, the two matched, the star display drawn, the
// limiting magnitude estimated, the matched stars appended to the night's new reference star
// file, and the catalog limit and the star detection threshold steered for the next pass.
#pragma once

#include "common/astro/field_stars.h"
#include "common/astro/photometry_fit.h"
#include "common/astro/plate.h"
#include "common/astro/star_extraction.h"
#include "common/astro/star_matching.h"
#include "common/core/grey_view.h"

namespace astro {

// What a pass needs from the run: the field star list and the new reference star file.
class StarTrackingIo {
  public:
    virtual ~StarTrackingIo() = default;
    // Lists the catalog stars of the field down to limit_mag (brightest first); false, with the
    // list left empty, when the catalog is unavailable.
    virtual bool list_field_stars(float limit_mag, FieldStarList& list) = 0;
    // Writes the header of the new reference star file with the current star detection
    // threshold (the first pass of the run).
    virtual void write_reference_header(int noise_level) = 0;
    // Appends one star line.
    virtual void write_reference_star(int index, const ReferenceStar& star) = 0;
};

// What a pass keeps for the next one. The run sets noise_level (the NoiseLevel of the reference
// star file) before the first pass; star detection reads it between passes.
struct StarTrackingState {
    bool header_pending = true; // the first pass writes the header
    int star_counter = 0;       // star lines appended so far
    float catalog_limit_mag = 0;
    int noise_level = 10;
    float matched_fraction = 1;
    float expected_fraction = 1;
};

struct StarTrackingSettings {
    PhotometricCoefficients photometry; // of the plate: A, B and the faintest reference magnitude
    float max_star_diameter_px = 5;
    int frames_per_second = 25; // 25 PAL, 30 NTSC
    float mean_l1o_arcmin = 1;  // E
    int field_deg = 30;         // F
};

struct StarTrackingResult {
    float faintest_listed_mag = 0; // RLM: the last listed star, 0 when none
    int listed = 0;                // #RS
    int detected = 0;              // #DS
    int matched = 0;               // #IS
    float limit_mag = 0;           // LM, 0 when there is no estimate
};

// The lists of a pass (about 70 KB): allocate once.
struct StarTrackingWork {
    DetectedStarList detected;
    FieldStarList listed;
    StarMatches matches;
};

// One pass over the star image `stars` (consumed, then cleared and redrawn as the star display;
// its size is the image size W x H), taken for the current frame `frame` with row_frames[y] the
// frame at which row y was built:
// 1. on the first pass the header is written, the counter reset and the catalog limit set to
//    first_catalog_limit;
// 2. extract_stars; 3. the field star list at the catalog limit; 4. refer_to_row_instants;
// 5. match_radius_sq_px; 6-8. match_stars and draw_star_marks; 9. limit_estimate;
// 10. with more than 4 pairs or an estimate above 1 mag, one star line per pair (catalog
//     magnitude, B-V, detected pixel sum, listed right ascension and declination, detected
//     centroid); 11. next_catalog_limit; 12. star_fractions; 13. steer_noise_level.
StarTrackingResult track_stars(const StarTrackingSettings& settings, StarTrackingState& state,
                               int frame, const int* row_frames, const core::GreyView& stars,
                               StarTrackingIo& io, StarTrackingWork& work);

} // namespace astro
