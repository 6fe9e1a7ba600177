/*
 * Writes each recorded meteor into the night's exchange files: a row in meteors.csv and, for a
 * saved meteor with a station code configured, a block in the FTPdetectinfo file. record_exchange
 * is the way in; the first meteor fixes both paths in r.exchange, and later ones reuse them. Both
 * writers build their times from the same two parts, the date and minute of meteor_minute and the
 * seconds of continuous_seconds, so the two files agree across minute boundaries and midnight.
 */
#include "stelor/run/meteor_exchange.h"

#include <dirent.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "common/astro/horizontal_of_j2000.h"
#include "common/astro/julian_date.h"
#include "stelor/config/program_version.h"
#include "stelor/meteor/ftp_detect_info.h"
#include "stelor/meteor/meteor_list_csv.h"
#include "stelor/output/counted_block_file.h"
#include "stelor/output/row_file.h"
#include "stelor/run/run.h"
#include "stelor/time/observing_date.h"

namespace stelor::run {

namespace {

// Marks a value the meteor does not have; NaN cannot be mistaken for a measured 0.
constexpr double unknown = std::numeric_limits<double>::quiet_NaN();

int seconds_of(int hour, int minute, double seconds) {
    return hour * 3600 + minute * 60 + static_cast<int>(seconds);
}

// The UT date and the seconds after its 0 h of the minute the meteor began in: the date of the
// time text, the day before when it began before a midnight that has passed since.
void meteor_minute(const Run& r, const detect::MeteorTrack& t, core::CivilDate& date,
                   int& minute_s) {
    int hour = 0, minute = 0, second = 0;
    // A time text that cannot be read in full is replaced by the present frame's time, all three
    // parts together.
    if (std::sscanf(t.first_time, "%d:%d:%d", &hour, &minute, &second) != 3) {
        hour = r.frame_time.hour;
        minute = r.frame_time.minute;
        second = static_cast<int>(r.frame_time.seconds);
    }
    // A meteor that began at 23:59:58 and is recorded at 00:00:05 gives 86398 against a present 5,
    // and so gets the day before.
    const time::ObservingDate d = time::date_of_time_of_day(
        r.frame_time.date, seconds_of(r.frame_time.hour, r.frame_time.minute, r.frame_time.seconds),
        hour * 3600 + minute * 60 + second);
    date = d.date;
    // The seconds are left out on purpose: callers add continuous_seconds, which already starts
    // with those of the first point.
    minute_s = hour * 3600 + minute * 60;
}

// The seconds of point i on one scale from the first point's minute (60 added across each
// minute boundary).
double continuous_seconds(const detect::MeteorTrack& t, int i) {
    double s = t.seconds[0];
    for (int k = 1; k <= i; ++k) {
        // Seconds 59.8 then 0.1 become 59.8 and 60.1, since 0.1 lies below 59.8 - 30. A step back
        // of up to 30 s is not taken for a new minute.
        double next = t.seconds[k];
        while (next < s - 30.0) next += 60.0;
        s = next;
    }
    return s;
}

// The file name part of a path.
const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// The night's FTPdetectinfo file an earlier run of the night began in the folder: of the
// station's files there the one that began first (the names hold the start). False when none.
bool earlier_ftp_file(const char* folder, const char* station, char* name, std::size_t size) {
    DIR* d = opendir(folder[0] != '\0' ? folder : ".");
    if (d == nullptr) return false;
    bool found = false;
    while (const dirent* e = readdir(d)) {
        if (!meteor::is_ftp_file_name(e->d_name, station)) continue;
        // Names are compared as text, which puts the earliest start first; the folder's own order
        // does not matter.
        if (found && std::strcmp(e->d_name, name) >= 0) continue;
        found = std::snprintf(name, size, "%s", e->d_name) < static_cast<int>(size);
    }
    closedir(d);
    return found;
}

void name_files(Run& r) {
    ExchangeFiles& x = r.exchange;
    // Set before the early return, so that without a station code the naming is not tried again
    // for every meteor.
    x.named = true;
    // The name is joined on directly, so base_directory has to bring its own closing slash.
    std::snprintf(x.csv_path, sizeof x.csv_path, "%smeteors.csv", r.base_directory);
    if (r.config.StationCode[0] == '\0') return;
    char name[160];
    // One file for the night: a run after a restart goes on in the file of the night's first.
    if (earlier_ftp_file(r.base_directory, r.config.StationCode, name, sizeof name)) {
        std::snprintf(x.ftp_path, sizeof x.ftp_path, "%s%s", r.base_directory, name);
        return;
    }
    // The night's start: the time recognition was initialised, on the date it was.
    const int now_s = seconds_of(r.frame_time.hour, r.frame_time.minute, r.frame_time.seconds);
    const int start_s = r.frame_time.start_reference_s;
    // The first meteor may come after midnight, hence the date is worked back from the present
    // time instead of taken from the frame.
    const time::ObservingDate d = time::date_of_time_of_day(r.frame_time.date, now_s, start_s);
    // The start is split into hour, minute and second: 79530 s gives 22, 5 and 30.
    meteor::ftp_file_name(name, sizeof name, r.config.StationCode, d.date, start_s / 3600,
                          start_s / 60 % 60, start_s % 60, 0);
    std::snprintf(x.ftp_path, sizeof x.ftp_path, "%s%s", r.base_directory, name);
}

void write_ftp_block(Run& r, const detect::MeteorTrack& t, int number) {
    const config::Config& c = r.config;
    const int n = t.points;
    const int scale = r.state.scale;
    const bool sky = c.EquatorialCoordinates == 1 && r.plate != nullptr;
    core::CivilDate date;
    int minute_s = 0;
    meteor_minute(r, t, date, minute_s);
    // Note the argument order: day, year, month.
    const double jd0 = astro::julian_date(date.day, date.year, date.month); // 0 h UT

    // Frames are numbered as the lines of the meteor's data file: 1 for the first saved frame.
    const int pre = c.SavePreFrameCount > 0 ? c.SavePreFrameCount : 0;
    const int limit = c.FrameBufferCount > 0 ? c.FrameBufferCount : 1;
    int start = t.frame[0] - pre;
    // The ring holds only limit frames. With points from 1000 to 1040, 10 frames before them and a
    // limit of 45, the 51 wanted frames do not fit; start moves from 990 to 996 and the first
    // point becomes frame 5.
    if (t.frame[n - 1] - start + 1 > limit) start = t.frame[n - 1] - limit + 1;

    meteor::FtpPoint points[detect::max_track_points];
    for (int i = 0; i < n; ++i) {
        meteor::FtpPoint& p = points[i];
        p.frame = t.frame[i] - start + 1;
        p.column = meteor::grab_column(t.x[i], scale);
        p.row = meteor::grab_row(t.y[i], scale);
        p.intensity = static_cast<int>(std::lround(t.pixel_sum[i]));
        // Without sky positions the point keeps its initial values for the fields below.
        if (!sky) continue;
        p.ra_deg = t.fitted_ra_hours[i] * 15.0;
        p.dec_deg = t.fitted_dec_deg[i];
        // Seconds beyond 59 simply run on, so points after midnight get the right time from the
        // first point's date.
        const double jd = jd0 + (minute_s + continuous_seconds(t, i)) / 86400.0;
        astro::horizontal_of_j2000(p.ra_deg, p.dec_deg, jd, r.plate->latitude_deg,
                                   r.plate->longitude_deg, p.azimuth_deg, p.elevation_deg);
        p.magnitude = t.magnitude[i];
    }
    meteor::FtpMeteor m;
    m.frames_per_second = c.VideoSignalType == config::signal_ntsc ? 29.97 : 25.0;
    char frame_file[meteor::ftp_frame_name_size] = {};
    meteor::ftp_frame_file_name(frame_file, sizeof frame_file, c.StationCode, date,
                                minute_s + continuous_seconds(t, 0), points[0].frame,
                                m.frames_per_second);
    m.camera = c.StationCode;
    m.number = number;
    m.frame_file = frame_file;
    m.calibration = sky ? base_name(c.ReferenceStars) : nullptr;
    const int frames = t.frame[n - 1] - t.frame[0];
    const double length =
        std::hypot(points[n - 1].column - points[0].column, points[n - 1].row - points[0].row);
    // The straight distance from first to last point over the frames between them: 50 pixels in 10
    // frames give 5. A single point has no frames between and gets 0.
    m.pixels_per_frame = frames > 0 ? length / frames : 0.0;
    meteor::ftp_trail_line(points[0].column, points[0].row, points[n - 1].column, points[n - 1].row,
                           r.state.width * scale, r.state.height * scale, m.rho_px, m.phi_deg);
    m.points = points;
    m.point_count = n;

    ExchangeFiles& x = r.exchange;
    const std::size_t length_bytes = meteor::format_ftp_meteor(x.block, meteor::ftp_block_size, m);
    char now_text[32];
    // The header carries the system's time of writing in UTC, not the time of the frame.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(now_text, sizeof now_text, "%Y-%m-%d %H:%M:%S", &utc);
    char program[32], calibration_folder[1024], header[2400];
    std::snprintf(program, sizeof program, "stelor %s", config::program_version);
    std::snprintf(calibration_folder, sizeof calibration_folder, "%s", c.ReferenceStars);
    char* slash = std::strrchr(calibration_folder, '/');
    // Cutting after the last slash keeps it in the folder name; a bare file name counts as lying
    // in the start directory.
    if (slash != nullptr)
        slash[1] = '\0';
    else
        std::snprintf(calibration_folder, sizeof calibration_folder, "%s", c.start_directory);
    meteor::FtpHeader h{program, now_text, r.base_directory, calibration_folder};
    // A length of 0 from either formatter means there is no usable text, so the file is left
    // untouched.
    if (length_bytes == 0 || meteor::format_ftp_header(header, sizeof header, h) == 0) {
        r.out.print("WARNING: Could not write '%s'!\n", x.ftp_path);
        return;
    }
    output::CountedBlock b;
    b.count_prefix = meteor::ftp_count_prefix;
    b.count_digits = meteor::ftp_count_digits;
    b.header = header;
    b.block = x.block;
    b.block_length = length_bytes;
    output::append_counted_block(x.ftp_path, b, r.out);
}

void write_csv_row(Run& r, const detect::MeteorTrack& t, const meteor::MeteorLineValues& line) {
    const int n = t.points;
    const bool calibrated = r.config.EquatorialCoordinates == 1;
    // Positions and shower need at least two points here, while the magnitude below needs only the
    // calibration.
    const bool sky = calibrated && n > 1;
    meteor::MeteorListRow row;
    int minute_s = 0;
    meteor_minute(r, t, row.date, minute_s);
    row.number = line.number;
    row.begin_s = minute_s + continuous_seconds(t, 0);
    // On the same scale as begin_s, so it may pass 86400: from 86399.8 to 86400.2 across midnight.
    row.end_s = minute_s + continuous_seconds(t, n - 1);
    row.duration_s = line.duration_s;
    row.frames = n;
    row.x_begin = line.x0;
    row.y_begin = line.y0;
    row.x_end = line.x1;
    row.y_end = line.y1;
    row.pixels = line.pixels;
    row.direction_deg = line.direction_deg;
    row.velocity_deg_per_s = n > 1 ? line.velocity_deg_per_s : unknown;
    row.snr = line.snr;
    row.shower = sky ? t.shower : "";
    row.magnitude = calibrated ? t.brightest : unknown;
    // Sporadics belong to no radiant, so distance and expected velocity stay unknown for them.
    const bool member = sky && std::strcmp(t.shower, "SPO") != 0;
    row.radiant_distance_deg = member ? t.radiant_distance_deg : unknown;
    row.expected_velocity_deg_per_s = member ? t.expected_angular_velocity_deg_s : unknown;
    row.ra_begin_hours = sky ? t.fitted_ra_hours[0] : unknown;
    row.dec_begin_deg = sky ? t.fitted_dec_deg[0] : unknown;
    row.ra_end_hours = sky ? t.fitted_ra_hours[n - 1] : unknown;
    row.dec_end_deg = sky ? t.fitted_dec_deg[n - 1] : unknown;
    row.accuracy_arcmin = sky ? t.accuracy_deg * 60.0 : unknown;
    char text[meteor::csv_row_size];
    if (meteor::format_meteor_list_row(text, sizeof text, row) == 0) {
        r.out.print("WARNING: Could not write '%s'!\n", r.exchange.csv_path);
        return;
    }
    output::append_row(r.exchange.csv_path, meteor::meteor_list_header(), text, r.out);
}

} // namespace

void record_exchange(Run& r, const detect::MeteorTrack& t, const meteor::MeteorLineValues& line) {
    // Both writers index the first and the last point, so an empty track must stop here.
    if (t.points < 1) return;
    if (!r.exchange.named) name_files(r);
    if (t.save && r.exchange.ftp_path[0] != '\0') write_ftp_block(r, t, line.number);
    write_csv_row(r, t, line);
}

} // namespace stelor::run
