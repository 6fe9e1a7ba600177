// Sines and cosines of the multiples of an angle.
#pragma once

namespace stelor::ephem {

// sin(k*x) and cos(k*x) for k = 1..n into sin_kx[k] and cos_kx[k] (index 0 gets 0 and 1), by the
// recurrences sin(k+1)x = sin kx cos x + cos kx sin x, cos(k+1)x = cos kx cos x - sin kx sin x.
// The arrays hold n + 1 values.
void multiple_angles(int n, double x_rad, double* sin_kx, double* cos_kx);

} // namespace stelor::ephem
