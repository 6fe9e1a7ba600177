#include "common/astro/photometry.h"

#include <cmath>
#include <cstdio>

namespace astro {
namespace {

constexpr int bin_count = 200;

// Least-squares line y = slope x + intercept from running sums in extended precision. A set
// whose x values are all equal has no slope: slope 0 and the mean of y.
struct LineSums {
    long double n = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;

    void add(double x, double y) {
        n += 1;
        sx += x;
        sxx += x * x;
        sy += y;
        sxy += x * y;
    }
    void solve(float& slope, float& intercept) const {
        const long double denominator = sxx * n - sx * sx;
        const long double s = denominator != 0 ? (sxy * n - sx * sy) / denominator : 0;
        slope = static_cast<float>(s);
        intercept = static_cast<float>(n > 0 ? (sy - sx * s) / n : 0);
    }
};

int magnitude_bin(double mag) {
    const double b = std::floor(10.0 * mag) + 100.0;
    if (!(b >= 0.0)) return 0;
    if (b > bin_count - 1) return bin_count - 1;
    return static_cast<int>(b);
}

// Binned fit of A and B on the magnitudes m + C (B-V) + D (with C = D = 0 for catalog
// magnitudes). Returns the number of points.
int binned_fit(const Plate& plate, float colour_slope, float colour_offset, float& slope,
               float& intercept) {
    int count[bin_count] = {};
    double sum_log[bin_count] = {};
    for (int i = 0; i < plate.star_count; ++i) {
        const ReferenceStar& star = plate.stars[i];
        if (star.sum <= 0) continue;
        const double mag = star.mag + colour_slope * star.bv + colour_offset;
        const int bin = magnitude_bin(mag);
        ++count[bin];
        sum_log[bin] += std::log10(static_cast<double>(star.sum));
    }
    int lo = -1, hi = -1;
    for (int bin = 1; bin < bin_count; ++bin) {
        if (count[bin] == 0) continue;
        if (lo < 0) lo = bin;
        hi = bin;
    }
    if (lo < 0) return 0;
    const int trim = (hi - lo) / 10;
    lo += trim;
    hi -= trim;
    LineSums line;
    int points = 0;
    for (int bin = lo; bin <= hi; ++bin) {
        if (count[bin] == 0) continue;
        line.add(sum_log[bin] / count[bin], (bin - 100) / 10.0 + 0.05);
        ++points;
    }
    line.solve(slope, intercept);
    return points;
}

} // namespace

int photometric_calibration(Plate& plate) {
    float a = 0, b = 0;
    const int first = binned_fit(plate, 0.0f, 0.0f, a, b);
    if (first < 2) return first;
    float faintest = 0.0f;
    LineSums colour;
    for (int i = 0; i < plate.star_count; ++i) {
        const ReferenceStar& star = plate.stars[i];
        if (star.sum <= 0) continue;
        if (star.mag > faintest) faintest = star.mag;
        colour.add(star.bv, a * std::log10(static_cast<double>(star.sum)) + b - star.mag);
    }
    float c = 0, d = 0;
    colour.solve(c, d);
    const int last = binned_fit(plate, c, d, a, b);
    plate.photometric_slope = a;
    plate.photometric_zero_point = b;
    plate.colour_slope = c;
    plate.colour_offset = d;
    plate.faintest_mag = faintest;
    plate.nominal_limiting_mag = star_magnitude(plate, 15.0f);
    return last;
}

float star_magnitude(const Plate& plate, float sum) {
    return static_cast<float>(plate.photometric_slope * std::log10(static_cast<double>(sum)) +
                              plate.photometric_zero_point);
}

bool photometric_residual(const Plate& plate, const ReferenceStar& star, float& residual_mag) {
    if (star.sum <= 0) return false;
    residual_mag = static_cast<float>(
        star_magnitude(plate, static_cast<float>(star.sum)) -
        (star.mag + static_cast<double>(plate.colour_slope) * star.bv + plate.colour_offset));
    return true;
}

float photometric_rms(const Plate& plate) {
    double sum = 0.0;
    int n = 0;
    for (int i = 0; i < plate.star_count; ++i) {
        float r = 0;
        if (!photometric_residual(plate, plate.stars[i], r)) continue;
        sum += static_cast<double>(r) * r;
        ++n;
    }
    return n > 0 ? static_cast<float>(std::sqrt(sum / n)) : 0.0f;
}

void report_photometry(const Plate& plate, platform::MessageSink& sink) {
    char text[260];
    const float a = plate.photometric_slope, b = plate.photometric_zero_point;
    if (b < 0.0f)
        std::snprintf(text, sizeof text, "Photometric equation    : %.3f log(pixelsum) - %.3f\n", a,
                      -b);
    else
        std::snprintf(text, sizeof text, "Photometric equation    : %.3f log(pixelsum) + %.3f\n", a,
                      b);
    sink.message(text);
    const float c = plate.colour_slope, d = plate.colour_offset;
    if (d < 0.0f)
        std::snprintf(text, sizeof text, "Color index correction  : %.3f (B-V) - %.3f\n", c, -d);
    else
        std::snprintf(text, sizeof text, "Color index correction  : %.3f (B-V) + %.3f\n", c, d);
    sink.message(text);
    std::snprintf(text, sizeof text, "Nominal lim. magnitude  : %.1f mag\n\n",
                  plate.nominal_limiting_mag);
    sink.message(text);
}

} // namespace astro
