/*
 * Decodes star records into parallel arrays together with the sine and cosine of each declination.
 * Bytes in memory and a file read record by record both go through append_record, so the same
 * capacity and range checks apply to both. The count is cleared at the start and again on failure,
 * so a caller sees either the whole catalog or none of it; entries at or beyond the count have no
 * meaning.
 */
#include "common/astro/star_catalog.h"

#include <bit>
#include <cmath>
#include <cstdio>

namespace astro {

namespace {

// Assembling the value byte by byte makes it independent of the host's byte order and of
// alignment: the bytes 01 02 00 00 give 513.
std::uint32_t get_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

float get_float(const std::uint8_t* p) {
    return std::bit_cast<float>(get_u32(p));
}

// Each format takes the name first and then the number; formats without a number are passed 0,
// which printf ignores. A null message or a size of 0 drops the text, while the caller still
// returns its failure.
void set_message(char* message, std::size_t size, const char* format, const char* name,
                 long value) {
    if (message != nullptr && size > 0) std::snprintf(message, size, format, name, value);
}

constexpr char kTooLong[] = "ERROR: Star catalog '%s' holds more than %ld stars!\n";
constexpr char kBadLength[] =
    "ERROR: Star catalog '%s' is corrupt: its length of %ld bytes is not a multiple of 20!\n";
constexpr char kBadRecord[] = "ERROR: Star catalog '%s' is corrupt: record %ld is out of range!\n";

// Appends one decoded record; false (with the message) when it is out of range or the catalog is
// full.
bool append_record(const std::uint8_t* bytes, const char* name, LoadedCatalog& catalog,
                   char* message, std::size_t message_size) {
    // Checked before decoding, because the record is decoded straight into the array; a full
    // catalog therefore reports its size even when the next record is also out of range.
    if (catalog.count >= kCatalogCapacity) {
        set_message(message, message_size, kTooLong, name, kCatalogCapacity);
        return false;
    }
    CatalogRecord& record = catalog.records[catalog.count];
    if (!decode_catalog_record(bytes, record)) {
        // Records are numbered from 1 in the message, so the first one in the file is record 1.
        set_message(message, message_size, kBadRecord, name, catalog.count + 1L);
        return false;
    }
    // In double precision, so that cos 90 degrees stays at or above 0.
    const double dec_rad = record.dec_deg / 57.29577951308232;
    catalog.sin_dec[catalog.count] = static_cast<float>(std::sin(dec_rad));
    catalog.cos_dec[catalog.count] = static_cast<float>(std::cos(dec_rad));
    // Raised only after the record and both derived values are stored, so a refused record stays
    // outside the count.
    ++catalog.count;
    return true;
}

} // namespace

bool decode_catalog_record(const std::uint8_t* bytes, CatalogRecord& record) {
    // All fields are stored before the range check, so a refused record still overwrites what the
    // caller passed in.
    record.number = static_cast<std::int32_t>(get_u32(bytes));
    record.magnitude = get_float(bytes + 4);
    record.ra_hours = get_float(bytes + 8);
    record.dec_deg = get_float(bytes + 12);
    record.b_v = get_float(bytes + 16);
    // Written as negated comparisons so that NaN fails every one of them.
    return record.ra_hours >= 0.0f && record.ra_hours < 24.0f && record.dec_deg >= -90.0f &&
           record.dec_deg <= 90.0f && std::fabs(record.magnitude) < 100.0f &&
           std::fabs(record.b_v) < 100.0f;
}

bool decode_catalog(const std::uint8_t* bytes, std::size_t length, const char* name,
                    LoadedCatalog& catalog, char* message, std::size_t message_size) {
    catalog.count = 0;
    // A length of 45 leaves 5 bytes over and is refused before any record is decoded. A length of
    // 0 passes and gives an empty catalog with success.
    if (length % kCatalogRecordBytes != 0) {
        set_message(message, message_size, kBadLength, name, static_cast<long>(length));
        return false;
    }
    for (std::size_t offset = 0; offset < length; offset += kCatalogRecordBytes) {
        if (!append_record(bytes + offset, name, catalog, message, message_size)) {
            catalog.count = 0;
            return false;
        }
    }
    return true;
}

bool read_catalog_file(const char* path, LoadedCatalog& catalog, char* message,
                       std::size_t message_size) {
    catalog.count = 0;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        set_message(message, message_size, "ERROR: Could not open star catalog '%s' for read!\n",
                    path, 0);
        return false;
    }
    bool ok = true;
    long length = 0;
    std::uint8_t bytes[kCatalogRecordBytes];
    for (;;) {
        const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
        // Includes the bytes of a partial last record, so the message shows the true length: 45
        // bytes are read as 20, 20 and 5.
        length += static_cast<long>(got);
        // A short read means an error or the end of the file. The error is tested first so that it
        // is not reported as a bad length; 0 bytes without an error is the normal end. Since the
        // length is known only here, an out-of-range record earlier in the file is reported
        // instead.
        if (got < sizeof bytes) {
            if (std::ferror(file)) {
                set_message(message, message_size, "ERROR: Could not read star catalog '%s'!\n",
                            path, 0);
                ok = false;
            } else if (got != 0) {
                set_message(message, message_size, kBadLength, path, length);
                ok = false;
            }
            break;
        }
        if (!append_record(bytes, path, catalog, message, message_size)) {
            ok = false;
            break;
        }
    }
    // Both ways out of the loop lead here, so the file is closed on success and on failure alike.
    std::fclose(file);
    if (!ok) catalog.count = 0;
    return ok;
}

} // namespace astro
