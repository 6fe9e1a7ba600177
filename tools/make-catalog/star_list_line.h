// One line of the Hipparcos/Tycho star list that Debian's kstars-data package ships as
// /usr/share/kstars/stars.dat, and the 20-byte record of the program's star catalog.
//
// The star list is text, one star a line, brightest first, in fixed columns (counted from 0), as
// its own header line "#  RA  DEC  pmRA  pmDEC  plx  mag  BV SpT b? dV vper, genetive name, long
// name" names them:
//   0..8   right ascension J2000, "hhmmss.ss"
//   10..18 declination J2000, "sddmmss.s" (sign + or -)
//   20..28 proper motion in right ascension, 29..37 in declination (mas/yr, not used)
//   38..44 parallax (mas, not used)
//   45..50 visual magnitude, "sdd.dd" right-aligned
//   51..55 colour index B-V, "sd.dd"
//   56..57 spectral type, then flags and optional names (not used)
// Lines starting with '#' are comments.
#pragma once

#include <cstdint>
#include <string_view>

namespace starlist {

struct StarListEntry {
    double ra_hours = 0;
    double dec_deg = 0;
    float v_mag = 0;
    float b_v = 0;
};

// Size of one record of the binary star catalog kalibron.tyc.
inline constexpr int kCatalogRecordBytes = 20;

// Reads the position, V magnitude and B-V of one star line. Every field it uses is checked for
// its form and range (hours < 24, minutes < 60, seconds <= 60, |dec| <= 90, -2 <= V <= 20,
// -1 <= B-V <= 6); returns false for a line that does not match.
bool parse_star_list_line(std::string_view line, StarListEntry& entry);

// Writes one catalog record, little-endian: int32 catalog number, float V magnitude, float right
// ascension (hours), float declination (degrees), float B-V.
void encode_catalog_record(std::int32_t number, const StarListEntry& entry,
                           std::uint8_t (&record)[kCatalogRecordBytes]);

} // namespace starlist
