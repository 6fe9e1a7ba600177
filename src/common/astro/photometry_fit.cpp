/*
 * Fits a straight line from the log of each star's pixel sum to its catalog magnitude, derives a
 * colour correction from what that line leaves over, then fits the line again on corrected
 * magnitudes. The brightness and colour fits both accumulate into LineSums, so degenerate input is
 * handled in one place. Coefficients are filled in stages, and the limiting magnitude, residuals
 * and RMS come last because they read the finished set. The report functions need nothing but
 * those coefficients.
 */
#include "common/astro/photometry_fit.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace astro {

namespace {

// At 0.1 mag per bin, 200 bins span magnitudes -10.0 up to just below 10.0, with magnitude 0 at
// the start of bin 100.
constexpr int kBins = 200;

// Running sums of a least-squares line.
struct LineSums {
    long double sx = 0, sxx = 0, sy = 0, sxy = 0;
    int n = 0;

    // One factor is widened before each product, so the multiplication itself runs in extended
    // precision and not in float.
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
        // For points (1,2) and (2,4) this is 5*2 - 3*3 = 1, the slope (10*2 - 3*6) / 1 = 2 and the
        // intercept (6 - 3*2) / 2 = 0.
        const long double denominator = sxx * n - sx * sx;
        if (n < 2 || denominator == 0) {
            r.intercept = static_cast<float>(sy / n);
            return r;
        }
        const float slope = static_cast<float>((sxy * n - sx * sy) / denominator);
        r.slope = slope;
        // Uses the slope already rounded to float, so the intercept matches the slope that is
        // returned.
        r.intercept = static_cast<float>((sy - sx * slope) / n);
        r.determined = true;
        return r;
    }
};

int magnitude_bin(float m) {
    // Magnitude 2.83 gives floor(28.3) + 100 = bin 128.
    const float b = std::floor(10.0f * m) + 100.0f;
    if (!(b > 0.0f)) return 0; // also catches NaN
    // The clamp comes before the conversion because converting a float outside the range of int is
    // undefined.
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
    // Starts at 1 because bin 0 also collects NaN and everything clamped from below.
    for (int bin = 1; bin < kBins; ++bin) {
        if (counts[bin] == 0) continue;
        if (lo < 0) lo = bin;
        hi = bin;
    }
    LineSums line;
    if (lo >= 0) {
        // Integer division: occupied bins 110 to 145 give a trim of 3 and leave 113 to 142, while
        // a range shorter than 10 bins loses nothing.
        const int trim = (hi - lo) / 10;
        lo += trim;
        hi -= trim;
        for (int bin = lo; bin <= hi; ++bin) {
            if (counts[bin] == 0) continue;
            const float x = static_cast<float>(sums[bin] / counts[bin]);
            // Adding half a bin gives the centre: bin 128 stands for 2.85.
            const float y = (bin - 100) / 10.0f + 0.05f;
            line.add(x, y);
        }
    }
    points = line.n;
    return line.fit();
}

// The value written after a term's sign: |v|, with a negative zero written as 0.
double magnitude_of(double v) {
    return v < 0 ? -v : v + 0.0;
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
    const LinearFitResult first = brightness_fit(stars, count, 0.0f, 0.0f, points);
    k.slope = first.slope;
    k.zero_point = first.intercept;
    if (points >= 2) {
        LineSums colour;
        for (int i = 0; i < count; ++i) {
            if (!has_sum(stars[i])) continue;
            // Instrumental minus catalog magnitude: a star of catalog 3.0 that the first line puts
            // at 3.4 contributes 0.4. Adding the fitted correction to the catalog value therefore
            // moves it towards the instrument's scale.
            const float y =
                first.slope * std::log10(stars[i].pixel_sum) + first.intercept - stars[i].magnitude;
            colour.add(stars[i].b_v, y);
        }
        const LinearFitResult colour_fit = colour.fit();
        k.color_slope = colour_fit.slope;
        k.color_offset = colour_fit.intercept;

        // Overwrites points, so the caller judges the second fit and not the first.
        const LinearFitResult final_fit =
            brightness_fit(stars, count, k.color_slope, k.color_offset, points);
        k.slope = final_fit.slope;
        k.zero_point = final_fit.intercept;
    }
    result.points = points;
    k.nominal_limit_mag = star_magnitude(k, 15.0f);

    if (residuals != nullptr) {
        for (int i = 0; i < count; ++i) {
            // Zeroed first because photometric_residual leaves its output untouched for a star
            // without a pixel sum.
            residuals[i] = 0.0f;
            photometric_residual(k, stars[i], residuals[i]);
        }
    }
    result.rms_mag = photometric_rms(k, stars, count);
    return result;
}

float star_magnitude(const PhotometricCoefficients& coefficients, float sum) {
    return coefficients.slope * std::log10(sum) + coefficients.zero_point;
}

bool photometric_residual(const PhotometricCoefficients& k, const PhotometryStar& star,
                          float& residual_mag) {
    if (!has_sum(star)) return false;
    residual_mag = star_magnitude(k, star.pixel_sum) -
                   (star.magnitude + k.color_slope * star.b_v + k.color_offset);
    return true;
}

float photometric_rms(const PhotometricCoefficients& coefficients, const PhotometryStar* stars,
                      int count) {
    long double squares = 0;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        float r = 0.0f;
        if (!photometric_residual(coefficients, stars[i], r)) continue;
        squares += static_cast<long double>(r) * r;
        ++n;
    }
    return n > 0 ? static_cast<float>(std::sqrt(squares / n)) : 0.0f;
}

void format_photometry_report_line(const PhotometricCoefficients& k, int line, char* text,
                                   std::size_t text_size) {
    if (text == nullptr || text_size == 0) return;
    const double b = k.zero_point, d = k.color_offset;
    switch (line) {
    case 0:
        // The sign is printed as its own character, so -2.5 appears as "- 2.500".
        std::snprintf(text, text_size, "Photometric equation    : %.3f log(pixelsum) %c %.3f\n",
                      static_cast<double>(k.slope), b < 0 ? '-' : '+', magnitude_of(b));
        break;
    case 1:
        std::snprintf(text, text_size, "Color index correction  : %.3f (B-V) %c %.3f\n",
                      static_cast<double>(k.color_slope), d < 0 ? '-' : '+', magnitude_of(d));
        break;
    case 2:
        std::snprintf(text, text_size, "Nominal lim. magnitude  : %.1f mag\n\n",
                      static_cast<double>(k.nominal_limit_mag));
        break;
    default:
        text[0] = '\0';
        break;
    }
}

void format_photometry_report(const PhotometricCoefficients& coefficients, char* text,
                              std::size_t text_size) {
    if (text == nullptr || text_size == 0) return;
    text[0] = '\0';
    for (int line = 0; line < kPhotometryReportLines; ++line) {
        // Each line starts on the previous terminator. snprintf terminates within the size it is
        // given, so used stays below text_size and a full buffer only cuts the text short.
        const std::size_t used = std::strlen(text);
        format_photometry_report_line(coefficients, line, text + used, text_size - used);
    }
}

} // namespace astro
