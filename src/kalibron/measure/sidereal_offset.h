// The sidereal time of an image's reference instant and its offset against the first image.
#pragma once

namespace kalibron::measure {

// A reference instant of an image (observer's clock, the date as given).
struct ImageInstant {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
};

// Sidereal time of an image at longitude 0: local_sidereal_time_0h of its date plus its clock
// time in hours times 1.0028 (hours, not reduced).
double image_sidereal_time_hours(const ImageInstant& instant);

// Sidereal offset of an image against the first one, reduced into [0, 24) (also when the dates
// differ and the difference is below -24 hours).
double sidereal_offset_hours(const ImageInstant& image, const ImageInstant& first);

// Clock hours from the first image to this one, from the times of day only (the dates are not
// used), plus 24 when negative.
double elapsed_clock_hours(const ImageInstant& image, const ImageInstant& first);

// Brings hours into [0, 24).
double reduce_hours(double hours);

} // namespace kalibron::measure
