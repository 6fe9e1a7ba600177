// Feeds arbitrary bytes to the check of an existing PosDat table (as both tables, with the file
// size the bytes give and a larger one), and arbitrary values to the record formats: a table is
// taken only when its record count fits the file, and every record keeps its 51 bytes with
// printable text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "stelor/output/posdat_layout.h"

namespace {

namespace out = stelor::output;

void check(bool ok) {
    if (!ok) std::abort();
}

double value_at(const std::uint8_t* data, std::size_t size, std::size_t at) {
    double v = 0.0;
    if (size >= at + sizeof v) std::memcpy(&v, data + at, sizeof v);
    return v;
}

void check_record(const char* record) {
    for (int i = 0; i < out::posdat_record_length; ++i) {
        const unsigned char c = static_cast<unsigned char>(record[i]);
        check(c >= 0x20 && c < 0x7F);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (out::PosDatTable t : {out::PosDatTable::header, out::PosDatTable::data}) {
        for (std::uint64_t file_size :
             {static_cast<std::uint64_t>(size), static_cast<std::uint64_t>(size) + 51 * 3}) {
            out::PosDatTableInfo info = out::check_table(t, data, size, file_size);
            if (info.matches) {
                check(static_cast<std::uint64_t>(out::posdat_header_length(t)) +
                          static_cast<std::uint64_t>(info.record_count) * 51 <=
                      file_size);
            }
        }
    }
    out::PosDatMeteorValues m;
    m.reference_number = static_cast<int>(value_at(data, size, 0)) % 100000;
    m.brightest_mag = value_at(data, size, 8);
    m.velocity_deg_per_s = value_at(data, size, 16);
    m.begin_ra_hours = value_at(data, size, 24);
    m.begin_dec_deg = value_at(data, size, 32);
    m.end_ra_hours = value_at(data, size, 40);
    m.end_dec_deg = value_at(data, size, 48);
    m.points = size > 56 ? data[56] : 2;
    char time[9] = "00:00:00";
    for (std::size_t i = 0; i < 8 && 57 + i < size; ++i) {
        time[i] = static_cast<char>(data[57 + i] % 95 + 0x20);
    }
    m.first_time = time;
    char record[out::posdat_record_length];
    out::format_meteor_record(m, record);
    check_record(record);
    out::PosDatRunValues r;
    r.site_code = static_cast<int>(std::fmod(value_at(data, size, 8), 1e9));
    r.tangent_ra_rad = value_at(data, size, 16);
    r.tangent_dec_rad = value_at(data, size, 24);
    r.night = {size > 1 ? data[1] % 40 : 1, size > 2 ? data[2] % 14 : 1, 2020};
    out::format_run_record(r, record);
    check_record(record);
    return 0;
}
