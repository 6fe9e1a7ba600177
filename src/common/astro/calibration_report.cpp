/*
 * Prints a fitted plate's calibration as text and, along the way, fills in values that depend on
 * the fit. The settings come first, then the plate centre is turned into altitude and azimuth
 * through the local sidereal time, and last a single loop over the stars prints their errors and
 * sums the squares for the means. The plate must arrive with its fit done and the error of each
 * star already stored, because these are only read here.
 */
#include "common/astro/calibration_report.h"

#include "common/astro/astro_constants.h"
#include "common/astro/equatorial_to_horizontal.h"
#include "common/astro/local_sidereal_time.h"
#include "common/astro/photometry.h"
#include "common/astro/pixel_to_sky.h"
#include "common/astro/position_error.h"
#include "common/core/message_report.h"

#include <cmath>
#include <cstdio>

namespace astro {
namespace {

// Serves two purposes: it caps the star lines printed, and above it the separate O-C of each star
// is no longer computed.
constexpr int report_star_limit = 300;

} // namespace

void report_calibration(Plate& plate, const MappingState& state, const core::CivilTime& instant,
                        const ReferenceSettings& settings, core::MessageSink& sink,
                        PlateQuality& quality) {
    const bool guided = state.mode == OperationMode::guided;
    switch (state.mode) {
    case OperationMode::unguided:
        core::report(sink, "Operation mode          : unguided\n");
        break;
    case OperationMode::guided:
        core::report(sink, "Operation mode          : guided\n");
        break;
    case OperationMode::drifting:
        core::report(sink, "Operation mode          : drifting\n");
        break;
    }
    // Unguided and drifting modes share this branch. The instant printed here is the one used for
    // the sidereal time further down.
    if (!guided) {
        core::report(sink, "Reference date          : %04i/%02i/%02i\n", state.reference_year,
                     state.reference_month, state.reference_day);
        core::report(sink, "Reference time          : %02i:%02i:%02i\n", state.reference_hour,
                     state.reference_minute, state.reference_second);
    }
    if (state.mode == OperationMode::drifting)
        core::report(sink, "Drift correction        : %.3f\370 %.3f\370 %.3f\370\n",
                     static_cast<double>(state.drift_a_deg), static_cast<double>(state.drift_b_deg),
                     static_cast<double>(state.drift_c));
    core::report(sink, "Site code               : %i\n", plate.site_code);
    core::report(sink, "Longitude               : %f \370\n",
                 static_cast<double>(plate.longitude_deg));
    core::report(sink, "Latitude                : %f \370\n",
                 static_cast<double>(plate.latitude_deg));
    core::report(sink, "Altitude                : %i m\n", plate.altitude_m);
    core::report(sink, "Noise Level             : %i\n", settings.noise_level);
    core::report(sink, "Maximum Star Diameter   : %.1f\n",
                 static_cast<double>(settings.max_star_diameter_px));
    core::report(sink, "Minimum Star Diameter   : %.1f\n",
                 static_cast<double>(settings.min_star_diameter_px));
    core::report(sink, "Video brightness        : %i\n", settings.video_brightness);
    core::report(sink, "Video contrast          : %i\n", settings.video_contrast);
    core::report(sink, "Order of plate constants: %i\n", static_cast<int>(plate.order));
    // The centre is held in radians; an alpha0 of pi prints as 12 h and a delta0 of pi/4 as 45
    // degrees.
    const double centre_ra_hours = plate.alpha0_rad * hours_per_radian;
    const double centre_dec_deg = plate.delta0_rad * degrees_per_radian;
    core::report(sink, "Center of plate RA      : %.4f h\n", centre_ra_hours);
    core::report(sink, "Center of plate DE      : %.4f \370\n", centre_dec_deg);

    // Sidereal time at the reference instant (for guided mode: at the frame time).
    const int year = guided ? instant.year : state.reference_year;
    const int month = guided ? instant.month : state.reference_month;
    const int day = guided ? instant.day : state.reference_day;
    // Seconds since 0h, divided by 86400 below to give the fraction of a day: 06:30:00 is 23400 s,
    // or 0.2708 day.
    const double seconds = guided ? instant.hour * 3600.0 + instant.minute * 60.0 + instant.seconds
                                  : state.reference_hour * 3600.0 + state.reference_minute * 60.0 +
                                        state.reference_second;
    // The 0h sidereal time and its date are stored as a pair, so change them together. The time of
    // day is added only to the local lst, which is not reduced to 24 h here.
    plate.sidereal_time_0h_hours = local_sidereal_time_0h(day, month, year, plate.longitude_deg);
    plate.sidereal_time_0h_date = {day, month, year};
    const double lst = plate.sidereal_time_0h_hours + sidereal_hours_elapsed(seconds / 86400.0);
    // Azimuth is returned before altitude, and both are float references, so swapping them would
    // compile without complaint.
    equatorial_to_horizontal(static_cast<float>(centre_ra_hours),
                             static_cast<float>(centre_dec_deg), static_cast<float>(lst),
                             plate.latitude_deg, plate.centre_az_deg, plate.centre_alt_deg);
    core::report(sink, "Center of plate Alt     : %.1f \370\n",
                 static_cast<double>(plate.centre_alt_deg));
    core::report(sink, "Center of plate Az      : %.1f \370\n",
                 static_cast<double>(plate.centre_az_deg));

    const int n = plate.star_count;
    double sum_oc = 0.0, sum_error = 0.0;
    for (int i = 0; i < n; ++i) {
        // Reads one stored error per star, so position_error_arcmin must hold at least star_count
        // entries.
        const ReferenceStar& star = plate.stars[i];
        const double error = plate.position_error_arcmin[i];
        double oc = error;
        // Up to 300 stars the stored error is the leave-one-out value, so the O-C is computed
        // afresh by mapping the star's pixel back to the sky. Above that the stored error already
        // is the O-C, and both columns and both means come out equal. Note that plate_to_sky
        // returns declination first, while position_error_arcmin takes right ascension first.
        if (n <= report_star_limit) {
            float dec = 0, ra = 0;
            plate_to_sky(plate, star.x, star.y, dec, ra);
            oc = position_error_arcmin(star.ra_hours, star.dec_deg, ra, dec);
        }
        // The sums are taken before the skip below, so the means cover all stars and not just the
        // printed ones.
        sum_oc += oc * oc;
        sum_error += error * error;
        if (i >= report_star_limit) continue;
        // This placeholder stays in the line when photometric_residual returns false for the star.
        char photometry[32] = " ---- ---";
        float residual = 0;
        if (photometric_residual(plate, star, residual))
            std::snprintf(photometry, sizeof photometry, "%5.2f mag",
                          static_cast<double>(residual));
        const int number = i + 1;
        // Pads the star number to three characters so the colons line up: 7 gets two blanks, 42
        // one and 100 none.
        const char* pad = number < 10 ? "  " : (number < 100 ? " " : "");
        core::report(sink,
                     "O-C RefStar%i%s          : msqe=%5.2f'  l1o=%5.2f'  %s  (B-V=%5.2f mag)\n",
                     number, pad, oc, error, photometry, static_cast<double>(star.bv));
    }
    if (n > report_star_limit) core::report(sink, "...\n");
    // Root of the mean square, so errors of 3' and 4' give sqrt(25 / 2) = 3.54'. With no stars the
    // mean is 0, which avoids a division by zero.
    const double mean_oc = n > 0 ? std::sqrt(sum_oc / n) : 0.0;
    const double mean_error = n > 0 ? std::sqrt(sum_error / n) : 0.0;
    core::report(sink, "Mean Squared O-C        : msqe=%5.2f'  l1o=%5.2f'  %5.2f mag\n\n", mean_oc,
                 mean_error, static_cast<double>(photometric_rms(plate)));
    quality.mean_oc_arcmin = static_cast<float>(mean_oc);
    // An exact zero is stored as 1 because the star markers are sized by their error relative to
    // this mean. The report line above still prints 0.00.
    quality.mean_l1o_arcmin = mean_error == 0.0 ? 1.0f : static_cast<float>(mean_error);
    report_photometry(plate, sink);
}

} // namespace astro
