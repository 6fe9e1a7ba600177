// The photometric calibration from the reference stars: magnitude = A log10(pixel sum) + B, the
// colour-index correction C (B-V) + D, the residual of every star and the nominal limiting
// magnitude; and the least-squares line it is built on. Plain data only: the plate's side is in
// photometry.h.
#pragma once

#include <cstddef>

namespace astro {

// One reference star as the calibration sees it: catalog magnitude, colour index and the
// background-subtracted pixel sum measured on the image (0 when none was measured).
struct PhotometryStar {
    float magnitude = 0;
    float b_v = 0;
    float pixel_sum = 0;
};

struct PhotometricCoefficients {
    float slope = 0;             // A
    float zero_point = 0;        // B
    float color_slope = 0;       // C
    float color_offset = 0;      // D
    float faintest_mag = 0;      // faintest catalog magnitude among stars with a pixel sum
    float nominal_limit_mag = 0; // A log10(15) + B
};

struct LinearFitResult {
    float slope = 0;
    float intercept = 0;
    // False when the line is not determined (fewer than 2 points or all x equal): the slope is
    // then 0 and the intercept the mean of y (0 without points).
    bool determined = false;
};

struct PhotometryFit {
    PhotometricCoefficients coefficients;
    float rms_mag = 0; // sqrt(sum r^2 / n) over the n stars with a pixel sum (0 when n is 0)
    int points = 0;    // points of the final brightness fit; a file needs at least 5
};

// Least-squares line y = slope x + intercept through n points: slope = (Sxy n - Sx Sy) /
// (Sxx n - Sx^2), intercept = (Sy - Sx slope) / n, sums in extended precision.
// Source: least squares for a straight line, Press et al., Numerical Recipes in C, 2nd ed.
// (1992), sec. 15.2.
LinearFitResult linear_fit(int n, const float* x, const float* y);

// The photometric calibration of `count` reference stars (stars with pixel sum > 0 take part).
// Brightness fit: stars binned by magnitude in 200 bins of 0.1 mag (bin floor(10 m) + 100,
// clamped to 0..199), one point per occupied bin between the lowest and highest occupied bin
// (bin 0 never counts) trimmed by a tenth of that range at each end, x = mean log10(sum), y = the
// bin's centre magnitude. Colour fit: x = B-V, y = A log10(sum) + B - m. Then the brightness fit
// again with the corrected magnitudes m + C (B-V) + D; `points` is that fit's number of points.
// A first brightness fit of fewer than 2 points gives no photometric equation: the calibration
// stops there with that fit's points, the slope 0, the zero point the bin magnitude of its
// point (0 without one) and no colour correction. Magnitudes are binned in single precision
// (10 m of a magnitude read as 2.8 is 28, its own bin). `residuals` (count entries, may be null)
// gets the residual of each star with a pixel sum (photometric_residual) and 0 for the others.
PhotometryFit photometric_calibration(const PhotometryStar* stars, int count, float* residuals);

// Instrumental magnitude A log10(sum) + B of a star or meteor with background-subtracted pixel
// sum `sum` (> 0).
float star_magnitude(const PhotometricCoefficients& coefficients, float sum);

// Residual (A log10 s + B) - (m + C (B-V) + D) of a star with pixel sum s, magnitudes; false for
// a star without a pixel sum.
bool photometric_residual(const PhotometricCoefficients& coefficients, const PhotometryStar& star,
                          float& residual_mag);

// Root mean square of the residuals over the stars with a pixel sum (0 when there are none).
float photometric_rms(const PhotometricCoefficients& coefficients, const PhotometryStar* stars,
                      int count);

// The lines that close the calibration report, in order: the photometric equation, the colour
// index correction and the nominal limiting magnitude (the last followed by an empty line).
inline constexpr int kPhotometryReportLines = 3;

// Formats report line `line` (0 .. kPhotometryReportLines - 1) into `text` (bounded); a term
// whose value is negative is written with " - " and its magnitude.
void format_photometry_report_line(const PhotometricCoefficients& coefficients, int line,
                                   char* text, std::size_t text_size);

// All report lines, one after the other, into `text` (bounded).
void format_photometry_report(const PhotometricCoefficients& coefficients, char* text,
                              std::size_t text_size);

} // namespace astro
