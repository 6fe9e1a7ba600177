// The time law of a meteor: its angle along the trail as a function of time.
#pragma once

namespace stelor::meteor {

// Least-squares fit of angle against time over the n points whose rejected flag is 0: a straight
// line with fewer than 8 such points, else a parabola a t^2 + b t + c (normal equations; Press et
// al., Numerical Recipes, 2nd ed., sec. 15.4). Writes the fitted angle of every point, rejected
// ones included, and returns the slope at the time of point 0 (angle units per second).
// The sums are formed about the time of point 0, which gives the same polynomial with less
// rounding. Fewer than two distinct times give a constant (the mean angle) and slope 0.
double time_law_fit(int n, const double* times, const double* angles, const int* rejected,
                    double* fitted);

} // namespace stelor::meteor
