/*
 * Measures how a track moves through the image and prepares the numbers for reporting.
 * measure_image_motion calls direction_angle for every pair of points and averages the results;
 * its direction may lie outside 0..360, and position_angle brings it back into that range.
 */
#include "stelor/meteor/meteor_direction.h"

#include <cmath>

namespace stelor::meteor {

namespace {
constexpr double kDegreesPerRadian = 57.29577951308232;
}

float direction_angle(float x1, float y1, float x2, float y2) {
    double a = 0.0;
    if (x2 == x1) {
        // A vertical line is handled apart, as its slope would divide by zero.
        a = y2 <= y1 ? 270.0 : 90.0;
    } else {
        // atan covers only -90 to 90 degrees, so leftward directions get 180 added: from (0, 0) to
        // (-1, -1), 45 becomes 225. To (1, -1), -45 becomes 315.
        a = std::atan((static_cast<double>(y2) - y1) / (static_cast<double>(x2) - x1)) *
            kDegreesPerRadian;
        if (x2 < x1) a += 180.0;
        if (a < 0.0) a += 360.0;
        if (a >= 360.0) a -= 360.0;
    }
    float f = static_cast<float>(a);
    // A double just below 360 can round up to 360 as a float.
    return f >= 360.0f ? 0.0f : f;
}

ImageMotion measure_image_motion(int n, const float* x, const float* y, const float* seconds,
                                 int width, int height, double field_height_deg) {
    ImageMotion m;
    if (n < 2 || width <= 0 || height <= 0) return m;
    double sum_dt = 0.0, sum_d = 0.0, sum_a_dt = 0.0;
    bool low = false, high = false;
    const double sx = 2.0 * width, sy = 2.0 * height;
    for (int j = 0; j < n; ++j) {
        for (int k = j + 1; k < n; ++k) {
            const double dt = static_cast<double>(seconds[k]) - seconds[j];
            const double dx = static_cast<double>(x[k]) - x[j];
            const double dy = static_cast<double>(y[k]) - y[j];
            const double d = std::sqrt(dx * dx + dy * dy);
            double a =
                direction_angle(static_cast<float>(x[j] / sx), static_cast<float>(1.0 - y[j] / sy),
                                static_cast<float>(x[k] / sx), static_cast<float>(1.0 - y[k] / sy));
            if (j == 0 && k == 1) {
                low = a < 90.0;
                high = a > 270.0;
            }
            // Without this, directions around 0 would cancel out: 350 and 10 average to 180, but
            // as 350 and 370 to 360.
            if (low && a > 270.0) a -= 360.0;
            if (high && a < 90.0) a += 360.0;
            sum_dt += dt;
            sum_d += d;
            sum_a_dt += a * dt;
        }
    }
    // Written as a negation so that a NaN sum also returns the zero result.
    if (!(sum_dt > 0.0)) return m;
    m.direction_deg = sum_a_dt / sum_dt;
    // With a 60 degree field over 288 pixels, 96 pixels per second give 20 degrees per second.
    m.velocity_deg_per_s = field_height_deg * (sum_d / sum_dt) / height;
    return m;
}

double position_angle(double direction_deg, double offset_deg) {
    double d = direction_deg + offset_deg;
    if (!std::isfinite(d)) return 0.0;
    // fmod keeps the sign, so -30 stays negative and becomes 330 in the next step.
    d = std::fmod(d, 360.0);
    if (d < 0.0) d += 360.0;
    return d >= 360.0 ? 0.0 : d;
}

double normalised_x(double x, int width) {
    return width > 1 ? x / (width - 1) : 0.0;
}

double normalised_y(double y, int height) {
    return height > 1 ? 1.0 - y / (height - 1) : 0.0;
}

} // namespace stelor::meteor
