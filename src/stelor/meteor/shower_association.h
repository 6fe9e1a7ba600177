// The association of a meteor with one of the night's active showers, or the sporadic label
// "SPO".
#pragma once

#include "common/core/civil_time.h"
#include "stelor/ephem/active_showers.h"

namespace stelor::meteor {

// The meteor as the association sees it.
struct MeteorForAssociation {
    double begin_ra_hours = 0.0; // fitted first position
    double begin_dec_deg = 0.0;
    double end_ra_hours = 0.0; // fitted last position
    double end_dec_deg = 0.0;
    double angular_velocity_deg_per_s = 0.0;
    double brightest_mag = 0.0;
    // Time of the meteor (UT of the current frame): its calendar date and time of day.
    core::CivilDate date;
    int hour = 0;
    int minute = 0;
    double seconds = 0.0;
};

// Site, sidereal time and limits of the association.
struct AssociationSettings {
    double lat_deg = 0.0;                // site latitude
    double sidereal_time_0h_hours = 0.0; // local sidereal time at 0h UT of sidereal_date
    core::CivilDate sidereal_date;       // the night's date of the shower list
    double maximum_tilt_deg = 0.0;       // MaximumMeteorTilt
    double maximum_shift_deg = 0.0;      // MaximumMeteorShift
};

// The association result of the meteor's results block.
struct ShowerAssociation {
    char code[4] = {'S', 'P', 'O', '\0'};
    double expected_velocity_deg_per_s = 0.0; // 0 for "SPO", 1.0 after a stationary association
    double radiant_distance_deg = 0.0;        // 0 for "SPO"
};

// Associates the meteor with the best fitting of count showers (table order), or "SPO".
// A moving meteor (trail of at least 0.035 rad or at least 2 deg/s) belongs to a shower whose
// radiant, corrected for zenith attraction, lies behind its start on the backward extension of its
// great circle within the allowed tilt and shift, and whose expected angular velocity (from the
// radiant distance, V-infinity and a height model) matches its own; the lowest score
// 50 |b|/A + 50 |w - we|/tolerance wins (held as a truncated integer, so ties keep the earlier
// shower). A slow short meteor or a point belongs to the last shower whose radiant contains both
// ends (radius plus the maximum shift). Zenith attraction after Schiaparelli; the height model
// h = 79 + 0.48 V + m - h_rad/10 km.
ShowerAssociation associate_shower(const MeteorForAssociation& meteor,
                                   const AssociationSettings& settings,
                                   const ephem::ActiveShower* showers, int count);

// Local sidereal time in radians [0, 2pi) of the instant hour:minute:seconds UT of the calendar
// date `date`: the sidereal time sidereal_time_0h_hours at 0h UT of sidereal_date plus the solar
// time since then turned into sidereal time (factor 1/0.997269566), whole days included. With
// DateCorrection the shower list dates an evening start by the next day, so an evening meteor
// lies one day before that 0h (one sidereal day less), a morning meteor on it; a night that
// passes midnight carries on from the evening's date.
double meteor_sidereal_angle(core::CivilDate date, int hour, int minute, double seconds,
                             double sidereal_time_0h_hours, core::CivilDate sidereal_date);

} // namespace stelor::meteor
