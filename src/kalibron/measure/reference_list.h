// The measuring tool's reference star list: the accepted stars of all images followed by the
// candidate of the selection, with one position error per record.
#pragma once

#include <cstdint>

namespace kalibron::measure {

// 99,999 accepted stars and the candidate.
constexpr int max_reference_records = 100000;

struct RefStarRecord {
    std::int32_t catalog_number = 0; // 0 for records read from an existing file
    float mag = 0.0f;
    float bv = 0.0f;
    std::int32_t pixel_sum = 0; // 0 for a star taken for position only (written "---")
    // The catalog position turned back by the image's sidereal offset about the pole of date
    // (measure::turn_by_offset): where the first image saw the star.
    float fit_ra_hours = 0.0f;
    float dec_deg = 0.0f;
    float catalog_ra_hours = 0.0f;
    float x_px = 0.0f;
    float y_px = 0.0f;
    std::int32_t pixel_count = 0; // 0 for position only
};

struct ReferenceList {
    int count = 0; // records, the candidate included while an image is measured
    RefStarRecord records[max_reference_records];
    // Position error of each record, arcminutes (leave-one-out); the candidate's is 0. One entry
    // per record, the candidate's slot included.
    float error_arcmin[max_reference_records] = {};
    float mean_error_arcmin = 1.0f;
};

} // namespace kalibron::measure
