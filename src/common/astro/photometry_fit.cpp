#include "common/astro/photometry_fit.h"

#include <cmath>
#include <cstdio>

namespace astro {

namespace {

constexpr int kBins = 200;

// Running sums of a least-squares line.
struct LineSums {
    long double sx = 0, sxx = 0, sy = 0, sxy = 0;
    int n = 0;

    void add(float x, float y) {
        sx += x;
        sxx += static_cast<long double>(x) * x;
        sy += y;
        sxy += static_cast<long double>(x) * y;
        ++n;
    }

    LinearFitResult fit() const {
        LinearFitResult r;
        if (n <= 0) return r;
        const long double denominator = sxx * n - sx * sx;
        if (n < 2 || denominator == 0) {
            r.intercept = static_cast<float>(sy / n);
            return r;
        }
        const float slope = static_cast<float>((sxy * n - sx * sy) / denominator);
        r.slope = slope;
        r.intercept = static_cast<float>((sy - sx * slope) / n);
        r.determined = true;
        return r;
    }
};

int magnitude_bin(float m) {
    const float b = std::floor(10.0f * m) + 100.0f;
    if (!(b > 0.0f)) return 0; // also catches NaN
    if (b > kBins - 1) return kBins - 1;
    return static_cast<int>(b);
}

bool has_sum(const PhotometryStar& s) {
    return s.pixel_sum > 0.0f;
}

// The brightness fit on magnitudes m + C (B-V) + D: bins, trimmed range, one point per occupied
// bin. Returns the fit and its number of points.
LinearFitResult brightness_fit(const PhotometryStar* stars, int count, float c, float d,
                               int& points) {
    int counts[kBins] = {};
    double sums[kBins] = {};
    for (int i = 0; i < count; ++i) {
        if (!has_sum(stars[i])) continue;
        const float m = stars[i].magnitude + c * stars[i].b_v + d;
        const int bin = magnitude_bin(m);
        ++counts[bin];
        sums[bin] += std::log10(stars[i].pixel_sum);
    }
    int lo = -1, hi = -1;
    for (int bin = 1; bin < kBins; ++bin) {
        if (counts[bin] == 0) continue;
        if (lo < 0) lo = bin;
        hi = bin;
    }
    LineSums line;
    if (lo >= 0) {
        const int trim = (hi - lo) / 10;
        lo += trim;
        hi -= trim;
        for (int bin = lo; bin <= hi; ++bin) {
            if (counts[bin] == 0) continue;
            const float x = static_cast<float>(sums[bin] / counts[bin]);
            const float y = (bin - 100) / 10.0f + 0.05f;
            line.add(x, y);
        }
    }
    points = line.n;
    return line.fit();
}

} // namespace

LinearFitResult linear_fit(int n, const float* x, const float* y) {
    LineSums line;
    for (int i = 0; i < n; ++i) line.add(x[i], y[i]);
    return line.fit();
}

PhotometryFit photometric_calibration(const PhotometryStar* stars, int count, float* residuals) {
    PhotometryFit result;
    PhotometricCoefficients& k = result.coefficients;
    for (int i = 0; i < count; ++i) {
        if (has_sum(stars[i]) && stars[i].magnitude > k.faintest_mag)
            k.faintest_mag = stars[i].magnitude;
    }

    int points = 0;
    LinearFitResult first = brightness_fit(stars, count, 0.0f, 0.0f, points);

    LineSums colour;
    for (int i = 0; i < count; ++i) {
        if (!has_sum(stars[i])) continue;
        const float y =
            first.slope * std::log10(stars[i].pixel_sum) + first.intercept - stars[i].magnitude;
        colour.add(stars[i].b_v, y);
    }
    const LinearFitResult colour_fit = colour.fit();
    k.color_slope = colour_fit.slope;
    k.color_offset = colour_fit.intercept;

    const LinearFitResult final_fit =
        brightness_fit(stars, count, k.color_slope, k.color_offset, points);
    k.slope = final_fit.slope;
    k.zero_point = final_fit.intercept;
    result.points = points;

    long double squares = 0;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        float r = 0.0f;
        if (has_sum(stars[i])) {
            r = star_magnitude(k, stars[i].pixel_sum) -
                (stars[i].magnitude + k.color_slope * stars[i].b_v + k.color_offset);
            squares += static_cast<long double>(r) * r;
            ++n;
        }
        if (residuals != nullptr) residuals[i] = r;
    }
    result.rms_mag = n > 0 ? static_cast<float>(std::sqrt(squares / n)) : 0.0f;
    k.nominal_limit_mag = star_magnitude(k, 15.0f);
    return result;
}

float star_magnitude(const PhotometricCoefficients& coefficients, float sum) {
    return coefficients.slope * std::log10(sum) + coefficients.zero_point;
}

void format_photometry_report(const PhotometricCoefficients& k, char* text, std::size_t text_size) {
    if (text == nullptr || text_size == 0) return;
    const double a = k.slope, b = k.zero_point, c = k.color_slope, d = k.color_offset;
    std::snprintf(text, text_size,
                  "Photometric equation    : %.3f log(pixelsum) %c %.3f\n"
                  "Color index correction  : %.3f (B-V) %c %.3f\n"
                  "Nominal lim. magnitude  : %.1f mag\n\n",
                  a, b < 0 ? '-' : '+', b < 0 ? -b : b, c, d < 0 ? '-' : '+', d < 0 ? -d : d,
                  static_cast<double>(k.nominal_limit_mag));
}

} // namespace astro
