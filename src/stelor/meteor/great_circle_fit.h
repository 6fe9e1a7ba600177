// The sky fit of a meteor: the great circle through its points, the time law along it, the
// points dropped as outliers, the fit accuracy and the angular velocity.
#pragma once

#include <cstdint>

namespace stelor::meteor {

// Most points a track holds.
inline constexpr int max_track_points = 301;

// The result of the trail fit.
struct TrailFit {
    int used_points = 0;                     // points kept by the fit
    double angular_velocity_deg_per_s = 0.0; // slope of the time law at the first point
    double accuracy_deg = 0.0;               // rms distance of the used points from the trail
    double pole_ra_hours = 0.0;              // pole of the fitted great circle (n > 2)
    double pole_dec_deg = 0.0;
};

// Inputs of the fit: n points (at most max_track_points) with their times (seconds within the
// minute; a time below its predecessor is taken 60 s later) and sky positions.
struct TrailPoints {
    int n = 0;
    const float* seconds = nullptr;
    const float* ra_hours = nullptr;
    const float* dec_deg = nullptr;
};

// Fits the trail. One point: velocity 0. Two points: their angular distance over their time
// difference, accuracy 0. More: the pole of the great circle is the sum over all pairs of used
// points of (t_k - t_j) (u_j x u_k), normalised, so that the motion runs in the positive sense
// about it; each point's angle along the circle is fitted against time (time_law_fit), and while
// the largest residual exceeds outlier_limit_deg (two pixels' worth of angle: 2 FrameSize/H), more
// than 3 points and more than n/2 points are used, that point is rejected and the fit repeated.
// Writes the fitted position of every point (rejected ones included; the measured positions for
// n <= 2) and the rejected flags. Returns false when the points do not define a great circle (all
// at one sky position); the outputs then hold the measured positions.
bool trail_fit(const TrailPoints& points, double outlier_limit_deg, float* fitted_ra_hours,
               float* fitted_dec_deg, std::int32_t* rejected, TrailFit& out);

} // namespace stelor::meteor
