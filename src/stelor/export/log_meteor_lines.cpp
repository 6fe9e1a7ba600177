/*
 * Reads a meteor's two log lines into one LoggedMeteor: the caller passes the meteor line first
 * and then, with the same record, the shower line, whose values join those already there. Both
 * parsers first reduce the degree signs to one byte, so a single sscanf pattern fits either form.
 * Each works on a local record and assigns it only after a match, so a false return leaves the
 * caller's record unchanged.
 */
#include "stelor/export/log_meteor_lines.h"

#include <cstdio>
#include <cstring>

namespace stelor::night_export {

namespace {

// A log line with its UTF-8 degree signs (0xC2 0xB0) as the byte 0xF8: a log holds either.
struct DegreeByteLine {
    char text[512];
    explicit DegreeByteLine(const char* line) {
        std::size_t n = 0;
        // Stops one byte short to keep room for the zero, so a longer line is cut to 511 bytes.
        for (const char* p = line; *p != '\0' && n + 1 < sizeof text; ++p) {
            if (p[0] == '\xC2' && p[1] == '\xB0') {
                text[n++] = '\xF8';
                ++p;
            } else {
                text[n++] = *p;
            }
        }
        text[n] = '\0';
    }
};

} // namespace

bool parse_meteor_line(const char* log_line, LoggedMeteor& m) {
    const DegreeByteLine converted(log_line);
    const char* line = converted.text;
    const char* at = std::strstr(line, " Meteor #");
    // The eight characters before the marker are the time text; the copy below takes exactly
    // these, and the zeroed array terminates them.
    if (at == nullptr || at - line != 8) return false;
    LoggedMeteor r;
    std::memcpy(r.time_text, line, 8);
    double x0, y0, x1, y1, duration;
    int used = 0;
    // %n is not counted in the result, so a full match gives 8; used stays 0 unless the scan
    // reached %n, and then tells where the direction part starts.
    if (std::sscanf(at, " Meteor #%d at (%lf,%lf)->(%lf,%lf) frames=%d dur=%lfs pixel=%d %n",
                    &r.number, &x0, &y0, &x1, &y1, &r.frames, &duration, &r.pixels, &used) != 8 ||
        used == 0)
        return false;
    const char* rest = at + used;
    char vel[32] = {};
    if (std::sscanf(rest, "dir=%lf\xF8 vel=%lf\xF8/s snr=%lf", &r.direction_deg,
                    &r.velocity_deg_per_s, &r.snr) == 3) {
    } else if (std::sscanf(rest, "dir~%lf\xF8 vel=%31s snr=%lf", &r.direction_deg, vel, &r.snr) ==
                   3 &&
               std::strcmp(vel, "unknown") == 0) {
        r.velocity_deg_per_s = -1.0;
    } else {
        return false;
    }
    m = r;
    return true;
}

bool parse_shower_line(const char* log_line, LoggedMeteor& m) {
    const DegreeByteLine converted(log_line);
    const char* line = converted.text;
    if (std::strncmp(line, "         shower=", 16) != 0) return false;
    char code[8] = {};
    double ra0, dec0, ra1, dec1;
    LoggedMeteor r = m;
    // A sporadic line has no radiant distance or expected velocity, so both keep the values r
    // copied from m.
    if (std::sscanf(line + 16, "SPO bright=%lfmag (%lfh,%lf\xF8) -> (%lfh,%lf\xF8) acc=%lf'",
                    &r.brightest_mag, &ra0, &dec0, &ra1, &dec1, &r.accuracy_arcmin) == 6) {
        std::snprintf(r.shower, sizeof r.shower, "SPO");
    } else if (std::sscanf(line + 16,
                           "%7s bright=%lfmag raddist=%lf\xF8 exp vel=%lf\xF8/s (%lfh,%lf\xF8) -> "
                           "(%lfh,%lf\xF8) acc=%lf'",
                           code, &r.brightest_mag, &r.radiant_distance_deg,
                           &r.expected_velocity_deg_per_s, &ra0, &dec0, &ra1, &dec1,
                           &r.accuracy_arcmin) == 9) {
        std::snprintf(r.shower, sizeof r.shower, "%s", code);
    } else {
        return false;
    }
    r.has_shower = true;
    m = r;
    return true;
}

} // namespace stelor::night_export
