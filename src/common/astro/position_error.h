#pragma once

namespace astro {

// Angular distance between two sky positions (hours, degrees) in arcminutes, computed in double
// precision as acos(cos a1 cos d1 cos a2 cos d2 + sin d1 sin d2 + sin a1 cos d1 sin a2 cos d2)
// with the cosine clamped to [-1, 1]. Near 0 it resolves about 0.003".
// Source: Meeus, Astronomical Algorithms, 2nd ed. (1998), chap. 17, eq. 17.1.
double position_error_arcmin(double ra1_hours, double dec1_deg, double ra2_hours, double dec2_deg);

} // namespace astro
