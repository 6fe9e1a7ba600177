// The night's date names the night and nothing else. One simulated video per case is run twice,
// with DateCorrection yes and no: the night's folder, the names of its files and the night's date
// fields of the PosDat header and the flux headers follow the night's date; every position and
// every UT instant (the meteor data files, meteors.csv, FTPdetectinfo, the PosDat meteor records,
// the flux rows) is the same in both runs and agrees with the simulator's truth.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "stelor/meteor/sphere_vectors.h"
#include "stelor/output/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::read_file;

struct DatedNight {
    const char* name;
    const char* start;       // the video's first frame, UT
    const char* night_yes;   // the night's folder with DateCorrection yes
    const char* night_no;    // and with no
    const char* meteor_date; // the UT date of both meteors
};

std::ostream& operator<<(std::ostream& out, const DatedNight& n) {
    return out << n.name;
}

const DatedNight nights[] = {
    // A night started in the morning: yes names it by the evening before.
    {"Morning", "2026-12-14 07:10:00", "20261213", "20261214", "2026-12-14"},
    // An evening before midnight: the same name either way.
    {"Evening", "2026-12-14 21:00:00", "20261214", "20261214", "2026-12-14"},
    // Midnight passes during the night, into a new month and year.
    {"AcrossTheYear", "2026-12-31 23:59:50", "20261231", "20261231", "2027-01-01"},
    // The first morning of a year: yes names the night by the last day of the year before.
    {"NewYearsMorning", "2027-01-01 03:00:00", "20261231", "20270101", "2027-01-01"},
    // A morning after the leap day: yes names the night by 29 February.
    {"AfterTheLeapDay", "2028-03-01 02:00:00", "20280229", "20280301", "2028-03-01"},
};

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

// The words of a line, split at blanks and commas.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    std::string word;
    for (char c : line + " ") {
        if (c == ' ' || c == ',') {
            if (!word.empty()) w.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return w;
}

// Digits after the decimal point of a number word, or -1 for a word that is no number.
int decimals_of(const std::string& word) {
    char* end = nullptr;
    std::strtod(word.c_str(), &end);
    if (word.empty() || *end != '\0') return -1;
    const std::size_t point = word.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(word.size() - point - 1);
}

// The lines of two runs' files agree: the same words, numbers within 3 in their last printed
// digit (two runs of one video differ there: the frame times carry the fraction of the PC
// clock's second the run started in). Words at the positions in `skip` are left out.
void expect_same_lines(const std::string& a, const std::string& b, const std::string& what,
                       const std::vector<std::size_t>& skip = {}) {
    const std::vector<std::string> la = split(a, '\n'), lb = split(b, '\n');
    ASSERT_EQ(la.size(), lb.size()) << what << ":\n" << a << "\n" << b;
    for (std::size_t i = 0; i < la.size(); ++i) {
        const std::vector<std::string> wa = words(la[i]), wb = words(lb[i]);
        ASSERT_EQ(wa.size(), wb.size()) << what << ": " << la[i] << "\n" << lb[i];
        for (std::size_t k = 0; k < wa.size(); ++k) {
            if (std::find(skip.begin(), skip.end(), k) != skip.end()) continue;
            const int d = decimals_of(wa[k]);
            if (d > 0 && d == decimals_of(wb[k])) {
                EXPECT_LE(std::fabs(std::stod(wa[k]) - std::stod(wb[k])), 3.5 * std::pow(10.0, -d))
                    << what << ": " << la[i] << "\n"
                    << lb[i];
            } else {
                EXPECT_EQ(wa[k], wb[k]) << what << ": " << la[i] << "\n" << lb[i];
            }
        }
    }
}

// The rows of a history file (the lines after its first `header` lines).
std::string rows_of(const std::string& text, std::size_t header) {
    const std::vector<std::string> lines = split(text, '\n');
    std::string out;
    for (std::size_t i = header; i < lines.size(); ++i) out += lines[i] + "\n";
    return out;
}

double separation_arcmin(double ra1_h, double dec1_deg, double ra2_h, double dec2_deg) {
    using namespace sphere_testing;
    const double c = dot(unit_hours_deg(ra1_h, dec1_deg), unit_hours_deg(ra2_h, dec2_deg));
    return std::acos(std::min(1.0, c)) * 180.0 / M_PI * 60.0;
}

// One run of the night with DateCorrection yes or no, in a base directory of its own.
struct NightRun {
    std::string log;
    fs::path folder; // the night's folder
    std::map<std::string, std::string> files;
};

class NightDateRun : public ::testing::TestWithParam<DatedNight> {
  protected:
    // Fifteen seconds of PAL from the case's start: the noise map is learned for 11.5 s, two
    // meteors follow.
    void render() {
        std::ofstream(dir_.file("night.scn"))
            << "standard = PAL\ngrab_scale = 1\nduration = 15\nstart = " << GetParam().start
            << "\nsite = 48.1 11.6 520\nsite_code = 1\ncentre_altaz = 60 90\nfov = 30\n"
               "rotation = 0\ndistortion = 0.01\ntracking = fixed\nbackground = 30\n"
               "read_noise = 2.5\nshot_gain = 0.4\nlimiting_magnitude = 6.5\npsf_sigma = 0.8\n"
               "seed = 5\nconfig.WaitForDusk = no\nconfig.MinimumLunarDistance = 0\n"
               "config.CreatePosDatEntry = yes\nconfig.StationCode = XX0001\n"
               "meteor start=12.5 duration=0.8 mag=0.5 from=pixel:80,60 to=pixel:200,140\n"
               "meteor start=13.6 duration=0.6 mag=1.0 from=pixel:300,230 to=pixel:220,150\n";
        const std::string cmd = "cd '" + dir_.path() +
                                "' && '" SKYSIM_PROGRAM
                                "' night.scn -o sim --catalog '" STELOR_DATA_DIR
                                "/kalibron.tyc' >skysim.txt 2>&1 && cp '" STELOR_DATA_DIR
                                "/planets.ndx' '" STELOR_DATA_DIR "/planets.dat' '" STELOR_DATA_DIR
                                "/stelor.shw' '" STELOR_DATA_DIR "/kalibron.tyc' .";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(dir_.file("skysim.txt"));
    }

    void run(const std::string& correction, NightRun& out) {
        std::string config = read_file(dir_.file("sim.cfg"));
        const auto set = [&config](const std::string& key, const std::string& value) {
            const std::size_t at = config.find("\n" + key + " ");
            ASSERT_NE(at, std::string::npos) << key;
            config.replace(at + 1, config.find('\n', at + 1) - at - 1, key + " = " + value);
        };
        set("DateCorrection", correction);
        set("BaseDirectory", dir_.file(correction + ".night/"));
        std::ofstream(dir_.file(correction + ".cfg")) << config;
        const std::string cmd = "cd '" + dir_.path() + "' && '" STELOR_PROGRAM "' " + correction +
                                ".cfg " + correction + ".log </dev/null >console.txt 2>&1";
        const int status = std::system(cmd.c_str());
        out.log = read_file(dir_.file(correction + ".log"));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "exit status " << status << "\n"
            << read_file(dir_.file("console.txt")) << out.log;
        for (const auto& e : fs::directory_iterator(dir_.file(correction + ".night"))) {
            ASSERT_TRUE(out.folder.empty()) << "a second night folder " << e.path();
            out.folder = e.path();
        }
        for (const auto& e : fs::directory_iterator(out.folder))
            out.files[e.path().filename().string()] = read_file(e.path().string());
    }

    // The text of the file `name` of the run, failing the test when it is missing.
    static std::string file(const NightRun& r, const std::string& name) {
        const auto found = r.files.find(name);
        EXPECT_NE(found, r.files.end()) << name << " missing in " << r.folder;
        return found == r.files.end() ? std::string() : found->second;
    }

    testing_support::TempDir dir_;
};

TEST_P(NightDateRun, NamesTheNightButMovesNoPositionAndNoInstant) {
    const DatedNight& n = GetParam();
    ASSERT_NO_FATAL_FAILURE(render());
    NightRun yes, no;
    ASSERT_NO_FATAL_FAILURE(run("yes", yes));
    ASSERT_NO_FATAL_FAILURE(run("no", no));

    // The night's date names the folder and the files of the night.
    for (const auto& [r, night] :
         {std::pair{&yes, std::string(n.night_yes)}, std::pair{&no, std::string(n.night_no)}}) {
        SCOPED_TRACE(night);
        EXPECT_EQ(r->folder.filename().string(), night);
        EXPECT_NE(r->log.find("Creating auto-subdirectory '" + night + "' ... ok!\n"),
                  std::string::npos)
            << r->log;
        const std::string mmdd = night.substr(4);
        for (const std::string& name :
             {night + ".ref", night + ".mag", mmdd + "_SPO.flx", mmdd + "head.dbf"})
            EXPECT_EQ(r->files.count(name), 1u) << name;
        // The night's date fields: the flux file's "Date" line and the PosDat header's YEAR,
        // MONTH and DAY ("day/day+1" with DateCorrection).
        EXPECT_EQ(split(file(*r, mmdd + "_SPO.flx"), '\n').at(1), "Date             " + night);
        const int day = std::stoi(night.substr(6));
        char fields[32];
        std::snprintf(fields, sizeof fields, "%4i%2i%02i/%02i", std::stoi(night.substr(0, 4)),
                      std::stoi(night.substr(4, 2)), day, r == &yes ? day + 1 : day);
        const std::string head = file(*r, mmdd + "head.dbf");
        ASSERT_GT(head.size(), 385u + 20u);
        EXPECT_EQ(head.substr(385 + 4, 11), fields);
    }

    // Every position and every instant is the same either way.
    const std::string csv = file(yes, "meteors.csv");
    expect_same_lines(csv, file(no, "meteors.csv"), "meteors.csv");
    const std::string date = n.meteor_date;
    for (const char* data : {"me001.inf", "me002.inf"}) {
        // The reference star file's line names the run's folder.
        expect_same_lines(file(yes, data), file(no, data), data);
        EXPECT_EQ(split(file(yes, data), '\n').at(0), "AppearanceDate " + date.substr(8, 2) + "." +
                                                          date.substr(5, 2) + "." +
                                                          date.substr(0, 4));
    }
    const std::string start = std::string(n.start);
    const std::string ftp = "FTPdetectinfo_XX0001_" + start.substr(0, 4) + start.substr(5, 2) +
                            start.substr(8, 2) + "_" + start.substr(11, 2) + start.substr(14, 2) +
                            start.substr(17, 2) + "_000000.txt";
    const std::vector<std::string> ftp_yes = split(file(yes, ftp), '\n');
    const std::vector<std::string> ftp_no = split(file(no, ftp), '\n');
    ASSERT_GT(ftp_yes.size(), 11u);
    expect_same_lines(rows_of(file(yes, ftp), 11), rows_of(file(no, ftp), 11), ftp);
    // The PosDat meteor records (bytes 1..3 hold the date of the last update).
    const std::string data_yes = file(yes, std::string(n.night_yes).substr(4) + "data.dbf");
    const std::string data_no = file(no, std::string(n.night_no).substr(4) + "data.dbf");
    ASSERT_EQ(data_yes.size(), 481u + 2u * 51u + 1u);
    for (std::size_t record = 481; record + 51 <= data_yes.size(); record += 51) {
        const std::string a = data_yes.substr(record, 51), b = data_no.substr(record, 51);
        // The number and the time, the magnitude, the velocity, the four positions (degrees),
        // the accuracy, the run and the shower.
        EXPECT_EQ(a.substr(0, 11), b.substr(0, 11)) << a << "\n" << b;
        for (const auto& [offset, length, tolerance] :
             {std::tuple{11, 4, 0.15}, std::tuple{15, 2, 1.0}, std::tuple{19, 6, 0.015},
              std::tuple{25, 6, 0.015}, std::tuple{31, 6, 0.015}, std::tuple{37, 6, 0.015}})
            EXPECT_NEAR(std::stod(a.substr(offset, length)), std::stod(b.substr(offset, length)),
                        tolerance)
                << a << "\n"
                << b;
        EXPECT_EQ(a.substr(43), b.substr(43)) << a << "\n" << b;
    }
    // The flux rows and the limiting magnitude history; their observing time (Teff) and the
    // collection area made of it count the PC clock's seconds, which differ by one between runs.
    // The showers' rows too when the shower list has the same date in both runs: from 12:00 on,
    // DateCorrection dates the list, and the radiants' daily drift, by the next day.
    const bool same_list_date = std::stoi(start.substr(11, 2)) < 12;
    int compared = 0;
    for (const auto& [name, text] : yes.files) {
        if (name.size() != 12 || name.substr(8) != ".flx") continue;
        if (!same_list_date && name.substr(4) != "_SPO.flx") continue;
        const std::string other = std::string(n.night_no).substr(4) + name.substr(4);
        expect_same_lines(rows_of(text, 11), rows_of(file(no, other), 11), other, {2, 9});
        ++compared;
    }
    EXPECT_GE(compared, 1); // the sporadics, and in December the night's showers
    const std::string mag_yes = file(yes, std::string(n.night_yes) + ".mag");
    const std::string mag_no = file(no, std::string(n.night_no) + ".mag");
    EXPECT_EQ(split(mag_yes, '\n').at(0),
              "Date: " + start.substr(8, 2) + "." + start.substr(5, 2) + "." + start.substr(0, 4));
    expect_same_lines(mag_yes, mag_no, "limiting magnitude history", {1, 8});

    // The instants are UT and the positions the truth's, within the calibration's accuracy: the
    // measured points of the data files within 5', the ends of the fitted trail within 15' (a
    // day's sidereal time is 35' here).
    std::map<std::string, std::vector<std::string>> truth; // by the UT time of day
    for (const std::string& line : split(read_file(dir_.file("sim.truth.csv")), '\n')) {
        const std::vector<std::string> f = split(line, ',');
        if (f.size() >= 11 && f[0] == "meteor") truth[f[4]] = f;
    }
    std::map<std::string, const std::vector<std::string>*> truth_by_second;
    for (const auto& [utc, row] : truth) truth_by_second[utc.substr(6)] = &row;
    int measured = 0;
    for (const char* data : {"me001.inf", "me002.inf"}) {
        for (const std::string& line : split(file(yes, data), '\n')) {
            const std::vector<std::string> w = words(line);
            if (w.size() != 12 || w[0] == "#" || w[2] == "----") continue;
            const auto at = truth_by_second.find((w[1].size() < 6 ? "0" : "") + w[1]);
            ASSERT_NE(at, truth_by_second.end()) << data << ": no frame of the truth at " << line;
            const std::vector<std::string>& t = *at->second;
            EXPECT_LT(separation_arcmin(std::stod(w[5]), std::stod(w[6]), std::stod(t[9]),
                                        std::stod(t[10])),
                      5.0)
                << data << ": " << line << "\nagainst the truth's " << t[9] << " h " << t[10]
                << " deg";
            ++measured;
        }
    }
    EXPECT_GT(measured, 20);
    const std::vector<std::string> rows = split(csv, '\n');
    ASSERT_EQ(rows.size(), 3u) << csv;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> f = split(rows[i], ',');
        ASSERT_GE(f.size(), 22u) << rows[i];
        for (const auto& [utc, ra, dec] :
             {std::tuple{f[1], f[17], f[18]}, std::tuple{f[2], f[19], f[20]}}) {
            SCOPED_TRACE(rows[i]);
            ASSERT_EQ(utc.size(), 24u);
            EXPECT_EQ(utc.substr(0, 10), n.meteor_date);
            const auto at = truth.find(utc.substr(11, 12));
            ASSERT_NE(at, truth.end()) << "no frame of the truth at " << utc;
            const double off = separation_arcmin(
                std::stod(ra), std::stod(dec), std::stod(at->second[9]), std::stod(at->second[10]));
            EXPECT_LT(off, 15.0) << "(" << ra << " h, " << dec << " deg) against the truth's ("
                                 << at->second[9] << " h, " << at->second[10] << " deg)";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DateCorrection, NightDateRun, ::testing::ValuesIn(nights),
                         [](const ::testing::TestParamInfo<DatedNight>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
