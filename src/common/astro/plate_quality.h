#pragma once

namespace astro {

// Results of the plate computation that the detection run keeps.
struct PlateQuality {
    int frame_size_deg = 0;       // vertical field of view, whole degrees
    float mean_l1o_arcmin = 1.0f; // mean leave-one-out error (1.0 when it came out 0)
    float mean_oc_arcmin = 0.0f;  // mean O-C against the final fit
};

} // namespace astro
