// How a frame is tied to the reference instant of the plate: how the camera follows the sky, the
// reference instant and the drift frame, read from the reference star file. The instant of the
// frame being mapped is passed to the mapping; the mapping keeps its drift cache and the elapsed
// sidereal time of its last call here.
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

// The turn of the sky for one date and elapsed time (sky_turn_matrix), refreshed when either
// changes.
struct SkyTurnCache {
    bool valid = false;
    double t_cent = 0.0;
    double elapsed_sidereal_hours = 0.0;
    double matrix[3][3] = {};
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
    DriftCache drift_cache;
    SkyTurnCache sky_turn;
    // Sidereal hours from the reference instant to the frame, set by pixel_to_sky.
    double elapsed_sidereal_hours = 0.0;
};

} // namespace astro
