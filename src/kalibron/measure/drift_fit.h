// The drift fit of a drifting camera: the rotation and the drift correction (pole angles alpha,
// beta and rate vel) that carry the first image's plate model to the second image.
#pragma once

#include "common/astro/plate.h"
#include "kalibron/measure/reference_list.h"

namespace kalibron::measure {

struct DriftState {
    float alpha_deg = 0.0f; // drift pole angles of the drift correction
    float beta_deg = 0.0f;
    float vel = 15.042f;           // drift rate, degrees per hour, 0..30
    double rho_deg[3] = {0, 0, 0}; // rotation angles, kept from one fit to the next
    double elapsed_hours = 0.0;    // clock hours from the first to the second image
};

// Rotates (ra hours, dec degrees) about z by rho1, then y by rho2, then x by rho3; returns
// degrees and hours in [0, 24).
void rotate3(double ra_hours, double dec_deg, const double (&rho_deg)[3], double& dec_out_deg,
             double& ra_out_hours);

// Squared angular distance of two positions (hours, degrees) in square arcminutes, in double
// precision (angular_distance_rad: the cosine formula, limited to [-1, 1]).
double separation2(double ra1_hours, double dec1_deg, double ra2_hours, double dec2_deg);

// Reports the progress of the drift fit.
class DriftProgress {
  public:
    virtual ~DriftProgress() = default;
    virtual void drift_correction(float alpha_deg, float beta_deg, float vel) = 0;
    virtual void mean_error(double arcmin) = 0;
};

// Fits the drift to the second image's stars, the records first_index .. list.count - 2 (the
// last record is the candidate), mapped with the first image's plate: a 27-point search of the
// rotation, the drift speed of the tangent point, then the search of vel with alpha and beta
// fitted for each of its three candidates (at most 2000 passes). The targets are the records'
// catalog positions: a fixed camera's sky has turned on by the sidereal time between the images,
// which the search takes out, so that vel is the drift the detection program applies (0 for a
// fixed camera, 15.042 for a guided one). The stars' residuals go to the list's errors and the
// mean error to its mean. Returns false and leaves the state unchanged when there is no second
// image star, when the elapsed time is not positive or when the searches do not give finite
// values. progress may be null.
// Source: the rotations of Green, Spherical Astronomy (1985), sec. 2.4; the searches are plain
// grid refinements.
bool fit_drift(const astro::Plate& plate, ReferenceList& list, int first_index, DriftState& drift,
               DriftProgress* progress);

} // namespace kalibron::measure
