// The Earth's VSOP87 terms, read from the ephemeris files planets.ndx and planets.dat.
#pragma once

#include "common/core/message_sink.h"

namespace stelor::ephem {

// The loaded terms A*cos(B + C*tau) of the Earth's 18 series L0..L5, B0..B5, R0..R5.
struct EphemerisTerms {
    static constexpr int max_terms = 2636;
    static constexpr int series_count = 18;
    double a[max_terms];
    double b[max_terms];
    double c[max_terms];
    int first[series_count]; // table position of each series' first term
    int count[series_count]; // number of terms of each series
    int total;               // terms loaded
};

// Reads the Earth's terms from "planets.ndx" and "planets.dat" of directory, or of the installed
// data folder when directory lacks them (platform/data_files.h): the
// block of 18 entries (first record index, number of terms; signed 16-bit little-endian) at byte
// offset 216 of the index, then the series' 24-byte records (three little-endian doubles) from the
// record named by the first entry, in entry order. Returns false after reporting through sink.
bool read_ephemeris(const char* directory, EphemerisTerms& terms, core::MessageSink& sink);

} // namespace stelor::ephem
