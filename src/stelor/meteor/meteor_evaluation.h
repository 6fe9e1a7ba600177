// The evaluation of one finished track up to the decision: the image measurement, the sky fit
// when the run computes sky coordinates, the local scale and whether the track is a meteor.
#pragma once

#include <cstdint>

#include "stelor/meteor/great_circle_fit.h"

namespace stelor::meteor {

// The track's points as plain arrays (n of them, at most max_track_points).
struct TrackPoints {
    int n = 0;
    const float* x = nullptr; // pixels
    const float* y = nullptr;
    const float* seconds = nullptr;
    const float* ra_hours = nullptr; // with sky coordinates only
    const float* dec_deg = nullptr;
};

// Settings of the evaluation (configuration keys in the comments).
struct EvaluationSettings {
    int width = 384; // working frame size, pixels
    int height = 288;
    bool sky_coordinates = false;             // EquatorialCoordinates
    int minimum_frame_count = 3;              // MinimumFrameCount
    double minimum_velocity_deg_per_s = 2.0;  // MinimumMeteorVelocity
    double maximum_velocity_deg_per_s = 45.0; // MaximumMeteorVelocity
    double field_height_deg = 60.0;           // FrameSize
    const float* scale_grid = nullptr;        // one factor per 4 x 4 cell; null: 1 everywhere
    int scale_cells = 0;
};

// Outputs of the sky fit, written into the caller's arrays (n entries each).
struct TrailOutputs {
    float* fitted_ra_hours = nullptr;
    float* fitted_dec_deg = nullptr;
    std::int32_t* rejected = nullptr;
};

struct TrackEvaluation {
    bool meteor = false;
    double direction_deg = 0.0;      // image direction before the position angle offset
    double velocity_deg_per_s = 0.0; // image velocity, or the fitted angular velocity
    double local_scale = 1.0;
    bool fitted = false; // the sky fit ran (sky coordinates, at least the minimum points, n > 1)
    bool fit_ok = true;  // false: the points define no great circle (the track is rejected)
    TrailFit trail;
};

// Runs the image measurement and, with sky coordinates, the trail fit (outlier limit two pixels'
// worth of angle, 2 FrameSize/H) when the track has at least MinimumFrameCount points and more
// than one; takes the local scale at point n/2 and decides with is_meteor. A track whose points
// define no great circle is rejected.
TrackEvaluation evaluate_track(const TrackPoints& points, const EvaluationSettings& settings,
                               const TrailOutputs& outputs);

} // namespace stelor::meteor
