// The civil calendar date and the civil date and time of day that every part of both programs
// passes around: frame times, time stamps, the schedule's clock, the observing night.
#pragma once

namespace core {

// A calendar date: day of month 1..31, month 1..12, four-digit year.
struct CivilDate {
    int day = 1;
    int month = 1;
    int year = 2000;
};

// A date and a time of day with fractional seconds (0 <= seconds < 60, single precision as the
// frame times carry them).
struct CivilTime {
    int year = 2000;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    float seconds = 0.0f;
};

} // namespace core
