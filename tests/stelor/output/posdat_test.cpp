// The PosDat tables: the records against the record formats of the layout, the clamping of wide
// values, the run identifiers, and the files: created, appended to at the place the record count
// gives, foreign files kept byte for byte with the night's records beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "stelor/output/posdat_files.h"
#include "stelor/output/posdat_layout.h"
#include "stelor/output/temp_dir.h"

namespace {

using namespace stelor::output;
using testing_support::read_file;
using testing_support::TempDir;

// Message pieces are joined without separators, so a line that arrives in several calls can be
// compared as one text.
class Lines final : public core::MessageSink {
  public:
    void message(const char* text) override { all += text; }
    std::string all;
};

// The buffer is exactly one record long with no room for a closing zero, so the string takes its
// length from posdat_record_length.
std::string record_of(const PosDatMeteorValues& v) {
    char r[posdat_record_length];
    format_meteor_record(v, r);
    return std::string(r, posdat_record_length);
}

std::string record_of(const PosDatRunValues& v) {
    char r[posdat_record_length];
    format_run_record(v, r);
    return std::string(r, posdat_record_length);
}

// Cuts a field out by its name in the layout table. Offsets count from the start of the record,
// including the blank that precedes the first field. An unknown name fails the test but returns an
// empty text, so the remaining checks still run.
std::string field(const std::string& record, PosDatTable table, const char* name) {
    int count = 0;
    const PosDatField* f = posdat_fields(table, count);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(f[i].name, name) == 0) return record.substr(f[i].offset, f[i].length);
    }
    ADD_FAILURE() << name;
    return "";
}

TEST(PosDatRecords, OrdinaryValuesGiveTheRecordFormatsOfTheTables) {
    PosDatMeteorValues m;
    m.reference_number = 12;
    m.first_time = "22:05:13";
    m.brightest_mag = -1.26;
    m.velocity_deg_per_s = 17.5;
    m.begin_ra_hours = 20.25;
    m.begin_dec_deg = -5.125;
    m.end_ra_hours = 0.5;
    m.end_dec_deg = 44.0;
    m.points = 5;
    std::memcpy(m.id, "ABZ", 4);
    m.shower = "PER";
    char expected[80];
    // 17.5 deg/s rounds up to 18, 20.25 h and 0.5 h times 15 give 303.75 and 7.5 degrees, and five
    // points give accuracy 1. The widths add up to 51 bytes; the end byte 0x1A belongs to the
    // file, so it is added to the record before comparing.
    std::snprintf(expected, sizeof expected, "%c%4i%s%s%s%4.1f%2i  %6.2f%6.2f%6.2f%6.2f%1i%s%s %c",
                  ' ', 12, "22", "05", "13", -1.26, 18, 303.75, -5.125, 7.5, 44.0, 1, "ABZ", "PER",
                  0x1A);
    EXPECT_EQ(record_of(m) + '\x1A', std::string(expected));

    PosDatRunValues r;
    std::memcpy(r.id, "AAB", 4);
    r.night = {11, 8, 2026};
    r.date_correction = true;
    r.site_code = 4711;
    r.tangent_ra_rad = 1.0;   // 57.30 degrees -> 57
    r.tangent_dec_rad = -0.5; // -28.65 -> -29 (half up)
    std::snprintf(expected, sizeof expected, "%c%s%4i%2i%s%s%5i%sPPM  %4.1f%3i%3i%c", ' ', "AAB",
                  2026, 8, "11/12", "    0", 4711, "VIDEO      ", 0.0, 57, -29, 0x1A);
    EXPECT_EQ(record_of(r) + '\x1A', std::string(expected));
}

TEST(PosDatRecords, TheDayFieldAndTheNames) {
    PosDatRunValues r;
    // The second day is the first plus one with no regard to the month's end, so the 31st gives
    // "31/32"; without the correction the same day is written twice.
    r.night = {31, 8, 2026};
    r.date_correction = true;
    EXPECT_EQ(field(record_of(r), PosDatTable::header, "DAY"), "31/32");
    r.date_correction = false;
    EXPECT_EQ(field(record_of(r), PosDatTable::header, "DAY"), "31/31");
    char name[32];
    posdat_table_name(PosDatTable::header, {11, 8, 2026}, name, sizeof name);
    EXPECT_STREQ(name, "0811head.dbf");
    posdat_table_name(PosDatTable::data, {29, 2, 2012}, name, sizeof name);
    EXPECT_STREQ(name, "0229data.dbf");
}

// One wide value never shifts the fields after it: each is clamped to what its width shows.
TEST(PosDatRecords, WideValuesAreClampedToTheirFields) {
    // Row one goes over the limits: 70 h is 1050 degrees and becomes 999.99, while the reference
    // number keeps its last four digits, 10012 giving 12. In row two -1 h stays -15.00 instead of
    // turning into 345. Row three passes the limit by rounding alone: 99.96 would print as 100.0
    // and 99.5 as 100. Values that are not finite leave their fields blank.
    struct Case {
        double mag, velocity, ra_hours, dec_deg;
        int reference;
        const char *mag_text, *vel_text, *ra_text, *dec_text, *ref_text;
    } cases[] = {
        {123.4, 123.4, 70.0, -123.0, 10012, "99.9", "99", "999.99", "-99.99", "  12"},
        {-12.34, 0.4, -1.0, 90.0, 1, "-9.9", " 0", "-15.00", " 90.00", "   1"},
        {99.96, 99.5, 23.9996, -89.999, 9999, "99.9", "99", "359.99", "-90.00", "9999"},
        {NAN, NAN, INFINITY, -INFINITY, 3, "    ", "  ", "      ", "      ", "   3"},
    };
    for (const Case& c : cases) {
        PosDatMeteorValues m;
        m.reference_number = c.reference;
        m.first_time = "01:02:03";
        m.brightest_mag = c.mag;
        m.velocity_deg_per_s = c.velocity;
        m.begin_ra_hours = c.ra_hours;
        m.begin_dec_deg = c.dec_deg;
        m.points = 9;
        const std::string r = record_of(m);
        SCOPED_TRACE(c.mag_text);
        EXPECT_EQ(field(r, PosDatTable::data, "MAG"), c.mag_text);
        EXPECT_EQ(field(r, PosDatTable::data, "VEL"), c.vel_text);
        EXPECT_EQ(field(r, PosDatTable::data, "RABEG"), c.ra_text);
        EXPECT_EQ(field(r, PosDatTable::data, "DECBEG"), c.dec_text);
        EXPECT_EQ(field(r, PosDatTable::data, "REF_NO"), c.ref_text);
        // These fields come after at least one of the wide ones, so a shift would show here. A
        // meteor with no shower set is written as SPO.
        EXPECT_EQ(field(r, PosDatTable::data, "SEC"), "03");
        EXPECT_EQ(field(r, PosDatTable::data, "ACC"), "1");
        EXPECT_EQ(field(r, PosDatTable::data, "REM"), "SPO ");
    }
    PosDatRunValues run;
    run.site_code = 123456;
    // 100 rad are about 5730 degrees, far more than three digits can show.
    run.tangent_ra_rad = 100.0;
    EXPECT_EQ(field(record_of(run), PosDatTable::header, "SITECODE"), "99999");
    EXPECT_EQ(field(record_of(run), PosDatTable::header, "RACEN"), "999");
    EXPECT_EQ(field(record_of(run), PosDatTable::header, "METHOD"), "VIDEO      ");
}

TEST(PosDatRecords, AccuracyFollowsThePointCount) {
    const int points[] = {2, 3, 4, 5, 6, 7, 40};
    const int acc[] = {3, 2, 2, 1, 1, 1, 1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(posdat_accuracy(points[i]), acc[i]) << points[i];
}

TEST(PosDatRecords, RunIdentifiersRunThroughLettersThenZero) {
    // The last character turns fastest, through A to Z and then 0, and 0 goes back to A with a
    // carry to the left: AZ0 becomes A0A. After 000 the count starts again at AAA, so identifiers
    // repeat after 27 * 27 * 27 = 19683 runs. A character outside this alphabet acts like 0, which
    // is why the last case ends as BAA.
    const char* cases[][2] = {{"AAA", "AAB"}, {"AAY", "AAZ"}, {"AAZ", "AA0"},
                              {"AA0", "ABA"}, {"AZ0", "A0A"}, {"A00", "BAA"},
                              {"Z00", "0AA"}, {"000", "AAA"}, {"A?\x01", "BAA"}};
    for (const auto& c : cases) {
        char next[4];
        next_run_identifier(c[0], next);
        EXPECT_STREQ(next, c[1]) << c[0];
    }
}

class PosDatFiles : public ::testing::Test {
  protected:
    // The result keeps a pointer into the caller's string, which must outlive it. The directory
    // has to end with a slash, because the table names are put straight behind it.
    PosDatStart start_at(const std::string& directory) {
        PosDatStart s;
        s.directory = directory.c_str();
        s.night = {11, 8, 2026};
        s.date_correction = true;
        s.today = {12, 8, 2026};
        s.site_code = 7;
        s.tangent_ra_rad = 1.0;
        s.tangent_dec_rad = 0.5;
        return s;
    }
    PosDatMeteorValues meteor(const char* time) {
        PosDatMeteorValues m;
        m.first_time = time;
        m.brightest_mag = 1.5;
        m.velocity_deg_per_s = 20.0;
        m.points = 6;
        return m;
    }
    // Bytes 4 to 7 of a dBASE header hold the record count, lowest byte first. The file must exist
    // and have at least eight bytes, since a missing one reads as empty.
    std::uint32_t count_of(const std::string& path) {
        const std::string bytes = read_file(path);
        return read_u32_le(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 4);
    }

    TempDir tmp_;
    // Built from tmp_, so it has to be declared after it: members are initialised in the order of
    // declaration.
    std::string dir_ = tmp_.path() + "/";
    Lines log_;
};

TEST_F(PosDatFiles, NewTablesThenAnotherRunOfTheSameNight) {
    PosDatState s;
    ASSERT_TRUE(start_posdat(s, start_at(dir_), log_));
    EXPECT_EQ(log_.all, "Initializing PosDat files '0811data.dbf' and '0811head.dbf'... ok!\n");
    EXPECT_STREQ(s.id, "AAA");
    ASSERT_TRUE(write_posdat_meteor(s, meteor("23:10:00"), {12, 8, 2026}));
    ASSERT_TRUE(write_posdat_meteor(s, meteor("23:20:00"), {12, 8, 2026}));
    const std::string data = read_file(tmp_.file("0811data.dbf"));
    // The header takes 32 + 14 * 32 + 1 = 481 bytes, followed by two records of 51 bytes and the
    // end byte.
    ASSERT_EQ(data.size(), 481u + 2 * 51 + 1);
    // Version 3 and the date of the last write: 0x7e is 126, the year 2026 less 1900, then month 8
    // and day 12.
    EXPECT_EQ(data.substr(0, 4), std::string("\x03\x7e\x08\x0c", 4));
    EXPECT_EQ(count_of(tmp_.file("0811data.dbf")), 2u);
    EXPECT_EQ(data.back(), '\x1A');
    EXPECT_EQ(data.substr(481 + 51, 5), "    2");
    EXPECT_EQ(data.substr(481 + 51 + 44, 3), "AAA");

    PosDatState second;
    ASSERT_TRUE(start_posdat(second, start_at(dir_), log_));
    EXPECT_STREQ(second.id, "AAB");
    ASSERT_TRUE(write_posdat_meteor(second, meteor("01:00:00"), {12, 8, 2026}));
    EXPECT_EQ(count_of(tmp_.file("0811head.dbf")), 2u);
    EXPECT_EQ(count_of(tmp_.file("0811data.dbf")), 3u);
    const std::string again = read_file(tmp_.file("0811data.dbf"));
    // The first eight bytes are left out because the count among them goes from 2 to 3; the rest
    // of the header and the two old records must not change.
    EXPECT_EQ(again.substr(8, 481 + 2 * 51 - 8), data.substr(8, 481 + 2 * 51 - 8));
    EXPECT_EQ(again.substr(481 + 2 * 51, 5), "    1"); // each run numbers from 1
    EXPECT_EQ(again.substr(481 + 2 * 51 + 44, 3), "AAB");
}

// A table saved by another program without the end byte (or with bytes after the records)
// loses nothing: the next record goes where the count says.
TEST_F(PosDatFiles, RecordsGoWhereTheCountSays) {
    PosDatState s;
    ASSERT_TRUE(start_posdat(s, start_at(dir_), log_));
    ASSERT_TRUE(write_posdat_meteor(s, meteor("23:10:00"), {12, 8, 2026}));
    const std::string path = tmp_.file("0811data.dbf");
    std::string bytes = read_file(path);
    bytes.pop_back(); // no end byte
    tmp_.write("0811data.dbf", bytes);
    // With a count of 1 the new record belongs at 481 + 51 = 532, exactly the length of the
    // shortened file. Stepping back one byte for an assumed end byte would overwrite the tail of
    // the first record.
    ASSERT_TRUE(write_posdat_meteor(s, meteor("23:20:00"), {12, 8, 2026}));
    std::string now = read_file(path);
    EXPECT_EQ(now.size(), 481u + 2 * 51 + 1);
    EXPECT_EQ(now.substr(0, 481 + 51).substr(8), bytes.substr(8));
    EXPECT_EQ(now.substr(481 + 51 + 5, 2), "23");
    EXPECT_EQ(now.back(), '\x1A');

    // A header table without records gives the first identifier.
    std::uint8_t empty[400];
    // The data table still holds two records of run AAA, so getting AAA again shows that the
    // identifier follows the header table and not the data table.
    const std::size_t n = build_empty_table(PosDatTable::header, {1, 1, 2026}, empty, sizeof empty);
    tmp_.write("0811head.dbf", std::string(reinterpret_cast<char*>(empty), n));
    PosDatState again;
    ASSERT_TRUE(start_posdat(again, start_at(dir_), log_));
    EXPECT_STREQ(again.id, "AAA");
}

// A file of the table's name that is not a table of this layout is kept byte for byte; the
// night's records go to a table beside it.
TEST_F(PosDatFiles, AForeignFileIsKeptAndTheRecordsGoBesideIt) {
    std::uint8_t good[500];
    const std::size_t n = build_empty_table(PosDatTable::data, {1, 1, 2026}, good, sizeof good);
    const std::string table(reinterpret_cast<char*>(good), n);
    std::string other_length = table;
    other_length[10] = 52;
    std::string other_field = table;
    // Field descriptions start at byte 32 and take 32 bytes each; MAG is the fifth, and its width,
    // 4 in this layout, stands at byte 16 of its description.
    other_field[32 + 32 * 4 + 16] = 5; // MAG five wide
    std::string too_many = table;
    too_many[4] = 3; // three records counted, none there
    const std::string cases[] = {"not a table at all", table.substr(0, 300), other_length,
                                 other_field, too_many};
    for (const std::string& foreign : cases) {
        // A fresh folder for each case, so no side table or identifier is left over from the one
        // before.
        TempDir tmp;
        const std::string dir = tmp.path() + "/";
        tmp.write("0811data.dbf", foreign);
        Lines log;
        PosDatState s;
        ASSERT_TRUE(start_posdat(s, start_at(dir), log));
        EXPECT_NE(log.all.find("WARNING: '" + dir + "0811data.dbf' is not a PosDat data table ("),
                  std::string::npos)
            << log.all;
        EXPECT_NE(log.all.find("records go to '" + dir + "0811data-1.dbf'"), std::string::npos);
        ASSERT_TRUE(write_posdat_meteor(s, meteor("23:10:00"), {12, 8, 2026}));
        EXPECT_EQ(read_file(tmp.file("0811data.dbf")), foreign);
        EXPECT_EQ(count_of(tmp.file("0811data-1.dbf")), 1u);
        // The next run of the night finds the side table and appends to it.
        PosDatState next;
        ASSERT_TRUE(start_posdat(next, start_at(dir), log));
        ASSERT_TRUE(write_posdat_meteor(next, meteor("23:30:00"), {12, 8, 2026}));
        EXPECT_EQ(count_of(tmp.file("0811data-1.dbf")), 2u);
        EXPECT_EQ(read_file(tmp.file("0811data.dbf")), foreign);
    }
}

TEST_F(PosDatFiles, ATableThatCannotBeMadeIsAnError) {
    PosDatState s;
    // The scratch folder exists but the path below it does not. The state of a failed start stays
    // unusable: a later write returns false as well.
    const std::string missing = dir_ + "no/such/folder/";
    EXPECT_FALSE(start_posdat(s, start_at(missing), log_));
    EXPECT_NE(log_.all.find("\nERROR: Could not create PosDat data file '" + missing +
                            "0811data.dbf'!\n"),
              std::string::npos)
        << log_.all;
    EXPECT_FALSE(write_posdat_meteor(s, meteor("23:10:00"), {12, 8, 2026}));
}

} // namespace
