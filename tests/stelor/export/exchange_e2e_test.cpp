// The night's exchange files from the real programs on a simulated night: the FTPdetectinfo file
// read by a small parser of its own that follows the layout description (not the writer's code)
// and compared point by point with the meteor data files, the log lines and the simulator's
// truth; meteors.csv read with Python's csv module; stelor-export rebuilding both from the data
// files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "stelor/output/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::read_file;

// A final line feed does not produce an extra empty line, and an empty text gives no lines at all.
// Callers test for that before they take the first line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits at runs of white space, so padded columns give the same words as single-spaced ones. An
// empty column vanishes, and the words after it move up by one.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// --- An FTPdetectinfo reader after the layout description ---------------------------------

struct FtpPoint {
    double frame = 0, column = 0, row = 0, ra_deg = 0, dec_deg = 0, az_deg = 0, el_deg = 0;
    long intensity = 0;
    double magnitude = 0;
};

struct FtpMeteor {
    std::string frame_file;
    std::string calibration;
    std::vector<std::string> header; // the ten fields of the header line
    std::vector<FtpPoint> points;
};

struct FtpFile {
    // Stays -1 when the first line does not match the expected pattern, so a malformed count
    // cannot pass for a file with zero meteors.
    int count = -1; // from the first line
    std::vector<std::string> header_lines;
    std::vector<FtpMeteor> meteors;
};

// Exactly 55 dashes, compared with whole lines: a longer or shorter rule does not start a meteor
// block.
const std::string separator(55, '-');

// Returns the default record, with count -1 and no meteors, when the text is shorter than its 11
// header lines. Otherwise it walks the remaining lines with one counter that each separator sets
// back to 0: the next line is the picture name, then the calibration, then the meteor header, and
// what follows are points.
FtpFile read_ftp(const std::string& text) {
    FtpFile f;
    const std::vector<std::string> lines = split_lines(text);
    if (lines.size() < 11) return f;
    std::smatch m;
    if (std::regex_match(lines[0], m, std::regex(R"(Meteor Count = (\d{6}))")))
        f.count = std::stoi(m[1]);
    f.header_lines.assign(lines.begin(), lines.begin() + 11);
    int state = -1; // lines since the separator
    for (std::size_t i = 11; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line == separator) {
            f.meteors.emplace_back();
            state = 0;
            continue;
        }
        // Lines between the file header and the first separator belong to no meteor. Without this
        // test, back() would be called on an empty vector.
        if (state < 0) continue;
        FtpMeteor& meteor = f.meteors.back();
        if (state == 0) {
            meteor.frame_file = line;
        } else if (state == 1) {
            meteor.calibration = line;
        } else if (state == 2) {
            // Rows containing "nan" are left out, so the number of points can be compared directly
            // with the count in the meteor's header line and with the data file.
            meteor.header = words(line);
        } else if (line.find("nan") == std::string::npos) {
            const std::vector<std::string> w = words(line);
            FtpPoint p;
            if (w.size() == 9) {
                p.frame = std::stod(w[0]);
                p.column = std::stod(w[1]);
                p.row = std::stod(w[2]);
                p.ra_deg = std::stod(w[3]);
                p.dec_deg = std::stod(w[4]);
                p.az_deg = std::stod(w[5]);
                p.el_deg = std::stod(w[6]);
                p.intensity = std::stol(w[7]);
                p.magnitude = std::stod(w[8]);
            }
            if (w.size() == 8 || w.size() == 9) meteor.points.push_back(p);
        }
        ++state;
    }
    return f;
}

// --- The meteor data file, read with the file's own columns ---------------------------------

struct DataPoint {
    int line = 0;
    double seconds = 0, magnitude = 0, x = 0, y = 0, fitted_ra_hours = 0, fitted_dec_deg = 0;
};

// Reads every line with one format and keeps those that fill all ten values, which drops headings
// and other text. The two columns marked %*s are skipped and do not count towards the ten. The
// brightness is read as text first, because a row with a dash there is left out before the
// conversion to a number.
std::vector<DataPoint> read_data_points(const std::string& text) {
    std::vector<DataPoint> points;
    for (const std::string& line : split_lines(text)) {
        DataPoint p;
        char bright[16], use[8];
        double ra = 0, dec = 0;
        if (std::sscanf(line.c_str(), "%d %lf %15s %lf %lf %lf %lf %*s %*s %lf %lf %7s", &p.line,
                        &p.seconds, bright, &p.x, &p.y, &ra, &dec, &p.fitted_ra_hours,
                        &p.fitted_dec_deg, use) != 10 ||
            bright[0] == '-')
            continue;
        p.magnitude = std::stod(bright);
        points.push_back(p);
    }
    return points;
}

// --- The log's meteor and shower lines --------------------------------------------------------

struct LogMeteor {
    // Gathers two log lines: the fields up to snr come from the meteor line, and those from shower
    // on from the shower line that follows it.
    std::string time;
    int number = 0, frames = 0, pixels = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, direction = 0, velocity = 0, snr = 0;
    std::string shower;
    double bright = 0, ra0 = 0, dec0 = 0, ra1 = 0, dec1 = 0, accuracy = 0;
};

std::vector<LogMeteor> read_log(const std::string& text) {
    std::vector<LogMeteor> meteors;
    const std::regex meteor_line(
        R"((\d\d:\d\d:\d\d) Meteor #(\d+) at \(([\d.]+),([\d.]+)\)->\(([\d.]+),([\d.]+)\) frames=(\d+) dur=[\d.]+s pixel=(\d+) dir=\s*([\d.]+)\xC2\xB0 vel=([\d.]+)\xC2\xB0/s snr=([\d.]+))");
    const std::regex shower_line(
        R"( +shower=(\w+) bright=([-\d.]+)mag.*\(([\d.]+)h,([-\d.]+)\xC2\xB0\) -> \(([\d.]+)h,([-\d.]+)\xC2\xB0\) acc=([\d.]+)')");
    std::smatch m;
    for (const std::string& line : split_lines(text)) {
        if (std::regex_search(line, m, meteor_line)) {
            LogMeteor l;
            l.time = m[1];
            l.number = std::stoi(m[2]);
            l.x0 = std::stod(m[3]);
            l.y0 = std::stod(m[4]);
            l.x1 = std::stod(m[5]);
            l.y1 = std::stod(m[6]);
            l.frames = std::stoi(m[7]);
            l.pixels = std::stoi(m[8]);
            l.direction = std::stod(m[9]);
            l.velocity = std::stod(m[10]);
            l.snr = std::stod(m[11]);
            meteors.push_back(l);
        } else if (!meteors.empty() && std::regex_search(line, m, shower_line)) {
            LogMeteor& l = meteors.back();
            l.shower = m[1];
            l.bright = std::stod(m[2]);
            l.ra0 = std::stod(m[3]);
            l.dec0 = std::stod(m[4]);
            l.ra1 = std::stod(m[5]);
            l.dec1 = std::stod(m[6]);
            l.accuracy = std::stod(m[7]);
        }
    }
    return meteors;
}

double separation_arcmin(double ra1_deg, double dec1_deg, double ra2_deg, double dec2_deg) {
    const double d2r = M_PI / 180.0;
    const double c =
        std::sin(dec1_deg * d2r) * std::sin(dec2_deg * d2r) +
        std::cos(dec1_deg * d2r) * std::cos(dec2_deg * d2r) * std::cos((ra1_deg - ra2_deg) * d2r);
    // For two nearly equal positions, rounding can lift the cosine slightly above 1, where acos
    // returns NaN. The limit turns that into a separation of 0. A pure declination difference of
    // one degree gives 60.
    return std::acos(std::min(1.0, c)) / d2r * 60.0;
}

const std::string two_meteors =
    "meteor start=13.0 duration=0.8 mag=0.5 from=pixel:80,60 to=pixel:200,140\n"
    "meteor start=16.0 duration=0.6 mag=1.0 from=pixel:300,230 to=pixel:220,150\n";

class ExchangeFiles : public ::testing::Test {
  protected:
    // The process id and the test name keep tests that run at the same time apart. A folder left
    // by an earlier process with the same id is removed first, so old output cannot be taken for
    // new.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("stelor-exchange-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        // After a failure the folder stays, with the programs' outputs and the pictures, for a
        // look at what went wrong.
        if (!HasFailure()) fs::remove_all(dir_, ignored);
    }

    // Twenty seconds of a simulated PAL night from 22:00:00 with two meteors, rendered and run.
    void run_night(const std::string& extra_config, const std::string& rule,
                   const std::string& meteors = two_meteors) {
        std::ofstream(dir_ / "night.scn")
            << "standard = PAL\ngrab_scale = 1\nduration = 20\nstart = 2020-08-12 22:00:00\n"
               "site = 48.1 11.6 520\nsite_code = 1\ncentre_altaz = 60 90\nfov = 30\n"
               "rotation = 0\ndistortion = 0.01\ntracking = fixed\nbackground = 30\n"
               "read_noise = 2.5\nshot_gain = 0.4\nlimiting_magnitude = 6.5\npsf_sigma = 0.8\n"
               "seed = 5\nconfig.WaitForDusk = no\nconfig.FileNameRule = "
            << rule << "\n"
            << meteors;
        const std::string render =
            "cd '" + dir_.string() +
            "' && '" SKYSIM_PROGRAM "' night.scn -o sim --catalog '" STELOR_DATA_DIR
            "/kalibron.tyc' >skysim.txt 2>&1 && cp '" STELOR_DATA_DIR
            "/planets.ndx' '" STELOR_DATA_DIR "/planets.dat' '" STELOR_DATA_DIR
            "/stelor.shw' '" STELOR_DATA_DIR "/kalibron.tyc' .";
        ASSERT_EQ(std::system(render.c_str()), 0) << read_file(dir_ / "skysim.txt");
        std::ofstream(dir_ / "sim.cfg", std::ios::app) << extra_config;
        expected_meteors_ = 0;
        for (const std::string& line : split_lines(meteors))
            if (line.rfind("meteor ", 0) == 0) ++expected_meteors_;
        run_stelor();
    }

    // Runs stelor on the rendered night; the log must hold the scene's meteors.
    void run_stelor() {
        const std::string run = "cd '" + dir_.string() +
                                "' && '" STELOR_PROGRAM
                                "' sim.cfg sim.log </dev/null >console.txt 2>&1";
        ASSERT_EQ(std::system(run.c_str()), 0) << read_file(dir_ / "console.txt");
        log_ = read_log(read_file(dir_ / "sim.log"));
        ASSERT_EQ(log_.size(), expected_meteors_) << read_file(dir_ / "sim.log");
    }

    // Runs a command in the test folder; its standard output is in out.txt.
    int run(const std::string& command) {
        // Returns the raw status of std::system, in which an exit code n appears as n << 8 on
        // Linux. Each call overwrites out.txt and err.txt, so their contents must be read before
        // the next command, read_csv included.
        return std::system(
            ("cd '" + dir_.string() + "' && " + command + " >out.txt 2>err.txt").c_str());
    }

    fs::path night() const { return dir_ / "sim.night/20200812"; }

    // Each block's frame file name read as other networks' tools read it (a reader of its own):
    // its time plus the first point's frame over the frames per second is the meteor list's
    // begin_utc of the block's meteor, to the millisecond.
    void expect_frame_names_carry_begin_times(const fs::path& ftp) {
        const std::string cmd = "/usr/bin/python3 '" FF_NAME_READER "' '" + ftp.string() + "' '" +
                                (night() / "meteors.csv").string() + "'";
        EXPECT_EQ(run(cmd), 0) << read_file(dir_ / "out.txt") << read_file(dir_ / "err.txt");
    }

    // The night's FTPdetectinfo file (its backups aside), which must be the only one.
    fs::path only_ftp_file() {
        fs::path found;
        int n = 0;
        for (const auto& e : fs::directory_iterator(night()))
            if (e.path().filename().string().rfind("FTPdetectinfo_", 0) == 0 &&
                e.path().extension() == ".txt") {
                found = e.path();
                ++n;
            }
        EXPECT_EQ(n, 1);
        return found;
    }

    // Every point of every block against its meteor's data file (one name per block), to the
    // rounding of the data file's columns (X, Y to 0.001 of the picture, RA 0.0001 h, Dec 0.001
    // degrees, magnitude 0.1) plus that of the exchange file. The blocks name frame files in the
    // layout of other networks' tools, which no file of the night carries.
    void expect_points_match_data_files(const FtpFile& f, bool with_intensity,
                                        const std::vector<std::string>& data_files) {
        ASSERT_EQ(f.count, 2);
        ASSERT_EQ(f.meteors.size(), 2u);
        ASSERT_EQ(data_files.size(), 2u);
        for (std::size_t k = 0; k < f.meteors.size(); ++k) {
            const FtpMeteor& m = f.meteors[k];
            SCOPED_TRACE(m.frame_file);
            ASSERT_EQ(m.header.size(), 10u);
            EXPECT_EQ(m.header[0], "XX0001");
            EXPECT_EQ(std::stoi(m.header[1]), log_[k].number);
            EXPECT_EQ(std::stoi(m.header[2]), static_cast<int>(m.points.size()));
            EXPECT_EQ(m.header[3], "0025.00");
            EXPECT_EQ(m.header[4] + m.header[5] + m.header[6], "000.0000.000.0");
            EXPECT_EQ(m.calibration, "sim.ref");
            EXPECT_FALSE(fs::exists(night() / m.frame_file));
            const fs::path data = night() / data_files[k];
            const std::vector<DataPoint> points = read_data_points(read_file(data));
            ASSERT_EQ(points.size(), m.points.size());
            EXPECT_GE(points.size(), 10u);
            EXPECT_EQ(static_cast<int>(points.size()), log_[k].frames);
            for (std::size_t i = 0; i < points.size(); ++i) {
                const DataPoint& d = points[i];
                const FtpPoint& p = m.points[i];
                EXPECT_EQ(p.frame, d.line);
                EXPECT_NEAR(p.column, d.x * 383.0, 0.0005 * 383.0 + 0.005);
                EXPECT_NEAR(p.row, (1.0 - d.y) * 287.0, 0.0005 * 287.0 + 0.005);
                EXPECT_NEAR(p.ra_deg / 15.0, d.fitted_ra_hours, 0.00005 + 0.00005 / 15.0);
                EXPECT_NEAR(p.dec_deg, d.fitted_dec_deg, 0.0005 + 0.00005);
                EXPECT_NEAR(p.magnitude, d.magnitude, 0.05 + 0.005);
                // The camera looks at altitude 60, azimuth 90 with a 30 degree field.
                EXPECT_NEAR(p.el_deg, 60.0, 25.0);
                EXPECT_NEAR(p.az_deg, 90.0, 40.0);
                if (with_intensity) {
                    EXPECT_GT(p.intensity, 0);
                }
            }
            // The first and last point are the log's shower line positions, to its rounding.
            const LogMeteor& l = log_[k];
            EXPECT_NEAR(m.points.front().ra_deg / 15.0, l.ra0, 0.0005 + 0.00005 / 15.0);
            EXPECT_NEAR(m.points.front().dec_deg, l.dec0, 0.005 + 0.00005);
            EXPECT_NEAR(m.points.back().ra_deg / 15.0, l.ra1, 0.0005 + 0.00005 / 15.0);
            EXPECT_NEAR(m.points.back().dec_deg, l.dec1, 0.005 + 0.00005);
        }
    }

    // The csv module's view of meteors.csv: header names, then one map per row.
    std::vector<std::map<std::string, std::string>> read_csv(const fs::path& path) {
        std::vector<std::map<std::string, std::string>> rows;
        const std::string cmd = "/usr/bin/python3 '" CSV_READER "' '" + path.string() + "'";
        EXPECT_EQ(run(cmd), 0) << read_file(dir_ / "err.txt");
        const std::vector<std::string> lines = split_lines(read_file(dir_ / "out.txt"));
        if (lines.empty()) return rows;
        const std::vector<std::string> names = words(lines[0]);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::vector<std::string> values = words(lines[i]);
            EXPECT_EQ(values.size(), names.size()) << lines[i];
            std::map<std::string, std::string> row;
            // Stops at the shorter of the two lists, so a row of the wrong length is reported by
            // the check above and does not read past the end.
            for (std::size_t k = 0; k < names.size() && k < values.size(); ++k)
                row[names[k]] = values[k];
            rows.push_back(row);
        }
        return rows;
    }

    // Each row against its log lines, to the log's rounding.
    void expect_rows_match_log(const std::vector<std::map<std::string, std::string>>& rows,
                               bool with_log_values) {
        ASSERT_EQ(rows.size(), log_.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            // A copy, because operator[] on a map may insert and cannot be used on a const one. A
            // column that is missing gives an empty string, on which stoi and stod throw, so the
            // test still fails.
            std::map<std::string, std::string> r = rows[k];
            const LogMeteor& l = log_[k];
            SCOPED_TRACE(l.number);
            EXPECT_EQ(std::stoi(r["number"]), l.number);
            // 19 characters reach from the year to the whole seconds, as in 2020-08-12T22:00:13. A
            // fraction of a second that may follow is not compared, since the log has none.
            EXPECT_EQ(r["begin_utc"].substr(0, 19), "2020-08-12T" + l.time);
            EXPECT_EQ(r["begin_utc"].back(), 'Z');
            EXPECT_EQ(std::stoi(r["frames"]), l.frames);
            // Each tolerance is half a unit of the log's last decimal plus half a unit of the
            // list's: 0.0005 for three decimals and 0.00005 for four.
            EXPECT_NEAR(std::stod(r["x_begin"]), l.x0, 0.0005 + 0.00005);
            EXPECT_NEAR(std::stod(r["y_begin"]), l.y0, 0.0005 + 0.00005);
            EXPECT_NEAR(std::stod(r["x_end"]), l.x1, 0.0005 + 0.00005);
            EXPECT_NEAR(std::stod(r["y_end"]), l.y1, 0.0005 + 0.00005);
            EXPECT_NEAR(std::stod(r["magnitude"]), l.bright, 0.05 + 0.005);
            EXPECT_NEAR(std::stod(r["ra_begin_h"]), l.ra0, 0.0005 + 0.000005);
            EXPECT_NEAR(std::stod(r["dec_begin_deg"]), l.dec0, 0.005 + 0.0005);
            EXPECT_NEAR(std::stod(r["ra_end_h"]), l.ra1, 0.0005 + 0.000005);
            EXPECT_NEAR(std::stod(r["dec_end_deg"]), l.dec1, 0.005 + 0.0005);
            // The values below are found only in the log, so they can be compared only when the
            // list was written with the log at hand.
            if (!with_log_values) continue;
            EXPECT_EQ(std::stoi(r["pixels"]), l.pixels);
            EXPECT_NEAR(std::stod(r["direction_deg"]), l.direction, 0.5 + 0.05);
            EXPECT_NEAR(std::stod(r["velocity_deg_s"]), l.velocity, 0.05 + 0.005);
            EXPECT_NEAR(std::stod(r["snr"]), l.snr, 0.05 + 0.05);
            EXPECT_EQ(r["shower"], l.shower);
            EXPECT_NEAR(std::stod(r["accuracy_arcmin"]), l.accuracy, 0.05 + 0.005);
        }
    }

    fs::path dir_;
    std::vector<LogMeteor> log_;
    std::size_t expected_meteors_ = 2;
};

TEST_F(ExchangeFiles, TheNightsFilesAgreeWithTheDataFilesTheLogAndTheSky) {
    run_night("StationCode = XX0001\n", "1");
    if (HasFatalFailure()) return;
    const fs::path ftp = only_ftp_file();
    EXPECT_EQ(ftp.filename(), "FTPdetectinfo_XX0001_20200812_220000_000000.txt");
    const FtpFile f = read_ftp(read_file(ftp));
    EXPECT_EQ(f.header_lines[2].rfind("Processed with stelor ", 0), 0u) << f.header_lines[2];
    EXPECT_EQ(f.header_lines[4], "FF  folder = " + night().string() + "/");
    expect_points_match_data_files(f, true, {"me001.inf", "me002.inf"});
    EXPECT_EQ(f.meteors[0].frame_file.rfind("FF_XX0001_20200812_", 0), 0u)
        << f.meteors[0].frame_file;
    expect_frame_names_carry_begin_times(ftp);

    // The positions are those of the catalog's equinox, J2000: they follow the simulator's
    // truth frame by frame (a precession to the date of 2020 would move them by 17').
    std::map<int, std::pair<double, double>> truth;
    for (const std::string& row : split_lines(read_file(dir_ / "sim.truth.csv"))) {
        if (row.rfind("meteor,1,", 0) != 0) continue;
        std::vector<std::string> cols;
        std::stringstream cells(row);
        for (std::string c; std::getline(cells, c, ',');) cols.push_back(c);
        truth[std::stoi(cols[2])] = {std::stod(cols[9]) * 15.0, std::stod(cols[10])};
    }
    const std::vector<DataPoint> points = read_data_points(read_file(night() / "me001.inf"));
    double worst_arcmin = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int frame = static_cast<int>(std::lround(points[i].seconds * 25.0));
        ASSERT_TRUE(truth.count(frame)) << frame;
        const FtpPoint& p = f.meteors[0].points[i];
        worst_arcmin =
            std::max(worst_arcmin, separation_arcmin(p.ra_deg, p.dec_deg, truth[frame].first,
                                                     truth[frame].second));
    }
    EXPECT_LT(worst_arcmin, 3.0);

    const std::vector<std::map<std::string, std::string>> rows = read_csv(night() / "meteors.csv");
    expect_rows_match_log(rows, true);
    EXPECT_EQ(rows[0].at("shower"), "SPO");
    EXPECT_EQ(rows[0].at("radiant_distance_deg"), "-"); // empty for a sporadic meteor
}

TEST_F(ExchangeFiles, MeteorMagnitudesAreOnTheScaleOfTheCalibratingStars) {
    // Meteors slow and fast, bright and faint: each point's magnitude against the simulator's
    // of its frame. The plate's photometry comes from the reference stars' whole pixel sums, so
    // a point measured by another rule (the pixels above half its peak) reads fainter.
    run_night("StationCode = XX0001\n", "1",
              "meteor start=12.0 duration=0.6 mag=2.0 from=pixel:60,60 to=pixel:120,110\n"
              "meteor start=13.3 duration=0.5 mag=1.5 from=pixel:320,220 to=pixel:200,150\n"
              "meteor start=14.6 duration=0.8 mag=2.5 from=pixel:80,220 to=pixel:260,200\n"
              "meteor start=16.0 duration=0.4 mag=1.0 from=pixel:300,60 to=pixel:330,120\n"
              "meteor start=17.2 duration=0.6 mag=2.0 from=pixel:150,80 to=pixel:250,60\n"
              "meteor start=18.5 duration=0.5 mag=3.0 from=pixel:200,240 to=pixel:120,200\n");
    if (HasFatalFailure()) return;
    std::map<std::pair<int, int>, double> truth; // (meteor, frame) -> magnitude
    for (const std::string& row : split_lines(read_file(dir_ / "sim.truth.csv"))) {
        if (row.rfind("meteor,", 0) != 0) continue;
        std::vector<std::string> cols;
        std::stringstream cells(row);
        for (std::string c; std::getline(cells, c, ',');) cols.push_back(c);
        truth[{std::stoi(cols[1]), std::stoi(cols[2])}] = std::stod(cols[11]);
    }
    const FtpFile f = read_ftp(read_file(only_ftp_file()));
    ASSERT_EQ(f.meteors.size(), expected_meteors_);
    double sum = 0.0;
    int n = 0;
    std::string table;
    for (std::size_t k = 0; k < f.meteors.size(); ++k) {
        char data[32];
        std::snprintf(data, sizeof data, "me%03zu.inf", k + 1);
        const std::vector<DataPoint> points = read_data_points(read_file(night() / data));
        ASSERT_EQ(points.size(), f.meteors[k].points.size()) << data;
        double meteor_sum = 0.0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const int frame = static_cast<int>(std::lround(points[i].seconds * 25.0));
            const auto at = truth.find({static_cast<int>(k) + 1, frame});
            ASSERT_NE(at, truth.end()) << data << " frame " << frame;
            meteor_sum += f.meteors[k].points[i].magnitude - at->second;
        }
        sum += meteor_sum;
        n += static_cast<int>(points.size());
        table += std::string(data) + " " + std::to_string(meteor_sum / points.size()) + "\n";
    }
    ASSERT_GT(n, 0);
    // The circle of the background ring's radius holds a point's light up to about 9 pixels of
    // trail per frame; the faster meteor here (10 pixels a frame) reads 0.4-0.5 mag faint, which
    // lifts the mean to about 0.12 (the rule of the pixels above half the peak gave 0.40).
    EXPECT_LE(std::abs(sum / n), 0.15) << "mean " << sum / n << " over " << n << " points\n"
                                       << table;
    std::printf("mean magnitude difference %.3f over %d points\n%s", sum / n, n, table.c_str());
}

TEST_F(ExchangeFiles, AnUncalibratedNightMeasuresThePixelSumsOfACalibratedOne) {
    // Without equatorial coordinates the points have no sky position and no magnitude, but the
    // same pixel sums as the same night with them: its files can be calibrated later.
    const std::string uncalibrated = "config.EquatorialCoordinates = no\nconfig.FrameSize = 30\n"
                                     "config.LRWindowContent = W\nconfig.SaveMeteorData = no\n";
    run_night("StationCode = XX0001\n", "1", uncalibrated + two_meteors);
    if (HasFatalFailure()) return;
    const FtpFile bare = read_ftp(read_file(only_ftp_file()));
    fs::remove_all(dir_ / "sim.night");
    run_night("StationCode = XX0001\n", "1");
    if (HasFatalFailure()) return;
    const FtpFile calibrated = read_ftp(read_file(only_ftp_file()));
    ASSERT_EQ(bare.meteors.size(), 2u);
    ASSERT_EQ(calibrated.meteors.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const FtpMeteor& a = bare.meteors[k];
        const FtpMeteor& b = calibrated.meteors[k];
        EXPECT_EQ(a.calibration, "Uncalibrated");
        ASSERT_EQ(a.points.size(), b.points.size());
        for (std::size_t i = 0; i < a.points.size(); ++i) {
            EXPECT_GE(a.points[i].intensity, 50);
            EXPECT_EQ(a.points[i].intensity, b.points[i].intensity) << i;
            EXPECT_EQ(a.points[i].magnitude, 0.0);
            EXPECT_EQ(a.points[i].ra_deg, 0.0);
        }
    }
}

TEST_F(ExchangeFiles, ExportRebuildsBothFilesFromTheDataFiles) {
    // Without StationCode the night has its meteor list but no FTPdetectinfo file.
    run_night("", "2");
    if (HasFatalFailure()) return;
    for (const auto& e : fs::directory_iterator(night()))
        EXPECT_NE(e.path().filename().string().rfind("FTPdetectinfo_", 0), 0u);
    const std::string live_csv = read_file(night() / "meteors.csv");

    // A broken data file is skipped; a meteor list without rows gets the rebuilt ones and is
    // kept beside it.
    std::ofstream(night() / "broken.inf") << "AppearanceDate 12.08.2020\nnonsense\n";
    std::ofstream(night() / "meteors.csv") << "stale\n";
    std::ofstream(dir_ / "station.cfg") << "StationCode = XX0001\nVideoSignalType = PAL\n"
                                           "InternalResolution = full\n";
    ASSERT_EQ(run("'" EXPORT_PROGRAM "' '" + night().string() + "' station.cfg"), 0)
        << read_file(dir_ / "err.txt");
    const std::string out = read_file(dir_ / "out.txt");
    const std::string ftp_name = "FTPdetectinfo_XX0001_20200812_220013_000000.txt";
    EXPECT_NE(out.find("Wrote " + (night() / "meteors.csv").string() +
                       " (2 meteors, 2 with their log lines)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Wrote " + (night() / ftp_name).string() + " (2 meteors)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Skipped 1 meteor data file(s)\n"), std::string::npos) << out;
    EXPECT_NE(read_file(dir_ / "err.txt").find("broken.inf"), std::string::npos);
    EXPECT_EQ(read_file(night() / "meteors.csv.bak"), "stale\n");

    const FtpFile f = read_ftp(read_file(night() / ftp_name));
    expect_points_match_data_files(f, false, {"220013.inf", "220016.inf"});
    const std::vector<std::map<std::string, std::string>> rows = read_csv(night() / "meteors.csv");
    expect_rows_match_log(rows, true);
    expect_frame_names_carry_begin_times(night() / ftp_name);

    // Without the configuration file the station and the grab size come from the folder; without
    // the night's log (and without a meteor list to keep) the values only the log holds stay
    // empty.
    fs::remove(night() / "sim.log");
    fs::remove(night() / "meteors.csv");
    ASSERT_EQ(run("'" EXPORT_PROGRAM "' '" + night().string() + "'"), 0)
        << read_file(dir_ / "err.txt");
    expect_points_match_data_files(read_ftp(read_file(night() / ftp_name)), false,
                                   {"220013.inf", "220016.inf"});
    const std::vector<std::map<std::string, std::string>> bare = read_csv(night() / "meteors.csv");
    expect_rows_match_log(bare, false);
    EXPECT_EQ(bare[0].at("shower"), "-");
    EXPECT_NE(live_csv, "");

    EXPECT_EQ(run("'" EXPORT_PROGRAM "' '" + (dir_ / "missing").string() + "'"), 1 << 8);
    EXPECT_EQ(run("'" EXPORT_PROGRAM "'"), 2 << 8);
}

TEST_F(ExchangeFiles, TwoMeteorsOfOneSecondKeepFilesOfTheirOwn) {
    // Both begin in second 22:00:13: named by the time, the second one's files take the suffix.
    run_night("StationCode = XX0001\nSaveMeteorBand = yes\nSaveSingleFrames = first\n", "2",
              "meteor start=13.05 duration=0.4 mag=0.5 from=pixel:80,60 to=pixel:160,110\n"
              "meteor start=13.5 duration=0.45 mag=1.0 from=pixel:300,230 to=pixel:240,170\n");
    if (HasFatalFailure()) return;
    EXPECT_EQ(log_[0].time, "22:00:13");
    EXPECT_EQ(log_[1].time, "22:00:13");
    const FtpFile f = read_ftp(read_file(only_ftp_file()));
    ASSERT_EQ(f.meteors.size(), 2u);
    EXPECT_NE(f.meteors[0].frame_file, f.meteors[1].frame_file);
    expect_frame_names_carry_begin_times(only_ftp_file());
    // Each block against its own data file, each file whole and of its meteor.
    expect_points_match_data_files(f, true, {"220013.inf", "220013_1.inf"});
    for (const char* name : {"220013.inf", "220013.bnd", "22001301.bmp", "220013_1.inf",
                             "220013_1.bnd", "220013_1_01.bmp"})
        EXPECT_TRUE(fs::exists(night() / name)) << name;
    EXPECT_NE(read_file(night() / "220013.inf"), read_file(night() / "220013_1.inf"));
}

TEST_F(ExchangeFiles, ARunAfterARestartGoesOnInTheNightsFiles) {
    // The same night run twice in one folder (a restart, or a second station writing to the
    // same base directory): the second run's meteors, beginning in the same seconds, take the
    // suffix, leave the first run's files as they were and go on in the night's FTPdetectinfo.
    run_night("StationCode = XX0001\n", "2");
    if (HasFatalFailure()) return;
    // The first run of the night began earlier than the second one does.
    const fs::path ftp = night() / "FTPdetectinfo_XX0001_20200812_215000_000000.txt";
    fs::rename(only_ftp_file(), ftp);
    const std::string first_data = read_file(night() / "220013.inf");
    const std::string first_image = read_file(night() / "220013.bmp");
    run_stelor();
    if (HasFatalFailure()) return;
    EXPECT_EQ(only_ftp_file(), ftp);
    const FtpFile f = read_ftp(read_file(ftp));
    EXPECT_EQ(f.count, 4);
    // The second run's meteors are the first run's again: the same times name their frames.
    ASSERT_EQ(f.meteors.size(), 4u);
    EXPECT_EQ(f.meteors[2].frame_file, f.meteors[0].frame_file);
    EXPECT_EQ(f.meteors[3].frame_file, f.meteors[1].frame_file);
    for (const char* name : {"220013.bmp", "220016.bmp", "220013_1.bmp", "220016_1.bmp"})
        EXPECT_TRUE(fs::exists(night() / name)) << name;
    EXPECT_EQ(read_file(night() / "220013.inf"), first_data);
    EXPECT_EQ(read_file(night() / "220013.bmp"), first_image);
    EXPECT_EQ(read_csv(night() / "meteors.csv").size(), 4u);
}

TEST_F(ExchangeFiles, ARunAfterARestartNumbersOnFromTheNightsHighest) {
    // The same night run twice with names built from the meteor number: the second run numbers
    // its meteors after the first run's, so its files take new names without a suffix, replace
    // nothing, and every number of the night's log, list and FTPdetectinfo is given once.
    run_night("StationCode = XX0001\n", "1");
    if (HasFatalFailure()) return;
    const std::vector<LogMeteor> first_log = log_;
    ASSERT_EQ(first_log.size(), 2u);
    EXPECT_EQ(first_log[0].number, 1);
    EXPECT_EQ(first_log[1].number, 2);
    std::map<std::string, std::string> first_files;
    for (const fs::directory_entry& e : fs::directory_iterator(night()))
        if (e.path().filename().string().rfind("me0", 0) == 0)
            first_files[e.path().filename().string()] = read_file(e.path());
    for (const char* name : {"me001.inf", "me001.bmp", "me002.inf", "me002.bmp"})
        EXPECT_EQ(first_files.count(name), 1u) << name;
    run_stelor();
    if (HasFatalFailure()) return;
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[0].number, 3);
    EXPECT_EQ(log_[1].number, 4);
    for (const char* name : {"me003.inf", "me003.bmp", "me004.inf", "me004.bmp"})
        EXPECT_TRUE(fs::exists(night() / name)) << name;
    std::set<std::string> data_files;
    for (const fs::directory_entry& e : fs::directory_iterator(night()))
        if (e.path().extension() == ".inf") data_files.insert(e.path().filename().string());
    EXPECT_EQ(data_files,
              (std::set<std::string>{"me001.inf", "me002.inf", "me003.inf", "me004.inf"}));
    for (const auto& [name, text] : first_files) EXPECT_EQ(read_file(night() / name), text) << name;
    std::vector<int> numbers;
    for (const std::map<std::string, std::string>& row : read_csv(night() / "meteors.csv"))
        numbers.push_back(std::stoi(row.at("number")));
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4}));
    const FtpFile f = read_ftp(read_file(only_ftp_file()));
    ASSERT_EQ(f.meteors.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(std::stoi(f.meteors[k].header[1]), k + 1);
}

TEST_F(ExchangeFiles, ExportKeepsEveryRowTheMeteorListHolds) {
    // A night whose disk filled: the first meteor's data file was never written. A kill before
    // the second meteor's row: the list lacks it. The export keeps the first row as it was and
    // adds the second from its data file; the list it replaced stays beside it.
    run_night("", "2");
    if (HasFatalFailure()) return;
    const fs::path csv = night() / "meteors.csv";
    const std::vector<std::string> live = split_lines(read_file(csv));
    ASSERT_EQ(live.size(), 3u);
    fs::remove(night() / "220013.inf");
    std::ofstream(csv, std::ios::trunc) << live[0] << "\n" << live[1] << "\n";
    const std::string before = read_file(csv);
    ASSERT_EQ(run("'" EXPORT_PROGRAM "' '" + night().string() + "'"), 0)
        << read_file(dir_ / "err.txt");
    const std::string out = read_file(dir_ / "out.txt");
    EXPECT_NE(out.find("Kept the 1 rows the meteor list held, added 1\n"), std::string::npos)
        << out;
    const std::vector<std::string> merged = split_lines(read_file(csv));
    ASSERT_EQ(merged.size(), 3u) << read_file(csv);
    EXPECT_EQ(merged[0], live[0]);
    EXPECT_EQ(merged[1], live[1]);
    EXPECT_EQ(merged[2].substr(0, 23), live[2].substr(0, 23)); // number, begin to 0.1 s
    expect_rows_match_log(read_csv(csv), true);
    EXPECT_EQ(read_file(night() / "meteors.csv.bak"), before);

    // A second export finds nothing to add and keeps the list as it is.
    const std::string exported = read_file(csv);
    ASSERT_EQ(run("'" EXPORT_PROGRAM "' '" + night().string() + "'"), 0);
    EXPECT_EQ(read_file(csv), exported);
}

TEST_F(ExchangeFiles, ExportMergesTheFilesOfSeveralRunsIntoOne) {
    // A night of two runs from before a night had one file: each run's meteor in a file of its
    // own. The export puts both, as the runs wrote them, into the first run's file, keeps the
    // other as a backup, and a second export adds nothing twice.
    run_night("StationCode = XX0001\n", "1");
    if (HasFatalFailure()) return;
    const fs::path first = only_ftp_file();
    const std::string live = read_file(first);
    const std::size_t a = live.find(std::string(55, '-') + "\n");
    const std::size_t b = live.find(std::string(55, '-') + "\n", a + 1);
    ASSERT_NE(b, std::string::npos);
    const std::string header = live.substr(live.find('\n') + 1, a - live.find('\n') - 1);
    const fs::path second = night() / "FTPdetectinfo_XX0001_20200812_220015_000000.txt";
    std::ofstream(first, std::ios::trunc) << "Meteor Count = 000001\n"
                                          << header << live.substr(a, b - a);
    std::ofstream(second) << "Meteor Count = 000001\n" << header << live.substr(b);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(run("'" EXPORT_PROGRAM "' '" + night().string() + "'"), 0)
            << read_file(dir_ / "err.txt");
        EXPECT_EQ(only_ftp_file(), first);
        const std::string merged = read_file(first);
        EXPECT_EQ(merged.substr(merged.find(std::string(55, '-') + "\n")), live.substr(a));
        expect_points_match_data_files(read_ftp(merged), true, {"me001.inf", "me002.inf"});
        const std::string out = read_file(dir_ / "out.txt");
        EXPECT_NE(out.find(pass == 0 ? "held, added 0\n" : "Kept the 2 meteors"), std::string::npos)
            << out;
    }
    EXPECT_TRUE(fs::exists(second.string() + ".bak"));
    EXPECT_TRUE(fs::exists(first.string() + ".bak"));
}

TEST_F(ExchangeFiles, AStartCompletesTheRowAKilledRunLeftOut) {
    // A kill after the second meteor's data file was written but before its row: the next start
    // of the night adds the row from the data file, ahead of the new run's own rows.
    run_night("", "2");
    if (HasFatalFailure()) return;
    const fs::path csv = night() / "meteors.csv";
    const std::vector<std::string> live = split_lines(read_file(csv));
    ASSERT_EQ(live.size(), 3u);
    std::ofstream(csv, std::ios::trunc) << live[0] << "\n" << live[1] << "\n";
    run_stelor();
    if (HasFatalFailure()) return;
    const std::string log = read_file(dir_ / "sim.log");
    EXPECT_NE(log.find("Added 1 meteor(s) of their data files to '" + csv.string() + "'"),
              std::string::npos)
        << log;
    const std::vector<std::string> rows = split_lines(read_file(csv));
    ASSERT_EQ(rows.size(), 5u) << read_file(csv);
    EXPECT_EQ(rows[1], live[1]);
    EXPECT_EQ(rows[2].substr(0, 23), live[2].substr(0, 23)); // number, begin to 0.1 s
    EXPECT_EQ(read_csv(csv).size(), 4u);
}

} // namespace
