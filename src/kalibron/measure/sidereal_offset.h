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

// Julian centuries since J2000.0 of an image's reference instant.
double image_centuries(const ImageInstant& instant);

// The sky turned by `offset_hours` of sidereal time about the mean pole of the date t_cent
// (astro::sky_turn_matrix): a J2000.0 position (ra_hours, dec_deg) seen in an image taken
// offset_hours later stands where the turned position (negative offset) stood in the first.
// Returned: ra_out_hours in [0, 24), dec_out_deg.
void turn_by_offset(double ra_hours, double dec_deg, double offset_hours, double t_cent,
                    double& ra_out_hours, double& dec_out_deg);

// Brings hours into [0, 24).
double reduce_hours(double hours);

} // namespace kalibron::measure
