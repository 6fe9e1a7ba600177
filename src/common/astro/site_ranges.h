// The ranges a station's site takes: the reference star file's reader refuses a file whose site
// lies outside them, and the calibration tool refuses a site list entry that does, so that it
// never writes a file the detection program then refuses.
#pragma once

namespace astro {

inline constexpr double site_min_longitude_deg = -180.0; // excluded: -180 is written as 180
inline constexpr double site_max_longitude_deg = 180.0;
inline constexpr double site_min_latitude_deg = -90.0;
inline constexpr double site_max_latitude_deg = 90.0;
inline constexpr long site_min_altitude_m = 0;
inline constexpr long site_max_altitude_m = 5000;
inline constexpr long site_min_code = 0;
inline constexpr long site_max_code = 2147483647L;

// True when longitude (degrees, east positive, in (-180, 180]), latitude (degrees, [-90, 90]),
// altitude (metres, 0..5000) and site code (0 or more) are all in range.
inline bool site_in_range(double longitude_deg, double latitude_deg, long altitude_m,
                          long site_code) {
    return longitude_deg > site_min_longitude_deg && longitude_deg <= site_max_longitude_deg &&
           latitude_deg >= site_min_latitude_deg && latitude_deg <= site_max_latitude_deg &&
           altitude_m >= site_min_altitude_m && altitude_m <= site_max_altitude_m &&
           site_code >= site_min_code && site_code <= site_max_code;
}

} // namespace astro
