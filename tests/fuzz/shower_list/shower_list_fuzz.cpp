// Feeds arbitrary bytes to the shower list reader as the text of "stelor.shw" on a few nights and
// sites, and verifies that the table stays within its limits, every value of an active shower is
// in range and every message is a bounded, complete line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "stelor/ephem/active_showers.h"
#include "stelor/ephem/shower_list.h"

namespace {

namespace ep = stelor::ephem;

// strnlen stops after 260 bytes, so a text with no end in sight counts as 260 and aborts; the
// longest accepted is 259 characters, newline included. The zero test comes before text[n - 1],
// which would otherwise index before the text.
struct CheckingSink : core::MessageSink {
    void message(const char* text) override {
        const std::size_t n = strnlen(text, 260);
        if (n > 259 || n == 0 || text[n - 1] != '\n') std::abort();
    }
};

void check(bool ok) {
    if (!ok) std::abort();
}

// The count is checked first because it bounds the loop. Each range is a condition that must hold,
// so a NaN, which fails every comparison, aborts as well.
void check_table(const ep::ActiveShowerTable& t) {
    check(t.count >= 0 && t.count <= ep::max_active_showers);
    for (int i = 0; i < t.count; ++i) {
        const ep::ActiveShower& s = t.showers[i];
        check(strnlen(s.code, sizeof s.code) == 3);
        check(strnlen(s.name, sizeof s.name) <=
              static_cast<std::size_t>(ep::max_shower_name_length));
        // 6.2832 lies just above two pi (6.283185...), which leaves room for float rounding;
        // 1.5708 does the same for half pi below.
        check(s.ra_rad >= 0.0f && s.ra_rad < 6.2832f);
        check(s.dec_rad >= -1.5708f && s.dec_rad <= 1.5708f);
        check(s.diameter_deg >= 0 && s.diameter_deg <= 20);
        check(s.velocity_km_s >= 12 && s.velocity_km_s <= 72);
        check(s.population_index >= 1.5f && s.population_index <= 4.0f);
        check(s.rise_hours >= 0.0f && s.rise_hours < 24.0f);
        check(s.set_hours >= 0.0f && s.set_hours <= 24.0f);
        check(s.culmination_hours >= 0.0f && s.culmination_hours < 24.0f);
        check(s.culmination_alt_deg > 0.0f && s.culmination_alt_deg <= 90.5f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    // Dates are day first: 31 December is day 365 of 2023, 29 February exists only in a leap year,
    // and the last site is exactly at a pole.
    struct Site {
        core::CivilDate date;
        double lat, lon;
    } sites[] = {{{12, 8, 2025}, 50.0, 10.0},
                 {{2, 1, 2024}, -35.0, 150.0},
                 {{31, 12, 2023}, 89.9, -180.0},
                 {{29, 2, 2024}, -90.0, 0.0}};
    static ep::ActiveShowerTable table;
    for (const Site& site : sites) {
        const ep::ShowerNight night =
            ep::make_shower_night(site.date, 23.0, true, site.lat, site.lon);
        check(night.day_number >= 1 && night.day_number <= 366);
        // The static table outlives each site and input; resetting the count is enough here, since
        // check_table reads only entries below it.
        table.count = 0;
        ep::ShowerListReading reading;
        reading.table = &table;
        const bool ok = ep::take_shower_list_text(reading, night, text, size);
        // The result and the error code must agree, as the branch below picks the report by the
        // result alone.
        check(ok == (reading.error == ep::shower_line_ok));
        check(reading.error >= 0 && reading.error <= 7);
        check_table(table);
        CheckingSink sink;
        if (ok)
            ep::report_active_showers(table, night.date, sink);
        else
            ep::report_shower_list_error(reading.error, reading.error_line, sink);
    }
    return 0;
}
