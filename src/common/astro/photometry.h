// The photometric calibration of the plate: the photometric equation
// mag = A log10(pixel sum) + B fitted to the reference stars with a pixel sum, the colour-index
// correction C (B-V) + D, the residual of each star and the nominal limiting magnitude.
#pragma once

#include "common/astro/plate.h"
#include "common/platform/message_sink.h"

namespace astro {

// Fits A and B on 0.1-mag bins of the stars with a pixel sum (the outer tenth of the occupied
// range trimmed at each end), then C and D on every such star, then A and B once more on the
// colour-corrected magnitudes; stores A, B, C, D, the faintest reference magnitude and the
// nominal limiting magnitude (A log10(15) + B) in the plate. Returns the number of points of the
// last fit; fewer than 5 make the calibration unusable. With fewer than 2 points in the first
// fit nothing is stored and that number is returned.
int photometric_calibration(Plate& plate);

// Instrumental magnitude A log10(sum) + B of a background-subtracted pixel sum.
float star_magnitude(const Plate& plate, float sum);

// Residual (A log10 s + B) - (m + C (B-V) + D) of a reference star with pixel sum s, magnitudes;
// false for a star without a pixel sum.
bool photometric_residual(const Plate& plate, const ReferenceStar& star, float& residual_mag);

// Root mean square of the residuals over the stars with a pixel sum (0 when there are none).
float photometric_rms(const Plate& plate);

// The report lines of the photometric calibration: the photometric equation, the colour index
// correction and the nominal limiting magnitude, one message each.
void report_photometry(const Plate& plate, platform::MessageSink& sink);

} // namespace astro
