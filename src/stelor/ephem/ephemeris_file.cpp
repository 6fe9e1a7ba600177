/*
 * Loads the Earth's series from an index file and a data file into flat coefficient arrays. The
 * index gives the starting record and the number of terms of each series; the terms are then read
 * in one forward pass. A failure is reported to the sink and returned as false.
 */
#include "stelor/ephem/ephemeris_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/platform/data_files.h"

namespace stelor::ephem {

namespace {

constexpr long earth_block_offset = 216;
constexpr int record_size = 24;

// The value is signed, so a stored count with its top bit set comes out negative and is rejected
// by the reader.
int le16(const unsigned char* p) {
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

// Builds the bits from the highest byte down, so the result does not depend on the byte order of
// the machine.
double le_double(const unsigned char* p) {
    std::uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

} // namespace

bool read_ephemeris(const char* directory, EphemerisTerms& terms, core::MessageSink& sink) {
    const platform::DataPlaces places = platform::data_places(directory);
    char places_text[1100] = "";
    char path[1024];
    char line[1300];
    if (!platform::find_data_file(places, "planets.ndx", path, sizeof path))
        platform::missing_places_text(places, places_text, sizeof places_text);
    FILE* index = std::fopen(path, "rb");
    if (index == nullptr) {
        std::snprintf(line, sizeof line,
                      "\nERROR: Could not open ephemeris index file 'planets.ndx' for read%s!\n",
                      places_text);
        sink.message(line);
        return false;
    }
    if (!platform::find_data_file(places, "planets.dat", path, sizeof path))
        platform::missing_places_text(places, places_text, sizeof places_text);
    FILE* data = std::fopen(path, "rb");
    if (data == nullptr) {
        std::snprintf(line, sizeof line,
                      "\nERROR: Could not open ephemeris data file 'planets.dat' for read%s!\n",
                      places_text);
        sink.message(line);
        std::fclose(index);
        return false;
    }

    unsigned char block[4 * EphemerisTerms::series_count];
    bool ok = std::fseek(index, earth_block_offset, SEEK_SET) == 0 &&
              std::fread(block, 1, sizeof block, index) == sizeof block;
    // Only the first series' record number is used, so the records of all series must follow one
    // another in the data file. Record 10 would start at byte 240.
    int first_record = ok ? le16(block) : -1;
    ok = ok && first_record >= 0 &&
         std::fseek(data, static_cast<long>(record_size) * first_record, SEEK_SET) == 0;
    terms.total = 0;
    for (int e = 0; ok && e < EphemerisTerms::series_count; ++e) {
        int n = le16(block + 4 * e + 2);
        // Checked before any term of the series is stored, so the total cannot pass max_terms.
        if (n < 0 || terms.total + n > EphemerisTerms::max_terms) {
            ok = false;
            break;
        }
        terms.first[e] = terms.total;
        terms.count[e] = n;
        for (int k = 0; k < n; ++k) {
            unsigned char record[record_size];
            if (std::fread(record, 1, sizeof record, data) != sizeof record) {
                ok = false;
                break;
            }
            terms.a[terms.total] = le_double(record);
            terms.b[terms.total] = le_double(record + 8);
            terms.c[terms.total] = le_double(record + 16);
            ++terms.total;
        }
    }
    std::fclose(index);
    std::fclose(data);
    if (!ok) {
        sink.message("\nERROR: Ephemeris files 'planets.ndx' and 'planets.dat' are damaged!\n");
        // The first and count entries may still hold partly read values, so callers must go by the
        // return value.
        terms.total = 0;
    }
    return ok;
}

} // namespace stelor::ephem
