// The star catalog "kalibron.tyc": a headerless sequence of 20-byte little-endian records, sorted
// by increasing magnitude, positions in the catalog's own equinox (J2000).
#pragma once

#include <cstddef>
#include <cstdint>

namespace astro {

inline constexpr char kCatalogFileName[] = "kalibron.tyc";
inline constexpr int kCatalogRecordBytes = 20;
// The detection program holds at most this many records; the catalog files hold at most 46,000.
inline constexpr int kCatalogCapacity = 50000;

struct CatalogRecord {
    std::int32_t number = 0; // shown by the measuring tool only
    float magnitude = 0;     // visual magnitude
    float ra_hours = 0;      // [0, 24)
    float dec_deg = 0;       // [-90, 90]
    float b_v = 0;           // colour index B-V, magnitudes
};

// The records of the catalog in file order with sin and cos of each declination. About 1.4 MB:
// allocate it once on the heap.
struct LoadedCatalog {
    int count = 0;
    CatalogRecord records[kCatalogCapacity];
    float sin_dec[kCatalogCapacity];
    float cos_dec[kCatalogCapacity];
};

// Decodes one 20-byte record (int32 number, float V, float RA hours, float Dec degrees, float
// B-V, all little-endian). False when a value is not finite or out of range (RA outside [0, 24),
// Dec outside [-90, 90], |V| or |B-V| of 100 or more).
bool decode_catalog_record(const std::uint8_t* bytes, CatalogRecord& record);

// Fills `catalog` from the bytes of a whole catalog file and computes sin and cos of every
// declination. Refuses (false, message in `message`) a length that is not a multiple of 20, more
// than kCatalogCapacity records and any record out of range; `name` is the file name shown in the
// message. On failure the catalog's count is 0.
bool decode_catalog(const std::uint8_t* bytes, std::size_t length, const char* name,
                    LoadedCatalog& catalog, char* message, std::size_t message_size);

// Reads the catalog file at `path` into `catalog` with the checks of decode_catalog; a file that
// cannot be opened gives "ERROR: Could not open star catalog '<path>' for read!".
bool read_catalog_file(const char* path, LoadedCatalog& catalog, char* message,
                       std::size_t message_size);

} // namespace astro
