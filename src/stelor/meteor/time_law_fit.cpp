/*
 * Fits angle against time by least squares and returns the slope at the first time. It tries a
 * parabola, falls back to a line and then to the mean, as the number and spread of accepted points
 * allow.
 */
#include "stelor/meteor/time_law_fit.h"

#include <cmath>

namespace stelor::meteor {

double time_law_fit(int n, const double* times, const double* angles, const int* rejected,
                    double* fitted) {
    if (n <= 0) return 0.0;
    // The returned slope refers to this time even if point 0 is rejected.
    const double t0 = times[0];
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, sy = 0, sxy = 0, sx2y = 0;
    for (int i = 0; i < n; ++i) {
        // Rejected points stay out of the sums but still get a fitted value below.
        if (rejected != nullptr && rejected[i] != 0) continue;
        const double x = times[i] - t0, y = angles[i];
        s0 += 1;
        s1 += x;
        s2 += x * x;
        s3 += x * x * x;
        s4 += x * x * x * x;
        sy += y;
        sxy += x * y;
        sx2y += x * x * y;
    }
    double a = 0.0, b = 0.0, c = 0.0;
    bool done = false;
    if (s0 >= 8) {
        // Normal equations  [s4 s3 s2; s3 s2 s1; s2 s1 s0] (a b c) = (sx2y sxy sy).
        const double det =
            s4 * (s2 * s0 - s1 * s1) - s3 * (s3 * s0 - s1 * s2) + s2 * (s3 * s1 - s2 * s2);
        // Makes the singularity test independent of the time unit; too few distinct times fail it.
        const double scale = s4 * s2 * s0;
        if (std::fabs(det) > 1e-12 * scale && det != 0.0) {
            a = (sx2y * (s2 * s0 - s1 * s1) - s3 * (sxy * s0 - s1 * sy) +
                 s2 * (sxy * s1 - s2 * sy)) /
                det;
            b = (s4 * (sxy * s0 - s1 * sy) - sx2y * (s3 * s0 - s1 * s2) +
                 s2 * (s3 * sy - sxy * s2)) /
                det;
            c = (s4 * (s2 * sy - s1 * sxy) - s3 * (s3 * sy - sxy * s2) +
                 sx2y * (s3 * s1 - s2 * s2)) /
                det;
            done = true;
        }
    }
    if (!done && s0 > 0) {
        const double den = s0 * s2 - s1 * s1;
        // Equal times leave the slope at 0. Points (0, 3) and (1, 5) give b = 2, c = 3.
        if (den > 1e-12 * s0 * s2 && den != 0.0) {
            b = (s0 * sxy - s1 * sy) / den;
            c = (sy - s1 * b) / s0;
        } else {
            c = sy / s0;
        }
    }
    for (int i = 0; i < n; ++i) {
        const double x = times[i] - t0;
        fitted[i] = a * x * x + b * x + c;
    }
    return b; // slope b + 2 a x at x = 0 (the time of point 0)
}

} // namespace stelor::meteor
