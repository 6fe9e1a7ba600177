// The photometric calibration of the plate: the calibration of photometry_fit.h run on the
// plate's reference stars, its coefficients kept in the plate record, and the residuals and
// report lines the calibration report prints.
#pragma once

#include "common/astro/photometry_fit.h"
#include "common/astro/plate.h"
#include "common/core/message_sink.h"

namespace astro {

// The reference star as the photometric calibration sees it.
PhotometryStar photometry_star(const ReferenceStar& star);

// The photometric coefficients stored in the plate.
PhotometricCoefficients photometric_coefficients(const Plate& plate);

// Runs photometric_calibration (photometry_fit.h) on the plate's reference stars and stores A,
// B, C, D, the faintest reference magnitude and the nominal limiting magnitude (A log10(15) + B)
// in the plate. Returns the number of points of the last fit; fewer than 5 make the calibration
// unusable. Returns 0, the plate unchanged, when memory for the work array is short.
int photometric_calibration(Plate& plate);

// Instrumental magnitude A log10(sum) + B of a background-subtracted pixel sum.
float star_magnitude(const Plate& plate, float sum);

// Residual (A log10 s + B) - (m + C (B-V) + D) of a reference star with pixel sum s, magnitudes;
// false for a star without a pixel sum.
bool photometric_residual(const Plate& plate, const ReferenceStar& star, float& residual_mag);

// Root mean square of the residuals over the plate's stars with a pixel sum (0 when there are
// none or memory for the work array is short).
float photometric_rms(const Plate& plate);

// The report lines of the photometric calibration: the photometric equation, the colour index
// correction and the nominal limiting magnitude, one message each.
void report_photometry(const Plate& plate, core::MessageSink& sink);

} // namespace astro
