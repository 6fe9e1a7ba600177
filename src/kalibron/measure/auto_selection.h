// Automatic pairing of the selection: every detected star with an unambiguous catalog partner
// is accepted, the plate fitted, and the worst outliers by their leave-one-out errors removed
// one by one until the solution is sound.
#pragma once

#include "kalibron/measure/field_solver.h"
#include "kalibron/measure/selection.h"
#include "kalibron/measure/selection_keys.h"

namespace kalibron::measure {

// A sound solution: at least this many stars and a mean leave-one-out error of at most 1.5
// pixels and at most 10' (where stelor warns of poor astrometry).
constexpr int auto_min_stars = 8;
constexpr double auto_max_mean_error_px = 1.5;
constexpr double auto_max_mean_error_arcmin = 10.0;
// Stars of the image paired at most (the heaviest).
constexpr int auto_max_stars = 250;

struct AutoSelectionResult {
    bool sound = false;
    int stars = 0;   // accepted stars of the image
    int removed = 0; // outliers removed
    float mean_error_arcmin = 0.0f;
    float arcmin_per_px = 0.0f; // scale at the plate circle's centre
};

// Replaces the image's accepted stars (from first_index on) by automatic pairs of the detected
// stars `all` (the full detection, heaviest last) with the visible list. With the camera of an
// automatic field identification (else null) the catalog stars are placed by it (within 2 px,
// the next catalog star at least twice as far); without, a first round by pixel distance to the
// projected catalog (within 3 px, the same test) is followed by rounds by sky distance through
// the fitted plate (within 2.5 px). Each catalog star goes to one image star only. Brightness is
// measured on fit.raw. Order 3 from 20 stars (order 1 below); while the largest leave-one-out
// error exceeds 2.5 times the mean error the star with it is removed (the D key); at the end
// order 3 stays only when its mean leave-one-out error is below that of order 1. The candidate
// is appended again at the end. The list holds the pairs also when they are not sound.
AutoSelectionResult auto_select(Selection& s, SelectionFit& fit, const DetectedStars& all,
                                const SolvedCamera* camera);

} // namespace kalibron::measure
