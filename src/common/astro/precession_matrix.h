#pragma once

namespace astro {

// - - - - - - - - - - - - - - - -
//  precession_angles
// - - - - - - - - - - - - - - - -
// The three IAU 1976 precession angles zeta, z and theta (radians) from the mean equator and
// equinox of epoch from_cent to those of to_cent (Julian centuries of TT since J2000.0).
//
// Notes:
//  1) With T = from_cent and t = to_cent - from_cent, in arcseconds,
//     zeta  = (2306.2181 + 1.39656 T - 0.000139 T^2) t + (0.30188 - 0.000344 T) t^2
//             + 0.017998 t^3,
//     z     = (2306.2181 + 1.39656 T - 0.000139 T^2) t + (1.09468 + 0.000066 T) t^2
//             + 0.018203 t^3,
//     theta = (2004.3109 - 0.85330 T - 0.000217 T^2) t - (0.42665 + 0.000217 T) t^2
//             - 0.041833 t^3.
//
// Reference:
//    Meeus, J., Astronomical Algorithms, 2nd ed. (1998), chap. 21, eq. 21.2
//    (Lieske et al. 1977).
struct PrecessionAngles {
    double zeta_rad = 0.0;
    double z_rad = 0.0;
    double theta_rad = 0.0;
};
PrecessionAngles precession_angles(double from_cent, double to_cent);

// - - - - - - - - - - - - - - - -
//  precession_matrix
// - - - - - - - - - - - - - - - -
// The rotation matrix R_z(-z) R_y(theta) R_z(-zeta) that carries a unit vector of mean
// equatorial coordinates (x towards the equinox, z towards the pole) from epoch from_cent to
// epoch to_cent (Julian centuries of TT since J2000.0); its transpose carries it back.
// Returned: matrix[row][column].
// Reference: as precession_angles; the matrix form is that of eraPmat76 (ERFA).
void precession_matrix(double from_cent, double to_cent, double matrix[3][3]);

} // namespace astro
