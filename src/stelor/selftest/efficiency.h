// The self test's counts: synthetic meteors injected and recovered by magnitude bin and angular
// velocity bin, the magnitude at which half of them are recovered (the detection limit), and the
// efficiency table of the log and of stelor-selftest.
#pragma once

#include <cstddef>

#include "common/core/message_sink.h"

namespace stelor::selftest {

// Magnitude bins of half a magnitude from -2.0 to 10.0 (the outer ones take what lies beyond).
constexpr int magnitude_bins = 24;
constexpr float first_bin_mag = -2.0f;
constexpr float bin_width_mag = 0.5f;
// Angular velocity bins, deg/s: [0, 5), [5, 10), [10, 20), [20, 40), 40 and more.
constexpr int velocity_bins = 5;
constexpr float velocity_bin_edges_deg_s[velocity_bins] = {0.0f, 5.0f, 10.0f, 20.0f, 40.0f};

struct EfficiencyCounts {
    int injected[magnitude_bins][velocity_bins] = {};
    int recovered[magnitude_bins][velocity_bins] = {};
};

// The bin of a magnitude and of an angular velocity.
int magnitude_bin(float mag);
int velocity_bin(float velocity_deg_s);
// The lower edge of magnitude bin i.
float magnitude_bin_mag(int i);

// Counts one resolved synthetic meteor.
void count_meteor(EfficiencyCounts& counts, float mag, float velocity_deg_s, bool recovered);

// Adds b to a.
void add_counts(EfficiencyCounts& a, const EfficiencyCounts& b);

// Totals over all bins.
int total_injected(const EfficiencyCounts& counts);
int total_recovered(const EfficiencyCounts& counts);

// The detection limit: the magnitude m50 of p(m) = 1 / (1 + exp((m - m50) / w)) fitted to the
// counts by maximum likelihood over the magnitude bins (centres), w from 0.1 to 1.0 mag, m50 in
// steps of 0.01 mag over the bins' range. False without at least 5 meteors, or when all of them
// or none were recovered (the limit lies outside the range drawn).
bool detection_limit(const EfficiencyCounts& counts, float& m50);

// The line of one period: "%02i:%02i %5.2f %5s %3i %3i" (time, LM from the stars, the limit
// so far or "---", injected, recovered), then " m%.1f:%i/%i" for each magnitude bin with a meteor
// and " v%g:%i/%i" for each velocity bin with one. `label` replaces the time when not null.
// False when it does not fit.
bool format_efficiency_line(char* text, std::size_t size, int hour, int minute, const char* label,
                            float lm, bool have_limit, float limit, const EfficiencyCounts& counts);

// The efficiency table, one message per line: a title, one row per magnitude bin with a meteor
// ("  %5.1f %4i %4i %5.1f %%"), one row per velocity bin, the detection limit.
void print_efficiency_table(const EfficiencyCounts& counts, float lm, core::MessageSink& sink);

} // namespace stelor::selftest
