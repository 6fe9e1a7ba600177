/*
 * Keeps a table of meteor counts and magnitude sums, one entry per shower code, and turns it into
 * display and log text. The table must be built before meteors are counted. Counting updates an
 * entry, passes the magnitude on to the flux records and re-sorts, so an entry's index can change
 * with each meteor. The shower box and the summary read the table in its current order.
 */
#include "stelor/meteor/observing_statistics.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/core/message_report.h"

namespace stelor::meteor {

namespace {

// Replacing the whole entry first clears the count and sum of an earlier table. Codes are cut to 3
// characters and names to 255.
void set_entry(StatisticsEntry& e, const char* code, const char* name) {
    e = StatisticsEntry{};
    std::snprintf(e.code, sizeof e.code, "%s", code);
    std::snprintf(e.name, sizeof e.name, "%s", name);
}

// Magnitudes 2.0 and 3.0 give 2.5; an entry without meteors gives 0.0 instead of dividing by zero.
double mean_magnitude(const StatisticsEntry& e) {
    return e.count > 0 ? e.brightness_sum / e.count : 0.0;
}

} // namespace

void build_statistics(ObservingStatistics& stats, const ephem::ActiveShowerTable& showers,
                      bool unknown_entry) {
    stats.count = 0;
    if (unknown_entry) set_entry(stats.entries[stats.count++], "UNK", "unknown shower");
    stats.sporadic_index = stats.count;
    set_entry(stats.entries[stats.count++], "SPO", "Sporadics");
    // The second condition protects the fixed array: showers that no longer fit are dropped.
    for (int i = 0; i < showers.count && stats.count < max_statistics_entries; ++i) {
        set_entry(stats.entries[stats.count++], showers.showers[i].code, showers.showers[i].name);
    }
}

void count_meteor(ObservingStatistics& stats, const char* code, float magnitude,
                  ShowerFluxRecords* flux) {
    // With no table built, the meteor is not passed to the flux records either.
    if (stats.count == 0) return;
    int at = stats.sporadic_index;
    for (int i = 0; i < stats.count; ++i) {
        if (std::strcmp(stats.entries[i].code, code) == 0) {
            at = i;
            break;
        }
    }
    StatisticsEntry& e = stats.entries[at];
    ++e.count;
    e.brightness_sum += magnitude;
    // This must come before the sort, because e refers to a slot of the table and the sort may
    // swap another entry into it.
    if (flux != nullptr) flux->add_flux_magnitude(e.code, magnitude);
    sort_statistics(stats);
}

void sort_statistics(ObservingStatistics& stats) {
    // An exchange sort is enough for so short a table. Starting at sporadic_index leaves a UNK
    // entry at 0 untouched. Counts SPO 3, PER 5, GEM 3 become PER, GEM, SPO.
    for (int i = stats.sporadic_index; i + 1 < stats.count; ++i) {
        for (int j = i + 1; j < stats.count; ++j) {
            StatisticsEntry& a = stats.entries[i];
            StatisticsEntry& b = stats.entries[j];
            if (a.count < b.count || (a.count == b.count && std::strcmp(a.code, b.code) > 0)) {
                StatisticsEntry t = a;
                a = b;
                b = t;
            }
        }
    }
}

int shower_box_lines(const ObservingStatistics& stats,
                     char (&lines)[shower_box_line_count][shower_box_line_capacity]) {
    int n = 0;
    // Lines from n on are not written, so the caller must use the returned number.
    for (; n < shower_box_line_count && n < stats.count; ++n) {
        const StatisticsEntry& e = stats.entries[n];
        std::snprintf(lines[n], shower_box_line_capacity, "%s #=%i b=%.1fmag ", e.code, e.count,
                      mean_magnitude(e));
    }
    return n;
}

void write_summary(const ObservingStatistics& stats, const ObservingSummary& s,
                   const ShowerFluxRecords* flux, core::MessageSink& log) {
    core::report(log, "Observing Statistics\n");
    core::report(log, "====================\n");
    core::report(log, "start of observation     : %s\n", s.start_text);
    core::report(log, "end of observation       : %s\n", s.end_text);
    core::report(log, "effective observing time : %i h %i m %i s\n", s.hours, s.minutes,
                     s.seconds);
    core::report(log, "effective collection area: %.1f km^2 * hour @ 6.5 mag\n",
                     s.collection_area_km2h);
    if (!s.sky_coordinates) return;
    int observed_showers = 0, meteors = 0;
    for (int i = 0; i < stats.count; ++i) {
        const StatisticsEntry& e = stats.entries[i];
        meteors += e.count;
        // UNK meteors count in the total but not as a shower: their entry lies at index 0, below
        // sporadic_index 1.
        if (i >= stats.sporadic_index && e.count != 0 && std::strcmp(e.code, "SPO") != 0)
            ++observed_showers;
    }
    core::report(log, "\n# active meteor showers  : %i\n", s.active_showers);
    core::report(log, "# observed meteor showers: %i\n", observed_showers);
    core::report(log, "# observed meteors       : %i\n\n", meteors);
    for (int i = 0; i < stats.count; ++i) {
        const StatisticsEntry& e = stats.entries[i];
        // The longest label is 255 + 2 + 3 + 1 = 261 characters and fits.
        char label[300], brightness[32], area[96];
        std::snprintf(label, sizeof label, "%s (%s)", e.name, e.code);
        if (e.count > 0) {
            std::snprintf(brightness, sizeof brightness, "  b=%.1f mag", mean_magnitude(e));
        } else {
            std::snprintf(brightness, sizeof brightness, "  b=--- mag");
        }
        const double eca = flux != nullptr ? flux->shower_collection_area(e.code) : 0.0;
        // The flux is computed from the rounded area so that it agrees with the printed one: 12.34
        // becomes 12.3, and 5 meteors give 5000 / 12.3 = 406.5. An area below 0.05 rounds to 0 and
        // prints dashes, which also avoids dividing by zero.
        const double rounded = std::floor(eca * 10.0 + 0.5) / 10.0;
        if (rounded > 0.0) {
            std::snprintf(area, sizeof area, "  ECA=%.1f km^2*h  FLX=%.1f /(10^3*km^2*h)\n",
                          rounded, e.count * 1000.0 / rounded);
        } else {
            std::snprintf(area, sizeof area, "  ECA=--- km^2*h  FLX=--- /(10^3*km^2*h)\n");
        }
        // The area text already ends in the line feed.
        core::report(log, "%-25s: #=%i%s%s", label, e.count, brightness, area);
    }
    core::report(log, "\n");
}

} // namespace stelor::meteor
