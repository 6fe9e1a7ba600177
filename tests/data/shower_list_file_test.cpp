// Checks the shipped meteor shower list line by line, so that a typing error in a value is caught
// before the detection program refuses the file at start-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// February has 29 days here so that 02/29 counts as valid, while the sum in day_number takes 28
// for it. As a result 02/29 and 03/01 both give day 60.
constexpr int kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Day of a (non-leap) year for "month/day", or -1 when the date is not valid (02/29 is valid).
int day_number(const std::string& text) {
    const std::size_t slash = text.find('/');
    // Refuses text without a slash, with nothing before it or with nothing after it, so that the
    // pointer arithmetic with slash below stays inside the text.
    if (slash == std::string::npos || slash == 0 || slash + 1 >= text.size()) return -1;
    char* end = nullptr;
    const long month = std::strtol(text.c_str(), &end, 10);
    // The month must end exactly at the slash, so "4x/12" gives -1 although strtol reads a 4 from
    // it.
    if (end != text.c_str() + slash) return -1;
    const long day = std::strtol(text.c_str() + slash + 1, &end, 10);
    // The month range is tested before the table is indexed, so month 13 never reads beyond the
    // twelve entries.
    if (*end != '\0' || month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1])
        return -1;
    int n = 0;
    // Adds the full months before this one: for 12/31 that is 334 days, and the day itself brings
    // it to 365.
    for (int m = 1; m < month; ++m) n += m == 2 ? 28 : kMonthDays[m - 1];
    return n + static_cast<int>(day);
}

bool read_float(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // At least one character must be read and none left over, so "12x" and an empty text both
    // fail.
    return end != text.c_str() && *end == '\0';
}

bool read_int(const std::string& text, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0';
}

// True when day n lies in the activity period begin..end, which may run across the new year.
bool within(int n, int begin, int end) {
    // A period such as 362..12 has begin > end, so either side is enough: day 3 passes by n <=
    // end, day 300 fails both.
    return begin <= end ? (n >= begin && n <= end) : (n >= begin || n <= end);
}

TEST(ShowerListFile, EveryLineIsValid) {
    std::ifstream in(STELOR_SOURCE_DIR "/data/stelor.shw");
    ASSERT_TRUE(in) << "data/stelor.shw missing";
    std::string line;
    int number = 0;
    int showers = 0;
    int comments = 0;
    std::set<std::string> codes;
    while (std::getline(in, line)) {
        ++number;
        SCOPED_TRACE("line " + std::to_string(number) + ": " + line);
        ASSERT_LE(line.size(), 254u);
        // Stops before line[0] is used to tell a comment from a shower, since an empty line is
        // neither.
        ASSERT_FALSE(line.empty()) << "empty lines are not comments";
        if (line[0] == '!') {
            ++comments;
            continue;
        }
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string token; fields >> token;) f.push_back(token);
        // Must be fatal because f[0] to f[11] are indexed below. Fields split at white space, so a
        // name of two words would give 13 and fail.
        ASSERT_EQ(f.size(), 12u);
        EXPECT_EQ(f[0].size(), 3u) << "code";
        // insert reports false in second when an earlier line already put the code into the set.
        EXPECT_TRUE(codes.insert(f[0]).second) << "code twice";
        EXPECT_LE(f[1].size(), 19u) << "name";
        const int begin = day_number(f[2]), end = day_number(f[3]), max = day_number(f[4]);
        EXPECT_GT(begin, 0) << "begin";
        EXPECT_GT(end, 0) << "end";
        EXPECT_GT(max, 0) << "maximum";
        EXPECT_TRUE(within(max, begin, end)) << "maximum outside the activity period";
        double ra = 0, dec = 0, dra = 0, ddec = 0, r = 0;
        long diameter = 0, velocity = 0;
        // strtod also takes "nan", but the range checks ask for values inside the limits, and a
        // NaN fails those comparisons.
        ASSERT_TRUE(read_float(f[5], ra) && read_float(f[6], dec)) << "radiant";
        EXPECT_TRUE(ra >= 0 && ra < 360) << "RA";
        EXPECT_TRUE(dec >= -90 && dec <= 90) << "Dec";
        ASSERT_TRUE(read_float(f[7], dra) && read_float(f[8], ddec)) << "drift";
        EXPECT_TRUE(dra >= -1.5 && dra <= 6) << "RA drift";
        EXPECT_TRUE(ddec >= -2.5 && ddec <= 2.5) << "Dec drift";
        ASSERT_TRUE(read_int(f[9], diameter)) << "diameter";
        EXPECT_TRUE(diameter >= 0 && diameter <= 20) << "diameter";
        ASSERT_TRUE(read_int(f[10], velocity)) << "velocity";
        EXPECT_TRUE(velocity >= 12 && velocity <= 72) << "V-infinity";
        ASSERT_TRUE(read_float(f[11], r)) << "population index";
        EXPECT_TRUE(r >= 1.5 && r <= 4.0) << "population index";
        ++showers;
    }
    // The checks per line cannot notice a line that has gone, so the total and the major showers
    // are checked at the end.
    EXPECT_GE(showers, 40);
    EXPECT_GT(comments, 0);
    for (const char* major : {"QUA", "LYR", "ETA", "SDA", "PER", "ORI", "LEO", "GEM", "URS"})
        EXPECT_EQ(codes.count(major), 1u) << major;
}

TEST(ShowerListFile, DayNumbersFollowTheCalendar) {
    EXPECT_EQ(day_number("01/01"), 1);
    EXPECT_EQ(day_number("12/31"), 365);
    EXPECT_EQ(day_number("02/29"), 60);
    EXPECT_EQ(day_number("02/30"), -1);
    EXPECT_EQ(day_number("13/01"), -1);
    // A month without a leading zero is read as well; the -1 comes from April having 30 days.
    EXPECT_EQ(day_number("4/31"), -1);
    EXPECT_EQ(day_number("0412"), -1);
    EXPECT_TRUE(within(3, 362, 12));
    EXPECT_FALSE(within(300, 362, 12));
}

} // namespace
