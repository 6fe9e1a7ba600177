// The exchange formats as text: the FTPdetectinfo count line, header, blocks and trail line;
// the meteor list's rows and UTC times; and the meteor data file read back, from the program's
// own writer and from damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "stelor/meteor/ftp_detect_info.h"
#include "stelor/meteor/ftp_detect_merge.h"
#include "stelor/meteor/meteor_data_file.h"
#include "stelor/meteor/meteor_data_reader.h"
#include "stelor/meteor/meteor_list_csv.h"
#include "stelor/meteor/meteor_list_merge.h"

namespace {

namespace m = stelor::meteor;

// Checks the text that the exchange writers produce and what the readers and mergers make of it.
// Most tests fill a struct, format it into a fixed buffer and compare whole lines, so a change in
// width, rounding or order shows up as a text difference. For the meteor data file, a helper runs
// the real writer, and its text is read back intact and then with one defect at a time, the
// parser's warnings being gathered in a sink. The merge tests build small lists and blocks whose
// numbers or intensities show which source each surviving entry came from.
struct Sink : core::MessageSink {
    std::string all;
    void message(const char* text) override { all += text; }
};

TEST(FtpDetectInfo, BlocksInTheLayoutOfTheExchangeFile) {
    m::FtpPoint points[2];
    points[0] = {3.0, 83.2, 62.19, 5.5, -5.25, 61.08, 65.8197, 422, 3.08};
    // Values at the edge of their fields: 359.99999 rounds up to 360.0000 and is not wrapped to
    // zero, the seven-digit intensity widens its six-digit field instead of being cut, and the
    // signs of negative values count towards the padded width.
    points[1] = {4.5, 1089.154, 6.0, 341.07641, 54.11372, 359.99999, -1.5, 1234567, -0.5};
    m::FtpMeteor f;
    f.camera = "XX";
    f.number = 7;
    f.frame_file = "me007.bmp";
    f.calibration = "station.ref";
    f.frames_per_second = 29.97;
    f.pixels_per_frame = 7.25;
    f.rho_px = 7.64;
    f.phi_deg = 303.66;
    // The meteor refers to the caller's array by pointer, so the points must outlive each
    // formatting call.
    f.points = points;
    f.point_count = 2;
    char text[2048];
    const std::size_t n = m::format_ftp_meteor(text, sizeof text, f);
    EXPECT_EQ(n, std::string(text).size());
    // The camera name is right-aligned to four characters and numbers are padded with zeros. The
    // 7.25 pixels per frame lie exactly halfway and are expected as 007.3, whereas a plain %.1f
    // that rounds ties to even would give 7.2.
    EXPECT_EQ(std::string(text),
              std::string(55, '-') +
                  "\n"
                  "me007.bmp\n"
                  "station.ref\n"
                  "  XX 0007 0002 0029.97 000.0 000.0  00.0 007.3 0007.6 0303.7\n"
                  "3.0000 0083.20 0062.19 005.5000 -05.2500 061.0800 +65.8197 000422 3.08\n"
                  "4.5000 1089.15 0006.00 341.0764 +54.1137 360.0000 -01.5000 1234567 -0.50\n");
    // Without a calibration file the block says so in that file's line. Sky position, azimuth,
    // elevation and magnitude then become zeros with two decimals, although the points still hold
    // values; frame time, column, row and intensity stay.
    f.calibration = nullptr;
    ASSERT_GT(m::format_ftp_meteor(text, sizeof text, f), 0u);
    EXPECT_NE(std::string(text).find("\nUncalibrated\n"), std::string::npos);
    EXPECT_NE(std::string(text).find(
                  "\n3.0000 0083.20 0062.19 000.00 000.00 000.00 000.00 000422 0.00\n"),
              std::string::npos)
        << text;
    // The dashes, file name and calibration lines alone nearly fill 100 bytes. A block that does
    // not fit is reported as length 0, so a caller can tell it from a usable one.
    EXPECT_EQ(m::format_ftp_meteor(text, 100, f), 0u); // does not fit

    char line[64];
    m::format_ftp_count_line(line, sizeof line, 12);
    EXPECT_STREQ(line, "Meteor Count = 000012\n");
    // The date is given as day, month, year and written the other way round, so 2, 8, 2020 becomes
    // 20200802. The last argument is padded to six digits after the time.
    m::ftp_file_name(line, sizeof line, "XX0001", core::CivilDate{2, 8, 2020}, 1, 2, 3, 45);
    EXPECT_STREQ(line, "FTPdetectinfo_XX0001_20200802_010203_000045.txt");
    char header[1024];
    m::FtpHeader h{"stelor 5.1", "2020-08-12 22:05:00", "/night/", "/cal/"};
    ASSERT_GT(m::format_ftp_header(header, sizeof header, h), 0u);
    int lines = 0;
    for (const char* p = header; *p != '\0'; ++p) lines += *p == '\n';
    EXPECT_EQ(lines, 10); // the eleven header lines after the count line
    EXPECT_NE(std::string(header).find("\nProcessed with stelor 5.1 on 2020-08-12 22:05:00 UTC\n"),
              std::string::npos);
    EXPECT_NE(std::string(header).find("\nFF  folder = /night/\nCAL folder = /cal/\n"),
              std::string::npos);
}

TEST(FtpDetectInfo, ControlBytesInNamesAreEscapedAndStartNoLine) {
    // A folder named with a line feed would otherwise write a line of its own (a second count).
    char header[2048];
    // The first folder holds a real line feed. The second holds a tab, a literal backslash
    // followed by the text x0A, and a DEL byte, so that a real control byte and text resembling
    // its escape are both tried.
    m::FtpHeader h{"stelor 5.1", "2020-08-12 22:05:00", "/night\nMeteor Count = 000099/",
                   "/cal\t\\x0A\x7F/"};
    ASSERT_GT(m::format_ftp_header(header, sizeof header, h), 0u);
    int lines = 0;
    for (const char* p = header; *p != '\0'; ++p) lines += *p == '\n';
    // The same ten line feeds as with plain folder names: the one inside the name has added none.
    EXPECT_EQ(lines, 10);
    // A literal backslash is doubled, which keeps the text \x0A in a name distinct from an escaped
    // line feed.
    EXPECT_NE(std::string(header).find("\nFF  folder = /night\\x0AMeteor Count = 000099/\n"
                                       "CAL folder = /cal\\x09\\\\x0A\\x7F/\n"),
              std::string::npos)
        << header;

    m::FtpPoint point{3.0, 83.2, 62.19, 5.5, -5.25, 61.08, 65.8197, 422, 3.08};
    m::FtpMeteor f;
    f.camera = "X\r";
    f.number = 7;
    f.frame_file = "me\n007.bmp";
    f.calibration = "st\nation.ref";
    f.points = &point;
    f.point_count = 1;
    char text[2048];
    ASSERT_GT(m::format_ftp_meteor(text, sizeof text, f), 0u);
    EXPECT_EQ(std::string(text).substr(56, 46),
              "me\\x0A007.bmp\nst\\x0Aation.ref\nX\\x0D 0007 0001 ")
        << text;
}

TEST(FtpDetectInfo, TrailLineAboutTheImageCentre) {
    // A 385 x 289 picture has its centre at (192, 144).
    struct Case {
        double x0, y0, x1, y1, rho, phi;
    };
    // rho is the distance of the line from the centre and phi the direction towards it, counted
    // from the right through down, since rows grow downwards: below is 90, left 180. For the
    // single point (195, 148) the offset is (3, 4), so rho is 5 and phi atan(4/3) = 53.13. The
    // diagonal satisfies x - y = 100 while the centre has 192 - 144 = 48, which gives 52 / sqrt(2)
    // = 36.77 towards the upper right.
    const Case cases[] = {
        {0, 154, 10, 154, 10, 90},        // a row below the centre, moving right
        {10, 154, 0, 154, 10, 90},        // the same line moving left
        {172, 0, 172, 10, 20, 180},       // a column left of the centre
        {0, 144, 384, 144, 0, 90},        // through the centre
        {195, 148, 195, 148, 5, 53.1301}, // one point: the line across its direction
        {100, 0, 200, 100, 36.7696, 315}, // a diagonal up and right of the centre
    };
    for (const Case& c : cases) {
        // Neither start value is an expected result, so an output left unset fails the comparison.
        double rho = -1, phi = -1;
        m::ftp_trail_line(c.x0, c.y0, c.x1, c.y1, 385, 289, rho, phi);
        EXPECT_NEAR(rho, c.rho, 1e-3) << c.x0 << "," << c.y0;
        EXPECT_NEAR(phi, c.phi, 1e-3) << c.x0 << "," << c.y0;
    }
    // Twice the working size: columns 2x, 2x+1 and rows 2y, 2y+2 make working pixel (x, y).
    EXPECT_DOUBLE_EQ(m::grab_column(10.0, 2), 20.5);
    // Working row 10 comes from rows 20 and 22, whose mean is 21, while column 10 comes from
    // columns 20 and 21 with mean 20.5. The two conversions therefore cannot share one formula.
    EXPECT_DOUBLE_EQ(m::grab_row(10.0, 2), 21.0);
    // At the working size itself, positions pass through unchanged, fractions included.
    EXPECT_DOUBLE_EQ(m::grab_column(10.25, 1), 10.25);
    EXPECT_DOUBLE_EQ(m::grab_row(10.25, 1), 10.25);
}

TEST(MeteorList, RowsWithUtcTimesAndEmptyUnknowns) {
    char t[32];
    // Seconds beyond 86400 carry into the next day, here also into the next month and year.
    m::format_iso_utc(t, sizeof t, core::CivilDate{31, 12, 2020}, 86400.5);
    EXPECT_STREQ(t, "2021-01-01T00:00:00.500Z");
    // Negative seconds belong to the day before, which is 29 February in the leap year 2020.
    m::format_iso_utc(t, sizeof t, core::CivilDate{1, 3, 2020}, -0.25);
    EXPECT_STREQ(t, "2020-02-29T23:59:59.750Z");
    // The time must be rounded to milliseconds before it is split: 79259.9996 becomes 79260.000,
    // which is 22:01:00. Splitting first would leave 59.9996 seconds, printed as 60.000.
    m::format_iso_utc(t, sizeof t, core::CivilDate{12, 8, 2020}, 79259.9996);
    EXPECT_STREQ(t, "2020-08-12T22:01:00.000Z");

    const std::string header = m::meteor_list_header();
    int columns = 1;
    for (char c : header) columns += c == ',';
    // NaN marks an unknown value and is written as an empty field, so it cannot be mistaken for a
    // measured zero.
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    m::MeteorListRow r;
    r.number = 3;
    r.date = core::CivilDate{12, 8, 2020};
    r.begin_s = 79213.04;
    r.end_s = 79213.8;
    r.duration_s = 0.78;
    r.frames = 20;
    r.pixels = 33;
    r.velocity_deg_per_s = unknown;
    // A comma and a quote in the name force CSV quoting: the field is enclosed in quotes and the
    // inner quote is doubled.
    r.shower = "A,\"B";
    r.radiant_distance_deg = unknown;
    char row[m::csv_row_size];
    ASSERT_GT(m::format_meteor_list_row(row, sizeof row, r), 0u);
    const std::string text = row;
    // The duration is written as given, 0.78, and not derived from the two times, which lie 0.76
    // apart.
    EXPECT_EQ(text.rfind("3,2020-08-12T22:00:13.040Z,2020-08-12T22:00:13.800Z,0.78,20,", 0), 0u)
        << text;
    EXPECT_NE(text.find(",33,0.0,,0.0,\"A,\"\"B\",0.00,,"), std::string::npos) << text;
    int fields = 1;
    bool quoted = false;
    for (char c : text) {
        // A doubled quote flips the state twice and leaves it as it was, so the comma inside the
        // shower name is not counted as a separator.
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) ++fields;
    }
    EXPECT_EQ(fields, columns);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(m::format_meteor_list_row(row, 40, r), 0u);
}

// A data file as the program writes it: five points in frames 100..104, two frames before and
// one after.
std::string written_data_file() {
    const int n = 5;
    std::int32_t frame[n], rejected[n] = {0, 0, 1, 0, 0};
    float seconds[n], mag[n], x[n], y[n], ra[n], dec[n], fra[n], fdec[n];
    for (int i = 0; i < n; ++i) {
        frame[i] = 100 + i;
        // Runs 59.92, 59.96, 60.00, 60.04, 60.08, so the minute turns at point 2 and the file must
        // hold seconds reduced below 60.
        seconds[i] = 59.92f + 0.04f * i;
        mag[i] = 1.5f - 0.2f * i;
        x[i] = 50.0f + 4.0f * i;
        y[i] = 100.0f + 2.0f * i;
        ra[i] = 3.0f + 0.01f * i;
        dec[i] = -50.0f + 0.1f * i;
        // The fitted positions differ from the measured ones by more than the reader test's
        // tolerance, so reading the wrong column would fail.
        fra[i] = 3.001f + 0.01f * i;
        fdec[i] = -50.002f + 0.1f * i;
    }
    float ring[602] = {};
    m::MeteorData d;
    d.date_text = "31.12.2020";
    d.first_time = "23:59:59";
    d.reference_stars = "/home/obs/station.ref";
    d.points = n;
    d.frame = frame;
    d.seconds = seconds;
    d.magnitude = mag;
    d.x = x;
    d.y = y;
    d.ra_hours = ra;
    d.dec_deg = dec;
    d.fitted_ra_hours = fra;
    d.fitted_dec_deg = fdec;
    d.rejected = rejected;
    d.pre_frames = 2;
    d.post_frames = 1;
    d.frame_buffer_count = 100;
    d.current_frame = 104;
    d.current_seconds = 0.08f;
    d.time_ring = ring;
    std::FILE* f = std::tmpfile();
    EXPECT_TRUE(m::write_meteor_data(f, d));
    std::string text(4096, '\0');
    std::rewind(f);
    // Shrinks the buffer to the bytes actually read, since trailing zero bytes would otherwise be
    // parsed as file content.
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
}

TEST(MeteorDataReader, ReadsTheProgramsOwnFileBack) {
    const std::string text = written_data_file();
    auto r = std::make_unique<m::MeteorDataRecord>();
    Sink sink;
    ASSERT_TRUE(m::parse_meteor_data(text.data(), text.size(), "x.inf", *r, sink)) << sink.all;
    EXPECT_EQ(r->date.day, 31);
    EXPECT_EQ(r->date.year, 2020);
    EXPECT_STREQ(r->time_text, "23:59:59");
    EXPECT_STREQ(r->reference_stars, "/home/obs/station.ref");
    // Five points plus two frames before and one after; only the five measured lines become
    // points.
    EXPECT_EQ(r->frame_count, 8);
    ASSERT_EQ(r->point_count, 5);
    for (int i = 0; i < 5; ++i) {
        const m::MeteorDataPoint& p = r->points[i];
        EXPECT_EQ(p.line, 3 + i);
        // Positions are stored as fractions of the last column and row, with y turned to grow
        // upwards. The tolerances here are half a unit of the last printed decimal, the most that
        // rounding in the file can cost.
        EXPECT_NEAR(p.x, (50.0 + 4.0 * i) / 383.0, 0.0005);
        EXPECT_NEAR(p.y, 1.0 - (100.0 + 2.0 * i) / 287.0, 0.0005);
        EXPECT_NEAR(p.fitted_ra_hours, 3.001 + 0.01 * i, 0.00005);
        EXPECT_NEAR(p.fitted_dec_deg, -50.002 + 0.1 * i, 0.0005);
        EXPECT_NEAR(p.magnitude, 1.5 - 0.2 * i, 0.05);
        EXPECT_EQ(p.used, i != 2);
    }
    EXPECT_NEAR(r->points[2].seconds, 0.0, 0.0005); // past the minute
}

TEST(MeteorDataReader, DamagedFilesAreSkippedWithTheirReason) {
    const std::string good = written_data_file();
    // Changes only the first occurrence. A pattern that is not found is reported as a failure,
    // since the unchanged file would parse and hide the real cause.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        const std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    struct Case {
        std::string text;
        const char* reason;
    };
    // Each text breaks one rule: dates must exist in the calendar, the hour stops at 23,
    // FrameCount must be a plain number that is neither 0 nor 301, and line numbers must run on
    // without a gap. Cutting 20 bytes damages the last line, whereas a count of 9 asks for a line
    // that is not there. The embedded NUL needs the explicit length 4, or the string would end
    // before it.
    const Case cases[] = {
        {"", "no valid AppearanceDate"},
        {replaced("31.12.2020", "31.02.2020"), "no valid AppearanceDate"},
        {replaced("23:59:59", "24:00:00"), "no valid AppearanceTime"},
        {replaced("FrameCount 8", "FrameCount 9"), "frame lines missing"},
        {replaced("FrameCount 8", "FrameCount 0"), "no valid FrameCount"},
        {replaced("FrameCount 8", "FrameCount 301"), "no valid FrameCount"},
        {replaced("FrameCount 8", "FrameCount 8x"), "no valid FrameCount"},
        {good.substr(0, good.size() - 20), "malformed frame line"},
        {replaced("\n04 ", "\n05 "), "malformed frame line"},
        {replaced("0.131 ", "1.131 "), "value out of range in a frame line"},
        {replaced("  yes\n", "  maybe\n"), "value out of range in a frame line"},
        {replaced("\n03 ", std::string("\n03\0", 4)), "malformed frame line"},
        {replaced("  yes\n", "  yes" + std::string(300, ' ') + "\n"), "line too long"},
    };
    for (const Case& c : cases) {
        auto r = std::make_unique<m::MeteorDataRecord>();
        Sink sink;
        EXPECT_FALSE(m::parse_meteor_data(c.text.data(), c.text.size(), "bad.inf", *r, sink));
        // Comparing the whole sink also proves that each damaged file gives a single warning.
        EXPECT_EQ(sink.all,
                  std::string("WARNING: Skipping meteor data file 'bad.inf': ") + c.reason + "!\n");
    }
}

// A row of the list with the given number, begin and frames (the other fields as the writer
// leaves them for an uncalibrated meteor).
std::string list_row(int number, const char* begin, int frames) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%d,2020-08-12T%s,2020-08-12T%s,0.40,%d,0.1,0.2,0.3,0.4,5,"
                  "90.0,10.0,4.5,,,,,,,,,\n",
                  number, begin, begin, frames);
    return text;
}

TEST(MeteorListMerge, KeepsEveryLiveRowAndAddsOnlyTheMeteorsItLacks) {
    const std::string header = m::meteor_list_header();
    const std::string a = list_row(1, "22:00:13.040Z", 12);
    const std::string b = list_row(2, "22:00:16.000Z", 10);
    const std::string c = list_row(3, "22:00:20.000Z", 8);
    // Rebuilt rows carry the data file's rounding and numbers of their own.
    const std::string a_rebuilt = list_row(7, "22:00:13.400Z", 12);
    // Same begin and frames as the live row but number 8, so a match cannot depend on the row
    // number.
    const std::string b_rebuilt = list_row(8, "22:00:16.000Z", 10);
    // Begins in the same second as the first meteor but has 11 frames instead of 12, which makes
    // it a different one.
    const std::string same_second_other = list_row(9, "22:00:13.100Z", 11);
    // Rows match on the whole second of the begin and the frame count: 13.040 and 13.400 with 12
    // frames are one meteor. The live row's text wins. Each live row answers for one rebuilt row
    // only, so two equal rebuilt rows against one live row add one. Added rows go in by time and
    // keep their own number, and the header comes first even when there is no live file.
    struct Case {
        const char* what;
        std::string live;
        std::vector<std::string> rebuilt;
        std::string merged;
        int kept, added;
    } cases[] = {
        {"no live file", "", {a_rebuilt, b_rebuilt}, header + a_rebuilt + b_rebuilt, 0, 2},
        {"all live", header + a + b, {a_rebuilt, b_rebuilt}, header + a + b, 2, 0},
        {"rows without data files stay", header + a + b + c, {b_rebuilt}, header + a + b + c, 3, 0},
        {"a missing row is added in its place",
         header + a + c,
         {a_rebuilt, b_rebuilt},
         header + a + b_rebuilt + c,
         2,
         1},
        {"another meteor of the same second",
         header + a,
         {a_rebuilt, same_second_other},
         header + a + same_second_other,
         1,
         1},
        {"two meteors of one key need two rows",
         header + a,
         {a_rebuilt, a_rebuilt},
         header + a + a_rebuilt,
         1,
         1},
        {"lines that are no rows are left out",
         "stale\n" + header + a + "22:00,broken\n",
         {a_rebuilt},
         header + a,
         1,
         0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        int kept = -1, added = -1;
        EXPECT_EQ(m::merge_meteor_list(k.live, k.rebuilt, kept, added), k.merged);
        EXPECT_EQ(kept, k.kept);
        EXPECT_EQ(added, k.added);
    }
}

// A block of the FTPdetectinfo layout naming `frame_file` with `points` point lines whose
// intensity tells its writer (0 for a rebuilt block).
std::string ftp_block(const char* frame_file, int points, int intensity) {
    std::string b = std::string(55, '-') + "\n" + frame_file + "\nsim.ref\n";
    char line[128];
    std::snprintf(line, sizeof line,
                  "XX0001 0001 %04d 0025.00 000.0 000.0  00.0 004.0 0100.0 045.0\n", points);
    b += line;
    for (int i = 0; i < points; ++i) {
        std::snprintf(line, sizeof line,
                      "%06.4f 0100.00 0100.00 000.00 000.00 000.00 000.00 %06d 0.00\n", 1.0 + i,
                      intensity);
        b += line;
    }
    return b;
}

std::string ftp_file(const char* program, const std::vector<std::string>& blocks) {
    // The fixed zeros make a six-digit count only for up to nine blocks.
    std::string t = "Meteor Count = 00000" + std::to_string(blocks.size()) + "\n" +
                    std::string(53, '-') + "\nProcessed with " + program + " on now UTC\n" +
                    std::string(53, '-') + "\nFF  folder = /n/\nCAL folder = /c/\n" +
                    std::string(53, '-') +
                    "\nFF  file processed\nCAL file processed\n"
                    "Cam# Meteor# #Segments fps hnr mle bin Pix/fm Rho Phi\n"
                    "Per segment:  Frame# Col Row RA Dec Azim Elev Inten Mag\n";
    for (const std::string& b : blocks) t += b;
    return t;
}

TEST(FtpDetectMerge, OneFileOfTheNightWithEveryMeteorOnce) {
    // Blocks with a 0 in their name differ from their namesakes only in intensity, so the merged
    // result shows which copy was taken.
    const std::string a = ftp_block("220013.bmp", 3, 500), b = ftp_block("220016.bmp", 2, 400);
    const std::string c = ftp_block("220020.bmp", 2, 300);
    const std::string a0 = ftp_block("220013.bmp", 3, 0), b0 = ftp_block("220016.bmp", 2, 0);
    const std::string c0 = ftp_block("220020.bmp", 2, 0);
    const std::vector<m::RebuiltFtpBlock> all = {{a0, 13.0}, {b0, 16.0}, {c0, 20.0}};
    // A block found in a file is preferred to its rebuilt copy, and a run's block to an export's,
    // even when the export's file comes first. Blocks taken from an export still count as kept.
    // The merged blocks follow the time of night, not the order of the files, and a file without a
    // count line contributes nothing, so its meteor is rebuilt.
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<m::RebuiltFtpBlock> rebuilt;
        std::vector<std::string> merged;
        int kept, added;
    } cases[] = {
        {"no file", {}, all, {a0, b0, c0}, 0, 3},
        {"one run's file", {ftp_file("stelor 5.1", {a, b, c})}, all, {a, b, c}, 3, 0},
        {"runs of their own, in time order",
         {ftp_file("stelor 5.1", {a, c}), ftp_file("stelor 5.1", {b})},
         all,
         {a, b, c},
         3,
         0},
        {"a meteor of no file is rebuilt", {ftp_file("stelor 5.1", {a, c})}, all, {a, b0, c}, 2, 1},
        {"a block without a data file stays",
         {ftp_file("stelor 5.1", {a, b, c})},
         {{b0, 16.0}},
         {a, b, c},
         3,
         0},
        {"the same block in two files once",
         {ftp_file("stelor 5.1", {a, b}), ftp_file("stelor 5.1", {b, c})},
         all,
         {a, b, c},
         3,
         0},
        {"an earlier export's copy of a run's meteor once",
         {ftp_file("stelor-export 5.1", {a0, b0, c0}), ftp_file("stelor 5.1", {b})},
         all,
         {a0, b, c0},
         3,
         0},
        {"no count line: no blocks of it", {"nonsense\n" + a}, {{a0, 13.0}}, {a0}, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        int kept = -1, added = -1;
        EXPECT_EQ(m::merge_ftp_blocks(k.files, k.rebuilt, kept, added), k.merged);
        EXPECT_EQ(kept, k.kept);
        EXPECT_EQ(added, k.added);
    }
    std::string frame_file;
    int points = 0;
    // Takes the frame file from the block's second line and the number of points, which stay the
    // same when a block is rebuilt.
    m::ftp_block_meteor(a, frame_file, points);
    EXPECT_EQ(frame_file, "220013.bmp");
    EXPECT_EQ(points, 3);
}

} // namespace
