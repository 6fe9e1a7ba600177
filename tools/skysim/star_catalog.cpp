/*
 * Converts between the catalog file and CatalogStar values, one fixed-size record at a time. The
 * get and put helpers assemble each field byte by byte, so the file layout depends neither on the
 * host's byte order nor on the padding of the struct. Reading checks every record and hands over
 * either the whole list or an empty one; writing stores the values unchecked.
 */
#include "skysim/star_catalog.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace skysim {

namespace {

uint32_t get_u32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Copies the bit pattern with memcpy, since reading an integer through a float pointer would break
// the aliasing rules. This relies on a 32-bit float.
float get_f32(const unsigned char* p) {
    const uint32_t u = get_u32(p);
    float f = 0;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

void put_u32(unsigned char* p, uint32_t u) {
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    p[3] = static_cast<unsigned char>(u >> 24);
}

void put_f32(unsigned char* p, float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    put_u32(p, u);
}

} // namespace

bool read_catalog(const char* path, std::vector<CatalogStar>& stars, char* error,
                  size_t error_size) {
    stars.clear();
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::snprintf(error, error_size, "cannot open star catalog '%s'", path);
        return false;
    }
    unsigned char rec[kCatalogRecordBytes];
    bool ok = true;
    for (;;) {
        // Counting bytes instead of records tells a clean end from a cut record: a 45-byte file
        // yields 20, 20 and then 5, which is an error.
        const size_t n = std::fread(rec, 1, sizeof rec, f);
        if (n == 0) break;
        if (n != sizeof rec) {
            std::snprintf(error, error_size, "star catalog '%s' ends inside a record", path);
            ok = false;
            break;
        }
        // Tested only once another record has been read, so a file with exactly the maximum number
        // passes.
        if (stars.size() >= kCatalogMaxRecords) {
            std::snprintf(error, error_size, "star catalog '%s' has more than %zu records", path,
                          kCatalogMaxRecords);
            ok = false;
            break;
        }
        CatalogStar s;
        s.number = static_cast<int32_t>(get_u32(rec));
        s.mag = get_f32(rec + 4);
        s.ra_hours = get_f32(rec + 8);
        s.dec_deg = get_f32(rec + 12);
        s.bv = get_f32(rec + 16);
        // Magnitude and colour only need to be numbers here; the reference star file takes
        // the stars whose values it accepts.
        if (!(s.mag >= -30 && s.mag <= 30) || !(s.ra_hours >= 0 && s.ra_hours < 24) ||
            !(s.dec_deg >= -90 && s.dec_deg <= 90) || !std::isfinite(s.bv)) {
            // The range tests are written as negated comparisons so that NaN, which fails every
            // comparison, is rejected too. The record number in the message counts from one.
            std::snprintf(error, error_size, "star catalog '%s': record %zu out of range", path,
                          stars.size() + 1);
            ok = false;
            break;
        }
        stars.push_back(s);
    }
    std::fclose(f);
    if (!ok) stars.clear();
    return ok;
}

// Keeps the order of the input; sorting by magnitude is left to the caller.
bool write_catalog(const char* path, const CatalogStar* stars, size_t count, char* error,
                   size_t error_size) {
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::snprintf(error, error_size, "cannot create star catalog '%s'", path);
        return false;
    }
    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i) {
        unsigned char rec[kCatalogRecordBytes];
        put_u32(rec, static_cast<uint32_t>(stars[i].number));
        put_f32(rec + 4, stars[i].mag);
        put_f32(rec + 8, stars[i].ra_hours);
        put_f32(rec + 12, stars[i].dec_deg);
        put_f32(rec + 16, stars[i].bv);
        ok = std::fwrite(rec, 1, sizeof rec, f) == sizeof rec;
    }
    if (std::fclose(f) != 0) ok = false;
    if (!ok) std::snprintf(error, error_size, "cannot write star catalog '%s'", path);
    return ok;
}

} // namespace skysim
