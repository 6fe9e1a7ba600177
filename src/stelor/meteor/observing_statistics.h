// The night's meteor counts per shower: counted as each meteor is recorded, shown as the leading
// showers in the shower box, and summarised in the log at the end of the run with the observing
// times, the effective collection area and per shower the count, mean brightness, collection
// area and flux.
#pragma once

#include <cstddef>

#include "common/core/message_sink.h"
#include "stelor/ephem/active_showers.h"

namespace stelor::meteor {

// An entry for one-point meteors ("UNK"), the sporadics and the 24 active showers.
inline constexpr int max_statistics_entries = ephem::max_active_showers + 2;
// Lines of the shower box.
inline constexpr int shower_box_line_count = 6;
inline constexpr std::size_t shower_box_line_capacity = 64;

struct StatisticsEntry {
    char code[4] = {};
    char name[256] = {};
    int count = 0;
    float brightness_sum = 0.0f; // sum of the brightest magnitudes
};

struct ObservingStatistics {
    StatisticsEntry entries[max_statistics_entries];
    int count = 0;
    int sporadic_index = 0; // 1 with the UNK entry (MinimumFrameCount 1), else 0
};

// The flux records the statistics count into and take the showers' collection areas from.
class ShowerFluxRecords {
  public:
    virtual ~ShowerFluxRecords() = default;
    // Counts a meteor of the running minute for the record with this code.
    virtual void add_flux_magnitude(const char* code, float magnitude) = 0;
    // Cumulative effective collection area of the record with this code, km^2 h.
    virtual double shower_collection_area(const char* code) const = 0;
};

// Builds the table: the UNK entry first when one-point meteors are accepted, then the sporadic
// entry, then the active showers in their order, all with count 0.
void build_statistics(ObservingStatistics& stats, const ephem::ActiveShowerTable& showers,
                      bool unknown_entry);

// Counts a meteor under `code` ("UNK", "SPO" or an active shower's code; the sporadic entry for
// any other) with its brightest magnitude, counts it into the flux records, and sorts the table.
void count_meteor(ObservingStatistics& stats, const char* code, float magnitude,
                  ShowerFluxRecords* flux);

// Orders the entries from the sporadic one on by count, highest first, equal counts by code;
// the UNK entry keeps its place.
void sort_statistics(ObservingStatistics& stats);

// The shower box: "%s #=%i b=%.1fmag " (code, count, mean magnitude or 0.0) for the first six
// entries that exist. Returns the number of lines.
int shower_box_lines(const ObservingStatistics& stats,
                     char (&lines)[shower_box_line_count][shower_box_line_capacity]);

// The values of the summary that come from elsewhere in the run.
struct ObservingSummary {
    const char* start_text = ""; // start of observation: date and time texts
    const char* end_text = "";   // end of observation
    int hours = 0;               // effective observing time
    int minutes = 0;
    int seconds = 0;
    double collection_area_km2h = 0.0; // cumulative, at magnitude 6.5
    bool sky_coordinates = false;      // EquatorialCoordinates: the shower part follows
    int active_showers = 0;
};

// Logs the summary: the title, the observing times and the collection area; with sky
// coordinates the shower counts and one line per entry in table order with its count, mean
// brightness, collection area E (rounded to 0.1 km^2 h) and flux count * 1000 / E.
void write_summary(const ObservingStatistics& stats, const ObservingSummary& summary,
                   const ShowerFluxRecords* flux, core::MessageSink& log);

} // namespace stelor::meteor
