/*
 * Connects the plate and its reference stars to the photometry routines that work on plain
 * records. Star data and coefficients are copied out of the plate, the overloads taking those
 * records do the calculation, and only photometric_calibration writes results back. The magnitude,
 * residual, rms and report functions read the coefficients stored in the plate, so they reflect
 * the last calibration or whatever values the plate was given.
 */
#include "common/astro/photometry.h"

#include <memory>
#include <new>

namespace astro {
namespace {

// The plate's reference stars as plain photometry records (null when memory is short).
std::unique_ptr<PhotometryStar[]> photometry_stars(const Plate& plate, int& count) {
    // The count is held within 0 to max_reference_stars, so a bad star_count cannot drive the copy
    // loop past that limit.
    count = plate.star_count < 0
                ? 0
                : (plate.star_count > max_reference_stars ? max_reference_stars : plate.star_count);
    // An empty plate still asks for one element; a null result therefore means short memory, not a
    // lack of stars.
    std::unique_ptr<PhotometryStar[]> stars(new (std::nothrow)
                                                PhotometryStar[count > 0 ? count : 1]);
    if (stars == nullptr) return stars;
    for (int i = 0; i < count; ++i) stars[i] = photometry_star(plate.stars[i]);
    return stars;
}

} // namespace

PhotometryStar photometry_star(const ReferenceStar& star) {
    // Zero or negative sums all become 0, giving one single mark for a star without a usable
    // measurement.
    return {star.mag, star.bv, star.sum > 0 ? static_cast<float>(star.sum) : 0.0f};
}

PhotometricCoefficients photometric_coefficients(const Plate& plate) {
    PhotometricCoefficients k;
    k.slope = plate.photometric_slope;
    k.zero_point = plate.photometric_zero_point;
    k.color_slope = plate.colour_slope;
    k.color_offset = plate.colour_offset;
    k.faintest_mag = plate.faintest_mag;
    k.nominal_limit_mag = plate.nominal_limiting_mag;
    return k;
}

int photometric_calibration(Plate& plate) {
    int count = 0;
    const std::unique_ptr<PhotometryStar[]> stars = photometry_stars(plate, count);
    // Leaves the plate's coefficients untouched when memory is short.
    if (stars == nullptr) return 0;
    const PhotometryFit fit = photometric_calibration(stars.get(), count, nullptr);
    const PhotometricCoefficients& k = fit.coefficients;
    // All six values are replaced together whatever fit.points is, so the caller must look at the
    // returned count.
    plate.photometric_slope = k.slope;
    plate.photometric_zero_point = k.zero_point;
    plate.colour_slope = k.color_slope;
    plate.colour_offset = k.color_offset;
    plate.faintest_mag = k.faintest_mag;
    plate.nominal_limiting_mag = k.nominal_limit_mag;
    return fit.points;
}

float star_magnitude(const Plate& plate, float sum) {
    return star_magnitude(photometric_coefficients(plate), sum);
}

bool photometric_residual(const Plate& plate, const ReferenceStar& star, float& residual_mag) {
    return photometric_residual(photometric_coefficients(plate), photometry_star(star),
                                residual_mag);
}

float photometric_rms(const Plate& plate) {
    int count = 0;
    const std::unique_ptr<PhotometryStar[]> stars = photometry_stars(plate, count);
    // Short memory also gives 0, so a zero rms alone does not prove a perfect fit.
    if (stars == nullptr) return 0.0f;
    return photometric_rms(photometric_coefficients(plate), stars.get(), count);
}

void report_photometry(const Plate& plate, core::MessageSink& sink) {
    const PhotometricCoefficients k = photometric_coefficients(plate);
    char text[260];
    for (int line = 0; line < kPhotometryReportLines; ++line) {
        format_photometry_report_line(k, line, text, sizeof text);
        // The buffer is refilled on the next pass, so the sink must be done with the text or have
        // copied it by then.
        sink.message(text);
    }
}

} // namespace astro
