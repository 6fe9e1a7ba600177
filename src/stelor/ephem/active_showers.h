// The table of meteor showers active on the observing night, as the shower association, the
// statistics, the flux files and the meteor plot use it.
#pragma once

#include <cstdint>

#include "common/core/message_sink.h"
#include "stelor/ephem/radiant.h"

namespace stelor::ephem {

inline constexpr int max_active_showers = 24;
inline constexpr int max_shower_name_length = 19;

// One active shower; rise 0 with set 24 marks a radiant that neither rises nor sets.
struct ActiveShower {
    char code[4] = {};
    char name[256] = {};  // at most 19 characters
    float ra_rad = 0.0f;  // radiant for the night
    float dec_rad = 0.0f; // radiant for the night
    std::int32_t diameter_deg = 0;
    std::int32_t velocity_km_s = 0; // geocentric velocity V-infinity
    float population_index = 0.0f;
    float rise_hours = 0.0f;        // [0, 24)
    float set_hours = 24.0f;        // [0, 24), or 24 with rise 0
    float culmination_hours = 0.0f; // [0, 24), UT like rise and set
    float culmination_alt_deg = 0.0f;
};

struct ActiveShowerTable {
    ActiveShower showers[max_active_showers];
    int count = 0;
};

// True when day number n (1..366) lies in the activity period from day number begin to day
// number end, which may run across the turn of the year.
bool is_active_on(int n, int begin, int end);

// True when a shower with this code is already in the table.
bool has_shower(const ActiveShowerTable& table, const char* code);

// The values of one shower for the night.
struct ShowerForNight {
    const char* code = "";
    const char* name = "";
    RadiantPosition radiant; // J2000.0
    double t_cent = 0.0;     // the night's date, Julian centuries since J2000.0
    int diameter_deg = 0;
    int velocity_km_s = 0;
    double population_index = 0.0;
};

// Adds the shower to the table when its radiant culminates above the horizon (after the zenith
// attraction) and the table has room; computes, for latitude lat_deg, the culmination altitude,
// rising and setting from the radiant precessed to the night's date (precess_equatorial), and
// their times in UT hours: the sidereal hours from 0h UT (the radiant's right ascension of date
// minus the local sidereal time at 0h UT sidereal_time_0h_hours) divided by 1.00273790935, the
// sidereal hours in a solar hour (Aoki et al. 1982). The table keeps the J2000.0 radiant.
// Returns true when it was added.
bool add_active_shower(ActiveShowerTable& table, const ShowerForNight& shower, double lat_deg,
                       double sidereal_time_0h_hours);

// Reports the table: the number of active showers of the night's date, then for each shower its
// radiant, rising and setting (or that it is circumpolar) and its culmination, then an empty line.
void report_active_showers(const ActiveShowerTable& table, core::CivilDate night,
                           core::MessageSink& sink);

} // namespace stelor::ephem
