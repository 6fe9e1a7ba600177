// A calibration from end to end: a night of a fixed camera rendered by the simulator, snapshots of
// it measured in a scripted kalibron session, and stelor on the night's video with the reference
// star file that session wrote. The calibration report's plate centre is held against the
// camera's axis, its mean leave-one-out error against one arcminute, and the sky positions of the
// logged meteors against the simulator's truth. Then the faults of the selection through the real
// program, and -update of the reference star file written by stelor's star tracking.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/astro/precess_equatorial.h"
#include "stelor/output/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double d2r = M_PI / 180.0;

using testing_support::read_file;

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> cells_of(const std::string& row) {
    std::vector<std::string> out;
    std::stringstream in(row);
    for (std::string c; std::getline(in, c, ',');) out.push_back(c);
    return out;
}

// Runs the program with the arguments in the folder, standard input from `input` and standard
// output and error into `output`; without a display and with the clock read in UTC. Its exit code.
int run_program(const fs::path& dir, const std::vector<std::string>& args, const std::string& input,
                const std::string& output) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            v.rfind("TZ=", 0) == 0)
            continue;
        env_text.push_back(v);
    }
    env_text.push_back("TZ=UTC0");
    std::vector<char*> envp, argv;
    for (std::string& v : env_text) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = args;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        ADD_FAILURE() << "cannot start " << args[0] << ": " << std::strerror(failed);
        return -1000;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            ADD_FAILURE() << "lost " << args[0] << ": " << std::strerror(errno);
            return -1000;
        }
    }
    if (!WIFEXITED(status)) return -1000;
    return static_cast<signed char>(WEXITSTATUS(status));
}

// --- The sky of the simulated site, computed here on its own -----------------------------------

constexpr double site_lat_deg = 48.1, site_lon_deg = 11.6;

struct Instant {
    int year, month, day, hour, minute, second;
};

// Right ascension (hours) and declination (degrees) of altitude/azimuth (from north through east)
// at the instant (UT), J2000.0. GMST by Meeus, Astronomical Algorithms, eq. 12.4.
void axis_radec(const Instant& t, double alt_deg, double az_deg, double& ra_h, double& dec_deg) {
    int y = t.year, m = t.month;
    if (m <= 2) --y, m += 12;
    const int a = y / 100, b = 2 - a + a / 4;
    const double jd0 =
        std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + t.day + b - 1524.5;
    const double jd = jd0 + (t.hour + t.minute / 60.0 + t.second / 3600.0) / 24.0;
    const double c = (jd - 2451545.0) / 36525.0;
    const double gmst = 280.46061837 + 360.98564736629 * (jd - 2451545.0) + 0.000387933 * c * c -
                        c * c * c / 38710000.0;
    const double lst = std::fmod(gmst + site_lon_deg, 360.0);
    const double lat = site_lat_deg * d2r, alt = alt_deg * d2r, az = az_deg * d2r;
    const double dec =
        std::asin(std::sin(lat) * std::sin(alt) + std::cos(lat) * std::cos(alt) * std::cos(az));
    const double hour_angle =
        std::atan2(-std::sin(az) * std::cos(alt),
                   std::cos(lat) * std::sin(alt) - std::sin(lat) * std::cos(alt) * std::cos(az));
    // The simulator renders the sky of date; the plate is J2000.0.
    double ra_j2000 = 0, dec_j2000 = 0;
    astro::precess_equatorial(std::fmod(lst - hour_angle / d2r + 720.0, 360.0) * d2r, dec, c, 0.0,
                              ra_j2000, dec_j2000);
    ra_h = ra_j2000 / d2r / 15.0;
    dec_deg = dec_j2000 / d2r;
}

double separation_arcmin(double ra1_h, double dec1, double ra2_h, double dec2) {
    const double c =
        std::sin(dec1 * d2r) * std::sin(dec2 * d2r) +
        std::cos(dec1 * d2r) * std::cos(dec2 * d2r) * std::cos((ra1_h - ra2_h) * 15 * d2r);
    return std::acos(std::min(1.0, c)) / d2r * 60.0;
}

// --- The key script -----------------------------------------------------------------------------

int month_length(int month, int year) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The keys of the date and time dialog that take the date shown (today's, seconds 0) to the
// target; the fields wrap without carry, the year stops at 1990 and 2099.
std::string date_keys(Instant shown, const Instant& target) {
    std::string keys;
    auto press = [&](char key) {
        keys += key;
        Instant& t = shown;
        switch (key) {
        case 'y':
            ++t.year;
            break;
        case 'Y':
            --t.year;
            break;
        case 'm':
            ++t.month;
            break;
        case 'd':
            ++t.day;
            break;
        case 'h':
            ++t.hour;
            break;
        case 'i':
            ++t.minute;
            break;
        case 's':
            ++t.second;
            break;
        default:
            break;
        }
        t.year = std::clamp(t.year, 1990, 2099);
        if (t.month > 12) t.month = 1;
        if (t.day > month_length(t.month, t.year)) t.day = 1;
        t.hour %= 24, t.minute %= 60, t.second %= 60;
    };
    while (shown.year > 1990) press('Y');
    while (shown.year < target.year) press('y');
    while (shown.month != target.month) press('m');
    while (shown.day != target.day) press('d');
    while (shown.hour != target.hour) press('h');
    while (shown.minute != target.minute) press('i');
    while (shown.second != target.second) press('s');
    return keys;
}

// The parts of a key script one after the other.
std::string keys(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out += p;
    return out;
}

Instant now_utc() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, 0};
}

// --- The figures of a stelor run ----------------------------------------------------------------

struct Report {
    double centre_ra_h = -1, centre_dec_deg = -100, mean_loo_arcmin = -1;
};

Report read_report(const std::string& log) {
    Report r;
    const std::size_t centre = log.find("Center of plate RA      : ");
    if (centre != std::string::npos)
        std::sscanf(log.c_str() + centre,
                    "Center of plate RA      : %lf h\nCenter of plate DE      : %lf",
                    &r.centre_ra_h, &r.centre_dec_deg);
    const std::size_t mean = log.find("Mean Squared O-C        : ");
    if (mean != std::string::npos)
        std::sscanf(log.c_str() + mean, "Mean Squared O-C        : msqe=%*f'  l1o=%lf'",
                    &r.mean_loo_arcmin);
    return r;
}

struct MeasuredPoint {
    int frame;
    double x_px, y_px, ra_h, dec_deg;
};

// The measured points of a meteor data file: frame (from the time after the start of the video),
// picture position (fractions of the width and height, y upwards) and sky position.
std::vector<MeasuredPoint> measured_points(const std::string& text) {
    std::vector<MeasuredPoint> out;
    for (const std::string& line : lines_of(text)) {
        int number = 0;
        double seconds = 0, x = 0, y = 0, ra = 0, dec = 0;
        char bright[16];
        if (std::sscanf(line.c_str(), "%d %lf %15s %lf %lf %lf %lf", &number, &seconds, bright, &x,
                        &y, &ra, &dec) != 7)
            continue;
        out.push_back(
            {static_cast<int>(std::lround(seconds * 25.0)), x * 383.0, (1.0 - y) * 287.0, ra, dec});
    }
    return out;
}

// The sky positions of the begin and end of every logged meteor (its shower line), by number.
struct LoggedMeteor {
    int number;
    double ra0_h, dec0_deg, ra1_h, dec1_deg;
};

std::vector<LoggedMeteor> logged_meteors(const std::string& log) {
    std::vector<LoggedMeteor> out;
    const std::regex meteor_line(R"(Meteor #(\d+) at )");
    const std::regex shower_line(
        R"( +shower=\w+ .*\(([\d.]+)h,([-\d.]+)\xC2\xB0\) -> \(([\d.]+)h,([-\d.]+)\xC2\xB0\))");
    std::smatch m;
    int number = -1;
    for (const std::string& line : lines_of(log)) {
        if (std::regex_search(line, m, meteor_line)) {
            number = std::stoi(m[1]);
        } else if (number > 0 && std::regex_search(line, m, shower_line)) {
            out.push_back(
                {number, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
            number = -1;
        }
    }
    return out;
}

struct TruthPoint {
    int id, frame;
    double x, y, ra_h, dec_deg;
};

std::vector<TruthPoint> truth_points(const std::string& csv) {
    std::vector<TruthPoint> out;
    for (const std::string& row : lines_of(csv)) {
        if (row.rfind("meteor,", 0) != 0) continue;
        const std::vector<std::string> c = cells_of(row);
        out.push_back({std::stoi(c[1]), std::stoi(c[2]), std::stod(c[5]), std::stod(c[6]),
                       std::stod(c[9]), std::stod(c[10])});
    }
    return out;
}

// The distance (arcminutes) of a sky position from the nearest simulated meteor trail: the
// polyline through its frame centroids, extended by one frame at either end, in the tangent plane
// at the position.
double distance_from_trails(double ra_h, double dec_deg, const std::vector<TruthPoint>& truth) {
    auto plane = [&](const TruthPoint& t, double& x, double& y) {
        double dra = t.ra_h - ra_h;
        if (dra > 12) dra -= 24;
        if (dra < -12) dra += 24;
        x = dra * 15.0 * std::cos(dec_deg * d2r) * 60.0;
        y = (t.dec_deg - dec_deg) * 60.0;
    };
    double best = 1e9;
    for (std::size_t i = 0; i + 1 < truth.size(); ++i) {
        if (truth[i].id != truth[i + 1].id) continue;
        double ax, ay, bx, by;
        plane(truth[i], ax, ay);
        plane(truth[i + 1], bx, by);
        const bool first = i == 0 || truth[i - 1].id != truth[i].id;
        const bool last = i + 2 >= truth.size() || truth[i + 2].id != truth[i].id;
        const double vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
        if (len2 <= 0) continue;
        const double t =
            std::clamp(-(ax * vx + ay * vy) / len2, first ? -1.0 : 0.0, last ? 2.0 : 1.0);
        best = std::min(best, std::hypot(ax + t * vx, ay + t * vy));
    }
    return best;
}

// --- The night ----------------------------------------------------------------------------------

// The simulated camera: fixed, 62 degrees high in the south (declination 20, north up), a field of
// 20 degrees (4.2' a pixel).
constexpr double camera_alt = 62.0, camera_az = 180.0;
const Instant hour_before{2020, 8, 12, 21, 0, 0};
const Instant night_start{2020, 8, 12, 22, 0, 0};
const Instant hour_after{2020, 8, 12, 23, 0, 0};

// Three meteors on great circles at constant angular speed, placed about the camera's axis at
// the instant (east is to the left).
std::string meteors_at(const Instant& t) {
    double ra = 0, dec = 0;
    axis_radec(t, camera_alt, camera_az, ra, dec);
    struct Path {
        double start_s, duration_s, mag, dra0_h, ddec0, dra1_h, ddec1;
    };
    const Path paths[] = {{12.5, 0.8, 0.5, 0.40, 6.0, 0.05, 1.0},
                          {15.5, 0.6, 1.0, -0.45, -6.0, -0.15, -1.5},
                          {17.5, 0.7, 0.5, -0.40, 6.0, -0.05, 2.0}};
    std::string out;
    char line[256];
    for (const Path& p : paths) {
        std::snprintf(line, sizeof line,
                      "meteor start=%.1f duration=%.1f mag=%.1f from=radec:%.4f,%.4f "
                      "to=radec:%.4f,%.4f\n",
                      p.start_s, p.duration_s, p.mag, ra + p.dra0_h, dec + p.ddec0, ra + p.dra1_h,
                      dec + p.ddec1);
        out += line;
    }
    return out;
}

struct Figures {
    double centre_error_deg = 0, mean_loo_arcmin = 0, worst_sky_arcmin = 0, mean_sky_arcmin = 0;
    double worst_logged_arcmin = 0; // the log's begin and end positions
    int meteors = 0, points = 0, logged = 0;
};

class Calibration : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kalibron-calibration-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // One site, so that Enter chooses it: the simulated camera's.
        write_file(dir_ / "kalibron.osc", "Simulated_Station 11.6 48.1 520 1\n");
        for (const char* name : {"kalibron.tyc", "planets.ndx", "planets.dat", "stelor.shw"})
            fs::copy_file(fs::path(STELOR_DATA_DIR) / name, dir_ / name);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!HasFailure()) fs::remove_all(dir_, ignored);
    }

    // Renders <name>.* from the start for the seconds given (with --snapshot).
    void render(const std::string& name, const Instant& start, double seconds, double distortion,
                const std::string& events) {
        char start_text[32];
        std::snprintf(start_text, sizeof start_text, "%04d-%02d-%02d %02d:%02d:%02d", start.year,
                      start.month, start.day, start.hour, start.minute, start.second);
        std::ostringstream scn;
        scn << "standard = PAL\ngrab_scale = 1\nduration = " << seconds
            << "\nstart = " << start_text
            << "\nsite = 48.1 11.6 520\nsite_code = 1\ncentre_altaz = " << camera_alt << " "
            << camera_az << "\nfov = 20\nrotation = 0\ndistortion = " << distortion
            << "\ntracking = fixed\nbackground = 30\nread_noise = 1.0\nshot_gain = 0.3\n"
               "limiting_magnitude = 7.5\npsf_sigma = 1.0\nseed = 3\nconfig.WaitForDusk = no\n"
            << events;
        write_file(dir_ / (name + ".scn"), scn.str());
        ASSERT_EQ(run_program(dir_,
                              {SKYSIM_PROGRAM, name + ".scn", "-o", name, "--snapshot", "--catalog",
                               "kalibron.tyc"},
                              "/dev/null", "skysim.txt"),
                  0)
            << read_file(dir_ / "skysim.txt");
    }

    // kalibron.cfg with the field centre of the camera at the instant and that instant, so that
    // the field is identified with Enter. The plate circle of 216 px reaches nearly into the
    // corners, where the meteors are; the field diameter it spans is 30 degrees at 20 degrees
    // over the picture's height.
    void field_settings(const Instant& t) {
        double ra = 0, dec = 0;
        axis_radec(t, camera_alt, camera_az, ra, dec);
        char text[512];
        std::snprintf(
            text, sizeof text,
            "CenterOfFieldOfViewRightAscension %.4f\nCenterOfFieldOfViewDeclination %.4f\n"
            "CenterOfFieldOfViewX 192\nCenterOfFieldOfViewY 144\nCenterOfFieldOfViewR 216\n"
            "TiltOfFieldOfView 0\nDiameterOfFieldOfView 30\nLimitingMagnitude 7.0\n"
            "ReferenceDate %04d/%02d/%02d\nReferenceTime %02d:%02d:%02d\n",
            ra, dec, t.year, t.month, t.day, t.hour, t.minute, t.second);
        write_file(dir_ / "kalibron.cfg", text);
    }

    // Runs kalibron with the arguments and the key script made by `script` from the date the
    // date dialog shows first; a script that raced the turn of a minute is run again, twice at
    // most (a busy machine widens the time between making the script and the dialog's start).
    int kalibron(const std::vector<std::string>& args,
                 const std::function<std::string(const Instant&)>& script,
                 const std::string& expect_in_file = "") {
        int code = -1000;
        for (int attempt = 0; attempt < 3; ++attempt) {
            write_file(dir_ / "keys.txt", script(now_utc()));
            std::vector<std::string> argv = {KALIBRON_PROGRAM};
            argv.insert(argv.end(), args.begin(), args.end());
            code = run_program(dir_, argv, "keys.txt", "kalibron.txt");
            if (expect_in_file.empty() ||
                read_file(dir_ / args.back()).find(expect_in_file) != std::string::npos)
                break;
        }
        return code;
    }

    // stelor on the night <name> with the reference star file; the figures against the truth.
    Figures stelor(const std::string& name, const std::string& reference, const Instant& t) {
        Figures f;
        std::string config = read_file(dir_ / (name + ".cfg"));
        const std::size_t at = config.find("\nReferenceStars ");
        EXPECT_NE(at, std::string::npos);
        if (at == std::string::npos) return f;
        config.replace(at + 1, config.find('\n', at + 1) - at - 1,
                       "ReferenceStars = " + (dir_ / reference).string());
        write_file(dir_ / "run.cfg", config);
        EXPECT_EQ(
            run_program(dir_, {STELOR_PROGRAM, "run.cfg", "run.log"}, "/dev/null", "stelor.txt"), 0)
            << read_file(dir_ / "stelor.txt");
        const std::string log = read_file(dir_ / "run.log");
        const Report r = read_report(log);
        double ra = 0, dec = 0;
        axis_radec(t, camera_alt, camera_az, ra, dec);
        f.centre_error_deg = separation_arcmin(r.centre_ra_h, r.centre_dec_deg, ra, dec) / 60.0;
        f.mean_loo_arcmin = r.mean_loo_arcmin;
        const std::vector<TruthPoint> truth = truth_points(read_file(dir_ / (name + ".truth.csv")));
        // Every point of every meteor data file against the simulated meteor of the same frame
        // that lies nearest to it in the picture.
        auto truth_at = [&](const MeasuredPoint& p, double& px_off) -> const TruthPoint* {
            const TruthPoint* best = nullptr;
            px_off = 1e9;
            for (const TruthPoint& t : truth) {
                if (t.frame != p.frame) continue;
                const double px = std::hypot(t.x - p.x_px, t.y - p.y_px);
                if (px < px_off) px_off = px, best = &t;
            }
            return best;
        };
        // The log's begin and end are the ends of the fitted trail at the times of its first and
        // last frames, while the first and last frame's light fills only part of the exposure:
        // along the trail they differ from those frames' light by up to a quarter of a frame's
        // motion. Across it they lie on the simulated trail: their distance from it.
        for (const LoggedMeteor& l : logged_meteors(log)) {
            f.worst_logged_arcmin =
                std::max({f.worst_logged_arcmin, distance_from_trails(l.ra0_h, l.dec0_deg, truth),
                          distance_from_trails(l.ra1_h, l.dec1_deg, truth)});
            f.logged += 2;
        }
        double sum = 0;
        std::vector<int> seen;
        for (const auto& e : fs::directory_iterator(dir_ / (name + ".night/20200812"))) {
            if (e.path().extension() != ".inf") continue;
            const std::vector<MeasuredPoint> points = measured_points(read_file(e.path()));
            for (const MeasuredPoint& p : points) {
                double best_px = 0;
                const TruthPoint* best = truth_at(p, best_px);
                if (best == nullptr) continue; // a frame before or after the meteor's light
                EXPECT_LT(best_px, 1.5) << e.path() << " frame " << p.frame;
                if (std::find(seen.begin(), seen.end(), best->id) == seen.end())
                    seen.push_back(best->id);
                const double error =
                    separation_arcmin(p.ra_h, p.dec_deg, best->ra_h, best->dec_deg);
                f.worst_sky_arcmin = std::max(f.worst_sky_arcmin, error);
                sum += error;
                ++f.points;
            }
        }
        if (f.points > 0) f.mean_sky_arcmin = sum / f.points;
        f.meteors = static_cast<int>(seen.size());
        EXPECT_EQ(f.meteors, 3) << log;
        EXPECT_EQ(f.logged, 6) << log;
        return f;
    }

    static int stars_in(const std::string& text) {
        int n = -1;
        const std::size_t at = text.find("NumOfRefStars ");
        if (at != std::string::npos) std::sscanf(text.c_str() + at, "NumOfRefStars %d", &n);
        return n;
    }

    void expect_figures(const char* what, const Figures& f, const std::string& reference) {
        std::printf("[ figures ] %s: %d stars, centre off by %.4f deg, mean l1o %.2f', %d meteors, "
                    "%d points: mean %.2f', worst %.2f'; log's begin and end worst %.2f'\n",
                    what, stars_in(read_file(dir_ / reference)), f.centre_error_deg,
                    f.mean_loo_arcmin, f.meteors, f.points, f.mean_sky_arcmin, f.worst_sky_arcmin,
                    f.worst_logged_arcmin);
        EXPECT_GE(stars_in(read_file(dir_ / reference)), 30) << what;
        EXPECT_LT(f.centre_error_deg, 0.1) << what;
        EXPECT_GT(f.mean_loo_arcmin, 0.0) << what;
        EXPECT_LT(f.mean_loo_arcmin, 1.0) << what;
        EXPECT_LT(f.worst_sky_arcmin, 2.0) << what;
        EXPECT_LT(f.worst_logged_arcmin, 2.0) << what;
    }

    fs::path dir_;
};

// The selection of one image: every star proposed is accepted in turn, then the stars that fit
// the order is set, the stars that fit worse than twice the mean error go (three times), and the
// image is left.
std::string select_stars(int count, int order) {
    std::string out(count, '\r');
    out += std::string(order - 1, 'o');
    out += "OOO";
    out += "\x1by";
    return out;
}

TEST_F(Calibration, OneSnapshotOrderOneWithoutDistortion) {
    render("night", night_start, 20, 0.0, meteors_at(night_start));
    ASSERT_FALSE(HasFatalFailure());
    fs::rename(dir_ / "night.snapshot.bmp", dir_ / "snap.bmp");
    field_settings(night_start);
    // Site, unguided, the date and time, plate circle, threshold and field with Enter.
    const int code = kalibron(
        {"snap.bmp", "cal.ref"},
        [](const Instant& shown) {
            return keys(
                {"\ru", date_keys(shown, night_start), "\r\r\r\r", select_stars(50, 1), "\r"});
        },
        "ReferenceDate 2020 8 12\nReferenceTime 22 0 0\n");
    ASSERT_EQ(code, 0) << read_file(dir_ / "kalibron.txt");
    const std::string ref = read_file(dir_ / "cal.ref");
    EXPECT_NE(ref.find("OperationMode unguided\nReferenceDate 2020 8 12\nReferenceTime 22 0 0\n"),
              std::string::npos)
        << ref.substr(0, 300);
    EXPECT_NE(ref.find("OrderOfPlateConstants 1\n"), std::string::npos);
    expect_figures("one snapshot, order 1", stelor("night", "cal.ref", night_start), "cal.ref");
}

// The night an hour later, rendered with a mild lens distortion, and a snapshot from the hour
// before: the stars of the corners are displaced by up to a pixel.
class DistortedNight : public Calibration {
  protected:
    void SetUp() override {
        Calibration::SetUp();
        render("early", hour_before, 0.2, 0.1, "");
        ASSERT_FALSE(HasFatalFailure());
        render("night", night_start, 20, 0.1, meteors_at(night_start));
        ASSERT_FALSE(HasFatalFailure());
        fs::rename(dir_ / "early.snapshot.bmp", dir_ / "early.bmp");
        fs::rename(dir_ / "night.snapshot.bmp", dir_ / "late.bmp");
    }
};

TEST_F(DistortedNight, OneSnapshotOrderThree) {
    field_settings(night_start);
    const int code = kalibron(
        {"late.bmp", "cal.ref"},
        [](const Instant& shown) {
            return keys(
                {"\ru", date_keys(shown, night_start), "\r\r\r\r", select_stars(50, 3), "\r"});
        },
        "ReferenceTime 22 0 0\n");
    ASSERT_EQ(code, 0) << read_file(dir_ / "kalibron.txt");
    EXPECT_NE(read_file(dir_ / "cal.ref").find("OrderOfPlateConstants 3\n"), std::string::npos);
    expect_figures("one snapshot with distortion, order 3", stelor("night", "cal.ref", night_start),
                   "cal.ref");
}

TEST_F(DistortedNight, TwoSnapshotsAnHourApart) {
    // The first image as one snapshot; the second starts from its date and time, one hour is
    // added; its field follows the sky's rotation.
    field_settings(hour_before);
    const int code = kalibron(
        {"-num", "2", "early.bmp", "late.bmp", "cal.ref"},
        [](const Instant& shown) {
            return keys({"\r", date_keys(shown, hour_before), "\r\r\r\r", std::string(25, '\r'),
                         "\x1by", "h\r\r", select_stars(25, 3), "\r"});
        },
        "ReferenceTime 21 0 0\n");
    ASSERT_EQ(code, 0) << read_file(dir_ / "kalibron.txt");
    const std::string ref = read_file(dir_ / "cal.ref");
    EXPECT_NE(ref.find("OperationMode unguided\n"), std::string::npos);
    EXPECT_NE(ref.find("OrderOfPlateConstants 3\n"), std::string::npos);
    // The reference instant is the first image's: the video runs an hour after it.
    expect_figures("-num 2, order 3", stelor("night", "cal.ref", hour_before), "cal.ref");
}

TEST_F(DistortedNight, DriftingField) {
    // The snapshot of the night and one an hour later, and the video of that hour. The second
    // image of a drifting field starts at the first image's field centre: the fixed camera's field
    // has moved on by 1.0028 h, 20 Shift+Right (0.05 h each) and one Right (0.005 h) take the
    // catalog there. Its stars go to the drift fit only, which finds no drift beyond the sky's
    // turning (a rate of 0).
    render("later", hour_after, 20, 0.1, meteors_at(hour_after));
    ASSERT_FALSE(HasFatalFailure());
    fs::rename(dir_ / "later.snapshot.bmp", dir_ / "later.bmp");
    field_settings(night_start);
    const int code = kalibron(
        {"-drift", "late.bmp", "later.bmp", "cal.ref"},
        [](const Instant& shown) {
            return keys({"\r", date_keys(shown, night_start), "\r\r\r\r", select_stars(50, 3),
                         "h\r\r", std::string(20, '6'), "\x1b[C\r", std::string(25, '\r'),
                         "OOO\x1by\r"});
        },
        "ReferenceTime 22 0 0\n");
    ASSERT_EQ(code, 0) << read_file(dir_ / "kalibron.txt");
    const std::string ref = read_file(dir_ / "cal.ref");
    EXPECT_NE(ref.find("OperationMode drifting\n"), std::string::npos);
    double a = 0, b = 0, c = -1;
    const std::size_t at = ref.find("DriftCorrection ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(ref.c_str() + at, "DriftCorrection %lf %lf %lf", &a, &b, &c), 3);
    std::printf("[ figures ] drift correction %.3f %.3f %.3f\n", a, b, c);
    EXPECT_LT(c, 0.1);
    expect_figures("-drift, order 3", stelor("later", "cal.ref", night_start), "cal.ref");
}

TEST_F(DistortedNight, ADriftImagePairedWithTheWrongFieldEnds) {
    // The second image's field left at the first image's centre, an hour of right ascension off:
    // every star of it is paired with a wrong catalog star. The drift fit of these pairs ends
    // (its passes are bounded), and the file is written with a finite drift correction in range.
    render("later", hour_after, 0.2, 0.1, "");
    ASSERT_FALSE(HasFatalFailure());
    fs::rename(dir_ / "later.snapshot.bmp", dir_ / "later.bmp");
    field_settings(night_start);
    const int code = kalibron(
        {"-drift", "late.bmp", "later.bmp", "cal.ref"},
        [](const Instant& shown) {
            return keys({"\r", date_keys(shown, night_start), "\r\r\r\r", select_stars(50, 3),
                         "h\r\r\r", std::string(25, '\r'), "\x1by\r"});
        },
        "ReferenceTime 22 0 0\n");
    ASSERT_EQ(code, 0) << read_file(dir_ / "kalibron.txt");
    const std::string ref = read_file(dir_ / "cal.ref");
    double a = 0, b = 0, c = -1;
    const std::size_t at = ref.find("DriftCorrection ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(ref.c_str() + at, "DriftCorrection %lf %lf %lf", &a, &b, &c), 3);
    EXPECT_TRUE(std::isfinite(a) && std::isfinite(b));
    EXPECT_GE(c, 0.0);
    EXPECT_LE(c, 30.0);
    EXPECT_EQ(ref.find("nan"), std::string::npos);
}

// --- Faults of the selection through the real program -----------------------------------------

std::vector<std::pair<double, double>> star_positions(const std::string& text) {
    std::vector<std::pair<double, double>> out;
    for (const std::string& line : lines_of(text)) {
        double x = 0, y = 0;
        if (std::sscanf(line.c_str(), "RefStar%*d %*f %*f %*s %*f %*f %lf %lf", &x, &y) == 2)
            out.emplace_back(x, y);
    }
    return out;
}

class SelectionFaults : public Calibration {
  protected:
    void SetUp() override {
        Calibration::SetUp();
        render("snap", night_start, 0.2, 0.0, "");
        ASSERT_FALSE(HasFatalFailure());
        field_settings(night_start);
    }
    // Site, guided, plate circle, threshold and field with Enter, then the selection's keys; the
    // reference star file is written with Enter at the end.
    int guided(const std::string& selection, const std::string& threshold = "") {
        return kalibron({"snap.snapshot.bmp", "cal.ref"}, [&](const Instant&) {
            return keys({"\rg\r", threshold, "\r\r", selection, "\r"});
        });
    }
};

TEST_F(SelectionFaults, FewerThanFourStarsWarnAndTheSelectionGoesOn) {
    // Four stars, three deleted with l: Esc gives the warning, and its key ('y' too) goes back
    // to the selection. D (a count below 5) and O do nothing, l deletes the last star; Esc warns
    // again, l with no star of the image does nothing. Six stars, the fit starts again from the
    // fourth; Esc answered with n goes on selecting; two more, and y leaves with 8 stars.
    ASSERT_EQ(guided(keys({"\r\r\r\rlll", "\x1by", "DOl", "\x1bq", "llll", "\x1b\x1b",
                           "\r\r\r\r\r\r", "\x1bn", "\r\r", "\x1by"})),
              0)
        << read_file(dir_ / "kalibron.txt");
    const std::string ref = read_file(dir_ / "cal.ref");
    EXPECT_EQ(stars_in(ref), 8) << ref;
    EXPECT_EQ(star_positions(ref).size(), 8u);
    // All deleted and the script ends: the selection cannot end, the run is given up.
    write_file(dir_ / "cal.ref", "old\n");
    EXPECT_EQ(guided("\r\r\r\r\r\rllllll\x1by"), -1);
    EXPECT_EQ(read_file(dir_ / "cal.ref"), "old\n");
}

TEST_F(SelectionFaults, AStarIsAcceptedOnce) {
    // A high threshold leaves a few detected stars; when none is left the candidate stays on the
    // last accepted star, and Enter there (and x) is refused however often it is pressed.
    ASSERT_EQ(guided(std::string(200, '\r') + std::string(20, 'x') + "\x1by",
                     keys({"\x1bO2m", "\x1bO2m", "\x1bO2m"})),
              0)
        << read_file(dir_ / "kalibron.txt");
    const std::vector<std::pair<double, double>> stars =
        star_positions(read_file(dir_ / "cal.ref"));
    std::printf("[ figures ] %zu stars above the raised threshold\n", stars.size());
    EXPECT_GE(stars.size(), 4u);
    EXPECT_LT(stars.size(), 200u);
    for (std::size_t i = 0; i < stars.size(); ++i)
        for (std::size_t k = i + 1; k < stars.size(); ++k)
            EXPECT_NE(stars[i], stars[k]) << "star " << i + 1 << " twice";
}

TEST_F(SelectionFaults, ACapacityOf99999StarsRefusesOneMore) {
    // A reference star file of 99,999 stars spread over the picture with a linear plate; read
    // with -update, the fit takes the O-C errors; more stars are refused, the file keeps them all.
    std::string text =
        "SiteCode 1\nLongitude 11.600000\nLatitude 48.099998\nAltitude 520\n"
        "OperationMode guided\nNoiseLevel 10\nMaxStarDiameter 4.0\nMinStarDiameter 1.0\n"
        "VideoBrightness 128\nVideoContrast 128\nCenterOfPlate  192  144\n"
        "OrderOfPlateConstants 1\nNumOfRefStars 99999\n";
    text.reserve(text.size() + 99999 * 64);
    char line[128];
    for (int i = 0; i < 99999; ++i) {
        const double x = 4.0 + (i % 376) + (i / 376 % 4) * 0.25, y = 4.0 + (i / 1504) * 4.2;
        const double ra = 20.2 + (192.0 - x) * (20.0 / 288.0) / 15.0 / std::cos(20.0 * d2r);
        const double dec = 20.0 + (144.0 - y) * (20.0 / 288.0);
        std::snprintf(line, sizeof line, "RefStar%d  5.0  0.5   ---  %.4f  %.4f %.2f %.2f\n", i + 1,
                      ra, dec, x, y);
        text += line;
    }
    write_file(dir_ / "cal.ref", text);
    ASSERT_EQ(kalibron({"-update", "snap.snapshot.bmp", "cal.ref"},
                       [](const Instant&) { return std::string("\r\r\r\r\r\r\rx\x1by\r"); }),
              0)
        << read_file(dir_ / "kalibron.txt");
    const std::string written = read_file(dir_ / "cal.ref");
    EXPECT_EQ(stars_in(written), 99999);
    EXPECT_EQ(star_positions(written).size(), 99999u);
    EXPECT_NE(written.find("\nRefStar99999 "), std::string::npos);
    EXPECT_EQ(read_file(dir_ / "cal.bak"), text);
}

TEST_F(SelectionFaults, UpdateOfTheFileOfStelorsStarTracking) {
    // stelor with the simulator's calibration over the turn of a minute: its star tracking writes
    // the new reference star file of the night (its own stars, "NumOfRefStars -1"). kalibron
    // -update reads it, keeps every star, and writes it as its own file.
    const Instant start{2020, 8, 12, 22, 0, 45};
    render("tracked", start, 20, 0.0, "");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(run_program(dir_, {STELOR_PROGRAM, "tracked.cfg", "tracked.log"}, "/dev/null",
                          "stelor.txt"),
              0)
        << read_file(dir_ / "stelor.txt");
    const std::string tracked = read_file(dir_ / "tracked.night/20200812/20200812.ref");
    ASSERT_NE(tracked.find("NumOfRefStars -1\n"), std::string::npos) << tracked.substr(0, 500);
    const std::size_t count = star_positions(tracked).size();
    ASSERT_GE(count, 10u);
    write_file(dir_ / "night.ref", tracked);
    field_settings(start);
    // Site, date and time (from the file), plate circle, threshold, field; Esc and y.
    ASSERT_EQ(kalibron({"-update", "tracked.snapshot.bmp", "night.ref"},
                       [](const Instant&) { return std::string("\r\r\r\r\r\x1by\r"); }),
              0)
        << read_file(dir_ / "kalibron.txt");
    const std::string written = read_file(dir_ / "night.ref");
    EXPECT_NE(written.find("OperationMode unguided\nReferenceDate 2020 8 12\n"), std::string::npos)
        << written.substr(0, 400);
    EXPECT_EQ(stars_in(written), static_cast<int>(count));
    EXPECT_EQ(star_positions(written), star_positions(tracked));
    EXPECT_EQ(read_file(dir_ / "night.bak"), tracked);
}
} // namespace
