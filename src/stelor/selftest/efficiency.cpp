/*
 * Tallies synthetic meteors in a grid of magnitude by velocity bins and derives its figures from
 * that grid. count_meteor fills it and add_counts merges two grids; totals and the fitted
 * detection limit are summed afresh at each call. format_efficiency_line and
 * print_efficiency_table both list only bins with an injected meteor, but the line takes its limit
 * from the caller while the table runs detection_limit itself.
 */
#include "stelor/selftest/efficiency.h"

#include <cmath>
#include <cstdio>

namespace stelor::selftest {

namespace {

int bin_injected(const EfficiencyCounts& c, int m) {
    int n = 0;
    for (int v = 0; v < velocity_bins; ++v) n += c.injected[m][v];
    return n;
}
int bin_recovered(const EfficiencyCounts& c, int m) {
    int n = 0;
    for (int v = 0; v < velocity_bins; ++v) n += c.recovered[m][v];
    return n;
}
int velocity_injected(const EfficiencyCounts& c, int v) {
    int n = 0;
    for (int m = 0; m < magnitude_bins; ++m) n += c.injected[m][v];
    return n;
}
int velocity_recovered(const EfficiencyCounts& c, int v) {
    int n = 0;
    for (int m = 0; m < magnitude_bins; ++m) n += c.recovered[m][v];
    return n;
}

// Moves `used` on by what a bounded formatting at text + used wrote (n); false when it did not
// fit.
bool advanced(int n, std::size_t size, std::size_t& used) {
    // snprintf returns the length it needed without the terminator, so n equal to the space left
    // already means a cut. With size 10 and used 6, n = 3 moves used to 9 and n = 4 fails. used
    // therefore stays below size, and size - used does not wrap.
    if (n < 0 || static_cast<std::size_t>(n) >= size - used) return false;
    used += static_cast<std::size_t>(n);
    return true;
}

} // namespace

int magnitude_bin(float mag) {
    // Magnitude 3.7 gives 5.7 / 0.5 = 11.4, so bin 11, whose lower edge is 3.5. The clamps then
    // put -3 in bin 0 and 12 in bin 23.
    int i = static_cast<int>(std::floor((mag - first_bin_mag) / bin_width_mag));
    if (i < 0) i = 0;
    if (i >= magnitude_bins) i = magnitude_bins - 1;
    return i;
}

// Climbs while the next bin's lower edge has been reached, so an edge value belongs to the upper
// bin: 5.0 gives bin 1, 12 gives bin 2. Values below 0 stay in bin 0.
int velocity_bin(float velocity_deg_s) {
    int i = 0;
    while (i + 1 < velocity_bins && velocity_deg_s >= velocity_bin_edges_deg_s[i + 1]) ++i;
    return i;
}

float magnitude_bin_mag(int i) {
    return first_bin_mag + bin_width_mag * static_cast<float>(i);
}

void count_meteor(EfficiencyCounts& c, float mag, float velocity_deg_s, bool recovered) {
    const int m = magnitude_bin(mag);
    const int v = velocity_bin(velocity_deg_s);
    ++c.injected[m][v];
    // A recovered meteor is counted in both arrays, so recovered / injected is the fraction found.
    if (recovered) ++c.recovered[m][v];
}

void add_counts(EfficiencyCounts& a, const EfficiencyCounts& b) {
    for (int m = 0; m < magnitude_bins; ++m) {
        for (int v = 0; v < velocity_bins; ++v) {
            a.injected[m][v] += b.injected[m][v];
            a.recovered[m][v] += b.recovered[m][v];
        }
    }
}

int total_injected(const EfficiencyCounts& c) {
    int n = 0;
    for (int m = 0; m < magnitude_bins; ++m) n += bin_injected(c, m);
    return n;
}

int total_recovered(const EfficiencyCounts& c) {
    int n = 0;
    for (int m = 0; m < magnitude_bins; ++m) n += bin_recovered(c, m);
    return n;
}

// Tries pairs of width and m50 on a grid and keeps the one with the highest likelihood. The
// caller's m50 is written only on success.
bool detection_limit(const EfficiencyCounts& c, float& m50) {
    const int n = total_injected(c);
    const int k = total_recovered(c);
    // Besides refusing counts that cannot pin down a limit, this guarantees at least one filled
    // bin, so first and last below become valid indices.
    if (n < 5 || k == 0 || k == n) return false;
    int first = magnitude_bins, last = -1;
    for (int m = 0; m < magnitude_bins; ++m) {
        if (bin_injected(c, m) == 0) continue;
        if (m < first) first = m;
        last = m;
    }
    const float lo = magnitude_bin_mag(first);
    const float hi = magnitude_bin_mag(last + 1);
    double best = -1e300;
    float best_m50 = lo;
    for (int wi = 1; wi <= 10; ++wi) {
        const double w = 0.1 * wi;
        for (float m0 = lo; m0 <= hi + 1e-4f; m0 += 0.01f) {
            double log_l = 0.0;
            for (int m = first; m <= last; ++m) {
                const int inj = bin_injected(c, m);
                if (inj == 0) continue;
                const int rec = bin_recovered(c, m);
                const double centre = magnitude_bin_mag(m) + 0.5 * bin_width_mag;
                double p = 1.0 / (1.0 + std::exp((centre - m0) / w));
                // log(0) is minus infinity, and multiplied by a zero count it gives NaN, which
                // would spoil the sum.
                if (p < 1e-9) p = 1e-9;
                if (p > 1.0 - 1e-9) p = 1.0 - 1e-9;
                // Binomial log-likelihood without the binomial coefficient, which is the same for
                // each fit. With 4 injected, 3 recovered and m0 at the bin centre, p is 0.5 and
                // the term is 4 ln 0.5, about -2.77.
                log_l += rec * std::log(p) + (inj - rec) * std::log(1.0 - p);
            }
            // The strict comparison settles ties in favour of the smaller w, then the smaller m0.
            if (log_l > best) {
                best = log_l;
                best_m50 = m0;
            }
        }
    }
    m50 = best_m50;
    return true;
}

bool format_efficiency_line(char* text, std::size_t size, int hour, int minute, const char* label,
                            float lm, bool have_limit, float limit, const EfficiencyCounts& c) {
    std::size_t used = 0;
    char limit_text[16];
    if (have_limit) {
        std::snprintf(limit_text, sizeof limit_text, "%5.2f", static_cast<double>(limit));
    } else {
        std::snprintf(limit_text, sizeof limit_text, "---");
    }
    if (size == 0) return false;
    // Each part is written only if the ones before it fitted; after a failure the text holds an
    // incomplete line that must not be used.
    bool ok = label != nullptr
                  ? advanced(std::snprintf(text, size, "%s", label), size, used)
                  : advanced(std::snprintf(text, size, "%02i:%02i", hour, minute), size, used);
    ok = ok && advanced(std::snprintf(text + used, size - used, " %5.2f %5s %3i %3i",
                                      static_cast<double>(lm), limit_text, total_injected(c),
                                      total_recovered(c)),
                        size, used);
    for (int m = 0; ok && m < magnitude_bins; ++m) {
        const int inj = bin_injected(c, m);
        if (inj > 0)
            ok = advanced(std::snprintf(text + used, size - used, " m%.1f:%i/%i",
                                        static_cast<double>(magnitude_bin_mag(m)), inj,
                                        bin_recovered(c, m)),
                          size, used);
    }
    for (int v = 0; ok && v < velocity_bins; ++v) {
        const int inj = velocity_injected(c, v);
        if (inj > 0)
            ok = advanced(std::snprintf(text + used, size - used, " v%g:%i/%i",
                                        static_cast<double>(velocity_bin_edges_deg_s[v]), inj,
                                        velocity_recovered(c, v)),
                          size, used);
    }
    return ok && advanced(std::snprintf(text + used, size - used, "\n"), size, used);
}

void print_efficiency_table(const EfficiencyCounts& c, float lm, core::MessageSink& sink) {
    char line[160];
    const int n = total_injected(c);
    const int k = total_recovered(c);
    std::snprintf(line, sizeof line, "Self test: %i synthetic meteors, %i recovered (%.1f %%)\n", n,
                  k, n > 0 ? 100.0 * k / n : 0.0);
    sink.message(line);
    sink.message("    mag  injected recovered  fraction\n");
    for (int m = 0; m < magnitude_bins; ++m) {
        const int inj = bin_injected(c, m);
        // Skipping empty bins also keeps the division by inj below from being by zero.
        if (inj == 0) continue;
        const int rec = bin_recovered(c, m);
        std::snprintf(line, sizeof line, "  %5.1f  %8i  %8i  %6.1f %%\n",
                      static_cast<double>(magnitude_bin_mag(m)), inj, rec, 100.0 * rec / inj);
        sink.message(line);
    }
    sink.message("  deg/s  injected recovered  fraction\n");
    for (int v = 0; v < velocity_bins; ++v) {
        const int inj = velocity_injected(c, v);
        if (inj == 0) continue;
        const int rec = velocity_recovered(c, v);
        std::snprintf(line, sizeof line, "  %5g  %8i  %8i  %6.1f %%\n",
                      static_cast<double>(velocity_bin_edges_deg_s[v]), inj, rec,
                      100.0 * rec / inj);
        sink.message(line);
    }
    float m50 = 0.0f;
    if (detection_limit(c, m50)) {
        std::snprintf(line, sizeof line,
                      "Detection limit (50 %% recovered): %.2f mag, limiting magnitude from stars: "
                      "%.2f mag\n",
                      static_cast<double>(m50), static_cast<double>(lm));
    } else {
        std::snprintf(line, sizeof line,
                      "Detection limit (50 %% recovered): ---, limiting magnitude from stars: "
                      "%.2f mag\n",
                      static_cast<double>(lm));
    }
    sink.message(line);
}

} // namespace stelor::selftest
