// The self test on simulated nights: the night's records are the same byte for byte with the
// shadow detection on and off; the shadow recovers its synthetic meteors about as often as the
// detection finds the simulator's own meteors of the same magnitudes and speeds; the detection
// limit follows the simulated sky's limiting magnitude; stelor-selftest prints the table.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "stelor/output/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A simulated meteor of the scenario.
struct SimulatedMeteor {
    double start_s, duration_s, mag, x0, y0, x1, y1;
};

// Meteors every `spacing_s` seconds drawn like the self test's (docs/self-test.md): magnitude
// uniform in [mag_lo, mag_hi), angular velocity log-uniform in 2.5..36.4 deg/s
// (MinimumMeteorVelocity 2, MaximumMeteorVelocity 40), duration 0.3..1.0 s, direction uniform, the
// path at least 4 pixels inside the 384 x 288 picture of a 30 degree field.
std::vector<SimulatedMeteor> draw_meteors(double seconds, double spacing_s, double mag_lo,
                                          double mag_hi, std::uint64_t seed) {
    std::uint64_t state = seed;
    auto uniform = [&state]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    std::vector<SimulatedMeteor> out;
    for (double t = 3.0; t < seconds - 3.0; t += spacing_s) {
        for (;;) {
            SimulatedMeteor m{};
            m.start_s = t;
            m.mag = mag_lo + (mag_hi - mag_lo) * uniform();
            const double v = 2.5 * std::exp(uniform() * std::log(36.4 / 2.5));
            m.duration_s = 0.3 + 0.7 * uniform();
            const double a = 2.0 * M_PI * uniform();
            const double xm = 383.0 * uniform(), ym = 287.0 * uniform();
            const double half = 0.5 * v * 288.0 / 30.0 * m.duration_s;
            m.x0 = xm - half * std::cos(a);
            m.y0 = ym - half * std::sin(a);
            m.x1 = xm + half * std::cos(a);
            m.y1 = ym + half * std::sin(a);
            auto inside = [](double x, double y) {
                return x >= 4 && x <= 379 && y >= 4 && y <= 283;
            };
            if (inside(m.x0, m.y0) && inside(m.x1, m.y1)) {
                out.push_back(m);
                break;
            }
        }
    }
    return out;
}

std::string meteor_events(const std::vector<SimulatedMeteor>& meteors) {
    std::string text;
    char line[200];
    for (const SimulatedMeteor& m : meteors) {
        std::snprintf(line, sizeof line,
                      "meteor start=%.2f duration=%.3f mag=%.2f from=pixel:%.1f,%.1f "
                      "to=pixel:%.1f,%.1f\n",
                      m.start_s, m.duration_s, m.mag, m.x0, m.y0, m.x1, m.y1);
        text += line;
    }
    return text;
}

// The "Meteor #" lines of a log: seconds after 22:00:45 and the first point in pixels.
struct LoggedMeteor {
    double t_s, x, y;
};

std::vector<LoggedMeteor> logged_meteors(const std::string& log) {
    static const std::regex format(
        R"(^(\d\d):(\d\d):(\d\d) Meteor #\d+ at \(([\d.]+),([\d.]+)\)->\(([\d.]+),([\d.]+)\))");
    std::vector<LoggedMeteor> out;
    for (const std::string& line : lines_of(log)) {
        std::smatch m;
        if (!std::regex_search(line, m, format)) continue;
        const double t =
            std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]) - (22 * 3600 + 45);
        out.push_back({t, std::stod(m[4]) * 383.0, (1.0 - std::stod(m[5])) * 287.0});
    }
    return out;
}

// Injected and recovered counts by the lower edge of each magnitude bin, from a line of the
// efficiency file.
std::map<double, std::pair<int, int>> magnitude_counts(const std::string& line) {
    std::map<double, std::pair<int, int>> out;
    static const std::regex token(R"( m(-?\d+\.\d):(\d+)/(\d+))");
    for (std::sregex_iterator it(line.begin(), line.end(), token), end; it != end; ++it)
        out[std::stod((*it)[1])] = {std::stoi((*it)[2]), std::stoi((*it)[3])};
    return out;
}

// The files of a directory and their contents.
std::map<std::string, std::string> files_in(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out[fs::relative(e.path(), dir).string()] = read_file(e.path().string());
    return out;
}

// Two texts that agree but for numbers differing by one in their last digit.
bool same_but_last_digits(const std::string& a, const std::string& b) {
    static const std::regex number(R"(-?\d+\.(\d+))");
    if (a.size() != b.size()) return false;
    std::sregex_iterator ia(a.begin(), a.end(), number), ib(b.begin(), b.end(), number), end;
    std::size_t at = 0;
    for (; ia != end && ib != end; ++ia, ++ib) {
        const std::size_t pa = static_cast<std::size_t>(ia->position());
        if (pa != static_cast<std::size_t>(ib->position()) ||
            a.compare(at, pa - at, b, at, pa - at) != 0)
            return false;
        if (ia->str() != ib->str()) {
            const double step = std::pow(10.0, -static_cast<double>((*ia)[1].length()));
            if (std::fabs(std::stod(ia->str()) - std::stod(ib->str())) > 1.5 * step) return false;
        }
        at = pa + ia->str().size();
    }
    return ia == end && ib == end &&
           a.compare(at, std::string::npos, b, at, std::string::npos) == 0;
}

// The meteor lines of a log ("Meteor #", the shower line below it), without their time texts.
std::string meteor_lines(const std::string& log) {
    std::string out;
    bool shower_next = false;
    for (const std::string& line : lines_of(log)) {
        const std::size_t at = line.find(" Meteor #");
        if (at != std::string::npos) {
            out += line.substr(at) + "\n";
            shower_next = true;
        } else if (shower_next && line.rfind("         shower=", 0) == 0) {
            out += line + "\n";
        } else {
            shower_next = false;
        }
    }
    return out;
}

struct Night {
    fs::path dir;
    std::string log;
    std::map<std::string, std::string> files; // the night's directory
    std::string efficiency;                   // the efficiency file
    std::string night_line;                   // its "Night" line
};

// Simulated nights in a scratch directory of the test program, each rendered and run once when a
// test first needs it.
class SelfTestNights : public ::testing::Test {
  protected:
    static void TearDownTestSuite() {
        delete root_;
        root_ = nullptr;
    }

    // The night with the simulator's meteors: run 0 and 1 with the shadow off, run 2 with it on.
    static const Night& meteors(int run) {
        static Night runs[3];
        Night& n = runs[run];
        if (n.dir.empty()) {
            if (!fs::exists(dir_of("meteors")))
                simulate("meteors", 6.5, 180, meteor_events(simulated()));
            n = run_night("meteors", run == 2 ? "yes" : "no", "run" + std::to_string(run));
        }
        return n;
    }
    // Nights without them (synthetic meteors only), a deep and a shallow sky.
    static const Night& deep() {
        static Night n;
        if (n.dir.empty()) {
            simulate("deep", 6.5, 150, "");
            n = run_night("deep", "yes", "on");
        }
        return n;
    }
    static const Night& shallow() {
        static Night n;
        if (n.dir.empty()) {
            simulate("shallow", 5.0, 150, "");
            n = run_night("shallow", "yes", "on");
        }
        return n;
    }
    static const std::vector<SimulatedMeteor>& simulated() {
        static const std::vector<SimulatedMeteor> m = draw_meteors(180, 3.0, 2.0, 5.0, 7);
        return m;
    }

    static fs::path dir_of(const std::string& name) {
        if (root_ == nullptr) root_ = new testing_support::TempDir();
        return fs::path(root_->path()) / name;
    }

    static void simulate(const std::string& name, double limiting_mag, double seconds,
                         const std::string& events) {
        const fs::path dir = dir_of(name);
        fs::create_directories(dir);
        std::ofstream(dir / (name + ".scn"))
            << "standard = PAL\ngrab_scale = 1\nduration = " << seconds
            << "\nstart = 2020-08-12 22:00:45\nsite = 48.1 11.6 520\nsite_code = 1\n"
               "centre_altaz = 60 90\nfov = 30\nrotation = 0\ndistortion = 0.01\n"
               "tracking = fixed\nbackground = 30\nread_noise = 2.5\nshot_gain = 0.4\n"
               "limiting_magnitude = "
            << limiting_mag
            << "\npsf_sigma = 0.8\nseed = 5\nconfig.WaitForDusk = no\n"
               "config.SelfTestRate = 3600\n"
            << events;
        const std::string cmd =
            "cd '" + dir.string() + "' && '" SKYSIM_PROGRAM "' " + name + ".scn -o " + name +
            " --catalog '" STELOR_DATA_DIR "/kalibron.tyc' >skysim.txt 2>&1 && cp '" STELOR_DATA_DIR
            "/planets.ndx' '" STELOR_DATA_DIR "/planets.dat' '" STELOR_DATA_DIR
            "/stelor.shw' '" STELOR_DATA_DIR "/kalibron.tyc' .";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file((dir / "skysim.txt").string());
    }

    // Runs stelor on the night with SelfTest set; the night's directory is moved aside.
    static Night run_night(const std::string& name, const std::string& self_test,
                           const std::string& label) {
        const fs::path dir = dir_of(name);
        const fs::path config = dir / (name + ".cfg");
        std::string text;
        for (const std::string& line : lines_of(read_file(config.string())))
            if (line.rfind("SelfTest ", 0) != 0) text += line + "\n";
        std::ofstream(config) << text << "SelfTest = " << self_test << "\n";
        const std::string cmd = "cd '" + dir.string() + "' && '" STELOR_PROGRAM "' " + name +
                                ".cfg night.log </dev/null >console.txt 2>&1";
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << read_file((dir / "console.txt").string());
        Night n;
        n.dir = dir / ("night-" + label);
        fs::rename(dir / (name + ".night"), n.dir);
        n.log = read_file((dir / "night.log").string());
        fs::remove(dir / "night.log");
        n.files = files_in(n.dir);
        for (const auto& [file, content] : n.files) {
            if (file.size() < 4 || file.substr(file.size() - 4) != ".eff") continue;
            n.efficiency = content;
            for (const std::string& line : lines_of(content))
                if (line.rfind("Night ", 0) == 0) n.night_line = line;
        }
        return n;
    }

    static testing_support::TempDir* root_;
};

testing_support::TempDir* SelfTestNights::root_ = nullptr;

bool is_efficiency_file(const std::string& name) {
    return name.size() > 4 && name.substr(name.size() - 4) == ".eff";
}

// The night's files with and without the shadow: the same bytes, but for the efficiency file and
// the log's lines of the self test; then the shadow's recovered fraction against the recall of
// the simulator's meteors, and the efficiency file's lines.
TEST_F(SelfTestNights, RecordsAreTheSameWithTheShadowOnAndOffAndItsMeteorsAreFoundAlike) {
    const Night& off_night = meteors(0);
    const Night& off_again = meteors(1);
    const Night& on_night = meteors(2);
    const std::vector<LoggedMeteor> off_meteors = logged_meteors(off_night.log);
    ASSERT_GE(off_meteors.size(), 10u) << "too few meteors to compare";
    int efficiency_files = 0;
    for (const auto& [file, content] : on_night.files) {
        if (is_efficiency_file(file)) {
            ++efficiency_files;
        } else {
            EXPECT_TRUE(off_night.files.count(file)) << file << " only with the shadow";
        }
    }
    EXPECT_EQ(efficiency_files, 1);
    int images = 0, data_files = 0;
    for (const auto& [file, content] : off_night.files) {
        ASSERT_TRUE(on_night.files.count(file)) << file << " only without the shadow";
        const std::string& with_shadow = on_night.files.at(file);
        const std::string& again = off_again.files.at(file);
        const std::string kind = fs::path(file).extension().string();
        if (file.find("night.log") != std::string::npos ||
            file.find("tracing") != std::string::npos) {
            continue; // the log is compared by its meteor lines, the tracing plots by the data
                      // files
        } else if (kind == ".inf" || file.find("meteors.csv") != std::string::npos) {
            // Sky positions may differ in their last digit from run to run.
            ++data_files;
            EXPECT_TRUE(same_but_last_digits(again, content)) << file << ": two runs without";
            EXPECT_TRUE(same_but_last_digits(with_shadow, content)) << file << " differs";
        } else if (kind == ".mag" || kind == ".flx") {
            // The minutes split where the clock's seconds turn: the same lines, the effective
            // times of the first and last minute a second apart from run to run.
            EXPECT_EQ(lines_of(with_shadow).size(), lines_of(content).size()) << file;
        } else {
            if (kind == ".bmp") ++images;
            EXPECT_TRUE(with_shadow == content) << file << " differs";
        }
    }
    EXPECT_GE(images, 10);
    EXPECT_GE(data_files, 11);
    EXPECT_EQ(meteor_lines(on_night.log), meteor_lines(off_night.log));
    EXPECT_NE(on_night.log.find("Self test: "), std::string::npos);
    EXPECT_EQ(off_night.log.find("Self test: "), std::string::npos);

    // Between magnitudes 2.5 and 4.5 the detection's recall falls from nearly all to nearly none.
    const std::vector<LoggedMeteor>& found = off_meteors;
    int simulated_count = 0, recalled = 0;
    for (const SimulatedMeteor& m : simulated()) {
        if (m.mag < 2.5 || m.mag >= 4.5) continue;
        ++simulated_count;
        for (const LoggedMeteor& f : found) {
            if (std::fabs(f.t_s - m.start_s) < 2.5 && (std::hypot(f.x - m.x0, f.y - m.y0) < 40 ||
                                                       std::hypot(f.x - m.x1, f.y - m.y1) < 40)) {
                ++recalled;
                break;
            }
        }
    }
    int injected = 0, recovered = 0;
    for (const auto& [mag, counts] : magnitude_counts(deep().night_line)) {
        if (mag < 2.5 || mag >= 4.5) continue;
        injected += counts.first;
        recovered += counts.second;
    }
    ASSERT_GE(simulated_count, 20);
    ASSERT_GE(injected, 20) << deep().night_line;
    const double p1 = static_cast<double>(recalled) / simulated_count;
    const double p2 = static_cast<double>(recovered) / injected;
    const double p = static_cast<double>(recalled + recovered) / (simulated_count + injected);
    const double sigma = std::sqrt(p * (1 - p) * (1.0 / simulated_count + 1.0 / injected));
    EXPECT_GT(p1, 0.1);
    EXPECT_LT(p1, 0.9);
    EXPECT_LE(std::fabs(p1 - p2), 2.0 * sigma) << "recall " << recalled << "/" << simulated_count
                                               << ", recovered " << recovered << "/" << injected;

    const std::vector<std::string> lines = lines_of(deep().efficiency);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Date: 12.08.2020");
    static const std::regex minute(
        R"(^(\d\d:\d\d|Night) ( \d\.\d\d|-?\d+\.\d\d) ( \d\.\d\d|  ---|-?\d+\.\d\d) +(\d+) +(\d+)((?: m-?\d+\.\d:\d+/\d+)*)((?: v\d+:\d+/\d+)*)$)");
    int minute_injected = 0, minute_recovered = 0, minutes = 0;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, minute)) << lines[i];
        int bin_injected = 0, bin_recovered = 0;
        for (const auto& [mag, counts] : magnitude_counts(lines[i])) {
            bin_injected += counts.first;
            bin_recovered += counts.second;
        }
        EXPECT_EQ(bin_injected, std::stoi(m[4])) << lines[i];
        EXPECT_EQ(bin_recovered, std::stoi(m[5])) << lines[i];
        if (m[1] == "Night") {
            EXPECT_EQ(i, lines.size() - 1);
            EXPECT_EQ(std::stoi(m[4]), minute_injected);
            EXPECT_EQ(std::stoi(m[5]), minute_recovered);
        } else {
            ++minutes;
            minute_injected += std::stoi(m[4]);
            minute_recovered += std::stoi(m[5]);
        }
    }
    EXPECT_GE(minutes, 3);
    // About one synthetic meteor every two seconds at SelfTestRate 3600 (a second's rest after
    // each).
    EXPECT_GE(minute_injected, 40);
}

// A sky 1.5 magnitudes shallower gives a detection limit at least a magnitude lower;
// stelor-selftest runs a night with a given number of synthetic meteors and prints the table.
TEST_F(SelfTestNights, DetectionLimitFollowsTheSkyAndStelorSelftestPrintsTheTable) {
    static const std::regex limit(R"(^Night +-?[\d.]+ +(-?\d+\.\d\d) )");
    std::smatch deep_limit, shallow_limit;
    const std::string deep_line = deep().night_line, shallow_line = shallow().night_line;
    ASSERT_TRUE(std::regex_search(deep_line, deep_limit, limit)) << deep_line;
    ASSERT_TRUE(std::regex_search(shallow_line, shallow_limit, limit)) << shallow_line;
    EXPECT_GE(std::stod(deep_limit[1]) - std::stod(shallow_limit[1]), 1.0) << deep_line << "\n"
                                                                           << shallow_line;
    EXPECT_NE(deep().log.find("Detection limit (50 % recovered): "), std::string::npos);

    const fs::path dir = dir_of("shallow");
    const std::string cmd = "cd '" + dir.string() +
                            "' && '" SELFTEST_PROGRAM
                            "' shallow.cfg offline.log 12 </dev/null >table.txt 2>console.txt";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << read_file((dir / "console.txt").string());
    const std::string table = read_file((dir / "table.txt").string());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        table, m, std::regex(R"(^Self test: (\d+) synthetic meteors, (\d+) recovered)")))
        << table;
    EXPECT_GE(std::stoi(m[1]), 10); // twelve begun; one may meet a suspension
    EXPECT_LE(std::stoi(m[1]), 12);
    EXPECT_NE(table.find("Detection limit (50 % recovered): "), std::string::npos);
    EXPECT_EQ(table.find("Start recognition"), std::string::npos); // only the table

    const std::string usage = "cd '" + dir.string() +
                              "' && '" SELFTEST_PROGRAM
                              "' shallow.cfg offline.log zero >/dev/null 2>&1";
    const int bad = std::system(usage.c_str());
    EXPECT_TRUE(WIFEXITED(bad) && WEXITSTATUS(bad) == 2);
}

} // namespace
