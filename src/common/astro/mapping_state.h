// The run state that ties a frame to the reference instant of the plate: how the camera follows
// the sky, the reference instant, the drift frame and the time of the frame being mapped. The
// detection run owns it and updates the frame time; the mapping stores the elapsed sidereal time
// in it.
#pragma once

namespace astro {

enum class OperationMode : int { unguided = 0, guided = 1, drifting = 2 };

// Sines and cosines of the two drift angles, refreshed when the angles change.
struct DriftCache {
    bool valid = false;
    float a_deg = 0.0f;
    float b_deg = 0.0f;
    double sin_a = 0.0, cos_a = 1.0;
    double sin_b = 0.0, cos_b = 1.0;
};

struct MappingState {
    OperationMode mode = OperationMode::guided;
    // Reference instant (observer's clock), unguided and drifting modes.
    int reference_year = 2000;
    int reference_month = 1;
    int reference_day = 1;
    int reference_hour = 0;
    int reference_minute = 0;
    int reference_second = 0;
    // Drift frame angles (degrees) and drift rate, drifting mode.
    float drift_a_deg = 0.0f;
    float drift_b_deg = 0.0f;
    float drift_c = 0.0f;
    // Date and time of the frame being mapped.
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    float seconds = 0.0f;
    DriftCache drift_cache;
    // Sidereal hours from the reference instant to the frame, set by pixel_to_sky.
    double elapsed_sidereal_hours = 0.0;
};

} // namespace astro
