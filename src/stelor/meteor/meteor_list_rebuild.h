// A meteor list row rebuilt from a meteor's data file (".inf"), with the values only the log
// lines hold when they are known: what stelor-export writes for a meteor, and what a start of
// the night adds for a meteor a killed run left without its row.
#pragma once

#include <limits>

#include "stelor/meteor/meteor_data_reader.h"
#include "stelor/meteor/meteor_list_csv.h"

namespace stelor::meteor {

// UT seconds after 0 h of the record's date of point i: the minute of its time text, 60 added
// across each minute boundary.
double data_point_seconds(const MeteorDataRecord& d, int i);

// The values of a meteor that only its log lines hold; NaN, -1 and "" when not known.
struct LoggedListValues {
    int pixels = -1;
    double direction_deg = std::numeric_limits<double>::quiet_NaN();
    double velocity_deg_per_s = std::numeric_limits<double>::quiet_NaN();
    double snr = std::numeric_limits<double>::quiet_NaN();
    const char* shower = ""; // "" without a shower line
    double radiant_distance_deg = std::numeric_limits<double>::quiet_NaN();
    double expected_velocity_deg_per_s = std::numeric_limits<double>::quiet_NaN();
    double accuracy_arcmin = std::numeric_limits<double>::quiet_NaN();
};

// The row of the data file's meteor with the given number: times, frames, positions, brightest
// magnitude and fitted sky positions from the file, the rest from `logged`.
MeteorListRow rebuilt_list_row(const MeteorDataRecord& d, int number,
                               const LoggedListValues& logged);

} // namespace stelor::meteor
