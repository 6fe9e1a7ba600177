// The star catalog file "kalibron.tyc": 20-byte little-endian records without header (int32
// number, float V magnitude, float right ascension hours, float declination degrees, float B-V),
// sorted by increasing magnitude.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skysim {

struct CatalogStar {
    int32_t number = 0;
    float mag = 0;
    float ra_hours = 0;
    float dec_deg = 0;
    float bv = 0;
};

constexpr size_t kCatalogRecordBytes = 20;
constexpr size_t kCatalogMaxRecords = 46000;

/// Reads a catalog file; checks the size (a whole number of records, at most 46000) and every
/// record (right ascension in [0, 24), declination in [-90, 90], magnitude in [-30, 30], a finite
/// B-V). False with a message in `error` on failure.
bool read_catalog(const char* path, std::vector<CatalogStar>& stars, char* error,
                  size_t error_size);

/// Writes records in the catalog format (used by tests and small tools).
bool write_catalog(const char* path, const CatalogStar* stars, size_t count, char* error,
                   size_t error_size);

} // namespace skysim
