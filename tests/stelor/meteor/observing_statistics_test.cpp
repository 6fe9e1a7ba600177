// The night's statistics: the table's order, the shower box and the summary in the log, text
// for text.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "stelor/meteor/observing_statistics.h"
#include "stelor/time/recording_sink.h"

namespace {

using namespace stelor::meteor;
using stelor::time::testing::RecordingSink;

// Builds the table in the order of the list, which matters because the tests check how that order
// carries over into the statistics.
stelor::ephem::ActiveShowerTable
showers(std::initializer_list<std::pair<const char*, const char*>> list) {
    stelor::ephem::ActiveShowerTable t;
    for (const auto& [code, name] : list) {
        // Four bytes hold a three-letter code and its terminator; a longer code would be cut to
        // three letters.
        std::snprintf(t.showers[t.count].code, 4, "%s", code);
        std::snprintf(t.showers[t.count].name, 256, "%s", name);
        ++t.count;
    }
    return t;
}

// Flux records by code; codes without one of their own are the sporadics'.
class FakeFlux : public ShowerFluxRecords {
  public:
    std::map<std::string, double> areas;
    std::vector<std::string> counted;
    // Only the code is kept, so the tests can check which meteors reached the flux records and in
    // what order, but not their magnitudes.
    void add_flux_magnitude(const char* code, float) override { counted.emplace_back(code); }
    double shower_collection_area(const char* code) const override {
        auto it = areas.find(code);
        // at() throws when there is no SPO entry, so a test that asks for areas must set one
        // first.
        return it != areas.end() ? it->second : areas.at("SPO");
    }
};

// Each code is followed by a blank, the last one too, which is why the expected strings end in
// one.
std::string codes(const ObservingStatistics& s) {
    std::string out;
    for (int i = 0; i < s.count; ++i) out += std::string(s.entries[i].code) + " ";
    return out;
}

TEST(ObservingStatistics, TheTableIsOrderedByCountThenCode) {
    ObservingStatistics s;
    build_statistics(
        s, showers({{"PER", "Perseids"}, {"KCG", "kappa Cygnids"}, {"AUR", "Aurigids"}}), false);
    // Before the first meteor the table is not sorted: the sporadics come first, then the showers
    // as listed.
    EXPECT_EQ(codes(s), "SPO PER KCG AUR ");
    EXPECT_EQ(s.sporadic_index, 0);
    FakeFlux flux;
    for (const char* code : {"PER", "KCG", "PER", "KCG", "PER", "KCG"})
        count_meteor(s, code, 2.0f, &flux);
    // Two showers with 3 meteors each in code order, the rest after them.
    EXPECT_EQ(codes(s), "KCG PER AUR SPO ");
    // One meteor here and four in the loop bring AUR to 5, ahead of the two showers with 3. With
    // the six before them that makes the 11 flux calls checked below.
    count_meteor(s, "AUR", 1.0f, &flux);
    for (int i = 0; i < 4; ++i) count_meteor(s, "AUR", 3.0f, &flux);
    EXPECT_EQ(codes(s), "AUR KCG PER SPO ");
    EXPECT_EQ(flux.counted.size(), 11u);
    EXPECT_EQ(flux.counted.back(), "AUR");
}

// UNK stays first with 1 meteor although SPO has 3; only the entries below it are ordered by
// count. The null flux pointer shows that meteors can be counted without flux records.
TEST(ObservingStatistics, OnePointMeteorsKeepTheirEntryAtTheTop) {
    ObservingStatistics s;
    build_statistics(s, showers({{"PER", "Perseids"}}), true);
    EXPECT_EQ(codes(s), "UNK SPO PER ");
    EXPECT_EQ(s.sporadic_index, 1);
    count_meteor(s, "UNK", 4.0f, nullptr);
    for (int i = 0; i < 3; ++i) count_meteor(s, "SPO", 2.0f, nullptr);
    count_meteor(s, "PER", 1.0f, nullptr);
    EXPECT_EQ(codes(s), "UNK SPO PER ");
    char lines[shower_box_line_count][shower_box_line_capacity];
    ASSERT_EQ(shower_box_lines(s, lines), 3); // only the entries that exist
    EXPECT_STREQ(lines[0], "UNK #=1 b=4.0mag ");
    EXPECT_STREQ(lines[1], "SPO #=3 b=2.0mag ");
    EXPECT_STREQ(lines[2], "PER #=1 b=1.0mag ");
}

// The sporadics and seven showers make eight entries, two more than the box has lines. An entry
// without meteors shows b=0.0 here, whereas the summary prints dashes.
TEST(ObservingStatistics, TheShowerBoxShowsSixEntries) {
    ObservingStatistics s;
    build_statistics(s,
                     showers({{"PER", "Perseids"},
                              {"KCG", "kappa Cygnids"},
                              {"AUR", "Aurigids"},
                              {"SDA", "S delta Aquariids"},
                              {"CAP", "alpha Capricornids"},
                              {"ETA", "eta Aquariids"},
                              {"NTA", "N Taurids"}}),
                     false);
    char lines[shower_box_line_count][shower_box_line_capacity];
    ASSERT_EQ(shower_box_lines(s, lines), 6);
    EXPECT_STREQ(lines[0], "SPO #=0 b=0.0mag ");
    EXPECT_STREQ(lines[5], "CAP #=0 b=0.0mag "); // ETA and NTA are not shown
}

TEST(ObservingStatistics, TheSummary) {
    ObservingStatistics s;
    build_statistics(s, showers({{"PER", "Perseids"}, {"KCG", "kappa Cygnids"}}), true);
    FakeFlux flux;
    // UNK has no area of its own and so gets the 123.44 of SPO. The 0.04 of KCG is chosen to round
    // to 0.0 at one decimal, which turns its area and flux into dashes.
    flux.areas = {{"SPO", 123.44}, {"PER", 80.0}, {"KCG", 0.04}};
    count_meteor(s, "PER", 1.0f, &flux);
    count_meteor(s, "PER", 2.0f, &flux);
    count_meteor(s, "SPO", 3.5f, &flux);
    count_meteor(s, "UNK", 4.0f, &flux);
    ObservingSummary sum;
    sum.start_text = "2020/08/12 22:00:11";
    sum.end_text = "2020/08/13 00:10:05";
    sum.hours = 2;
    sum.minutes = 9;
    sum.seconds = 54;
    sum.collection_area_km2h = 1234.56;
    sum.sky_coordinates = true;
    sum.active_showers = 2;
    RecordingSink log;
    write_summary(s, sum, &flux, log);
    // The pieces are joined before the comparison, so this check does not depend on how the
    // summary is split into log calls.
    std::string text;
    for (const std::string& t : log.texts) text += t;
    // The flux is the count per 1000 km^2*h: 2 / 80.0 * 1000 = 25.0 for PER and 1 / 123.44 * 1000
    // = 8.1 for SPO. The brightness is the mean, (1.0 + 2.0) / 2 = 1.5 for PER. Of the entries
    // with meteors only PER counts as an observed shower, while all 4 meteors count, those of UNK
    // and SPO included.
    EXPECT_EQ(
        text,
        "Observing Statistics\n"
        "====================\n"
        "start of observation     : 2020/08/12 22:00:11\n"
        "end of observation       : 2020/08/13 00:10:05\n"
        "effective observing time : 2 h 9 m 54 s\n"
        "effective collection area: 1234.6 km^2 * hour @ 6.5 mag\n"
        "\n# active meteor showers  : 2\n"
        "# observed meteor showers: 1\n"
        "# observed meteors       : 4\n\n"
        "unknown shower (UNK)     : #=1  b=4.0 mag  ECA=123.4 km^2*h  FLX=8.1 /(10^3*km^2*h)\n"
        "Perseids (PER)           : #=2  b=1.5 mag  ECA=80.0 km^2*h  FLX=25.0 /(10^3*km^2*h)\n"
        "Sporadics (SPO)          : #=1  b=3.5 mag  ECA=123.4 km^2*h  FLX=8.1 /(10^3*km^2*h)\n"
        "kappa Cygnids (KCG)      : #=0  b=--- mag  ECA=--- km^2*h  FLX=--- /(10^3*km^2*h)\n"
        "\n");
    // A shower without meteors whose area rounds above 0 has the flux 0.0.
    flux.areas["KCG"] = 0.05;
    // The sink keeps collecting, so it is emptied before each new summary. The last text is the
    // closing blank line, which puts the KCG row at size() - 2.
    log.texts.clear();
    write_summary(s, sum, &flux, log);
    EXPECT_EQ(
        log.texts[log.texts.size() - 2],
        "kappa Cygnids (KCG)      : #=0  b=--- mag  ECA=0.1 km^2*h  FLX=0.0 /(10^3*km^2*h)\n");
    // Without sky coordinates only the first six lines.
    sum.sky_coordinates = false;
    log.texts.clear();
    write_summary(s, sum, &flux, log);
    ASSERT_EQ(log.texts.size(), 6u);
    EXPECT_EQ(log.texts[5], "effective collection area: 1234.6 km^2 * hour @ 6.5 mag\n");
}

} // namespace
