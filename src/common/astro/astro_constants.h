// Numerical constants shared by the time, coordinate and plate routines.
#pragma once

#include <numbers>

namespace astro {

constexpr double pi = std::numbers::pi;
constexpr double two_pi = 2.0 * pi;
constexpr double hours_per_radian = 3.819718634205488;   // 12/pi
constexpr double degrees_per_radian = 57.29577951308232; // 180/pi
constexpr double radians_per_hour = pi / 12.0;
constexpr double radians_per_degree = pi / 180.0;
// pi as the single-precision routines return it when they clamp a result.
constexpr float pi_float = 3.1415927f;
// Length of the sidereal year in days: elapsed solar time d gives d + d/365.256363 of sidereal
// time.
constexpr double days_per_sidereal_year = 365.256363;

} // namespace astro
