/*
 * Relates the clock times of two images and carries the field centre from the first to a later
 * one.
 */
#include "kalibron/image_timing.h"

#include <cmath>

#include "common/astro/local_sidereal_time.h"

namespace kalibron {

double image_sidereal_time_hours(const Instant& t) {
    return astro::local_sidereal_time_0h(t.day, t.month, t.year, 0.0f) +
           (t.hour + t.minute / 60.0 + t.second / 3600.0) * 1.0028;
}

double sidereal_offset_hours(const Instant& image, const Instant& first) {
    const double offset = image_sidereal_time_hours(image) - image_sidereal_time_hours(first);
    // floor rounds down for negative offsets too: -1.5 hours becomes 22.5.
    return offset - 24.0 * std::floor(offset / 24.0);
}

double elapsed_clock_hours(const Instant& image, const Instant& first) {
    double hours = (image.minute - first.minute) / 60.0 + (image.hour - first.hour) +
                   (image.second - first.second) / 3600.0;
    // A negative value is taken as a passed midnight: 23:50 to 00:10 gives 20 minutes.
    if (hours < 0) hours += 24;
    return hours;
}

double later_centre_ra_hours(double first_ra_hours, double offset_hours, bool drift) {
    double ra = first_ra_hours;
    if (!drift) ra += offset_hours;
    // One subtraction is enough while both terms are below 24.
    if (ra >= 24) ra -= 24;
    return ra;
}

} // namespace kalibron
