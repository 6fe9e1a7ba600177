// The difference between dynamical and universal time used by the ephemeris.
#pragma once

namespace stelor::ephem {

// Delta T = TD - UT, taken as a constant 66 seconds for every date.
// Reference: Meeus, Astronomical Algorithms (2nd ed.), ch. 10.
inline constexpr double delta_t_days = 0.0007638888888888889;
inline constexpr double delta_t_centuries = 2.0914137957259107e-8;

// One day in Julian centuries.
inline constexpr double day_centuries = 1.0 / 36525.0;

} // namespace stelor::ephem
