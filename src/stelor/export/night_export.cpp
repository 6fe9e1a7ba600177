/*
 * Rebuilds a night's meteor list and FTPdetectinfo file from the meteor data files in its folder.
 * export_night reads the data files, sorts them by begin time, pairs each with its entry in the
 * logs and settles its number; the same vector of meteors then goes to write_csv and after it to
 * write_ftp. Both writers format everything in memory, merge it with what the folder already
 * holds, and back up the old file before they open it for writing. A failure of one output does
 * not stop the other. The meteors point into the vector of log entries, which therefore must
 * neither grow nor go away once matching has begun.
 */
#include "stelor/export/night_export.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include "common/astro/horizontal_of_j2000.h"
#include "common/astro/julian_date.h"
#include "common/astro/mapping_state.h"
#include "common/astro/plate.h"
#include "common/astro/plate_quality.h"
#include "common/astro/reference_settings.h"
#include "common/astro/reference_star_reader.h"
#include "common/core/message_report.h"
#include "common/image/output_file.h"
#include "stelor/export/log_meteor_lines.h"
#include "stelor/meteor/ftp_detect_info.h"
#include "stelor/meteor/ftp_detect_merge.h"
#include "stelor/meteor/meteor_data_reader.h"
#include "stelor/meteor/meteor_list_csv.h"
#include "stelor/meteor/meteor_list_merge.h"
#include "stelor/meteor/meteor_list_rebuild.h"
#include "stelor/output/counted_block_file.h"
#include "stelor/output/row_file.h"

namespace stelor::night_export {

namespace {

constexpr const char* program_name = "stelor-export 5.1";
// Larger files are no meteor data files or logs of one night.
constexpr std::size_t max_file_bytes = 64u << 20;

// Messages that are not wanted (the reference star file's own report).
class Discard final : public core::MessageSink {
  public:
    void message(const char*) override {}
};

// Reads a regular file of at most 64 MiB; an empty one succeeds with empty text. The type is
// checked before opening because opening a named pipe, for instance, would wait for a writer.
bool read_whole(const std::string& path, std::string& text) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > max_file_bytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

// The name must be longer than the tail, so a file called just ".inf" does not count and a match
// has a stem before its ending.
bool ends_with(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
    // readdir promises no order. Sorting fixes which log is read first, which existing
    // FTPdetectinfo file is found first, and the order of meteors that begin at the same time.
    std::sort(names.begin(), names.end());
    return names;
}

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

struct Meteor {
    std::string name; // data file name
    std::unique_ptr<meteor::MeteorDataRecord> data;
    int number = 0; // from "me%03i.inf", else 0
    // Points into export_night's vector of log entries; null when no entry matches.
    const LoggedMeteor* logged = nullptr;
    double begin_s = 0.0; // UT seconds after 0 h of the data's date
};

// The working size and grab scale from a sum image's header (grab size): PAL 384 x 288 or NTSC
// 320 x 240, once or twice.
bool size_from_image(const std::string& path, int& width, int& height, int& scale) {
    std::ifstream in(path, std::ios::binary);
    // In a BMP file the width is stored at byte 18 and the height at byte 22, four bytes each with
    // the lowest first, so 26 bytes are enough.
    unsigned char h[26] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h) || h[0] != 'B' || h[1] != 'M') return false;
    const int w = h[18] | h[19] << 8 | h[20] << 16 | h[21] << 24;
    int hh = h[22] | h[23] << 8 | h[24] << 16 | h[25] << 24;
    // A negative height marks a bitmap stored from the top row down; its size is the absolute
    // value.
    if (hh < 0) hh = -hh;
    // An image of 768 x 576 fails at s = 1 and matches 384 x 288 at s = 2, which gives scale 2.
    // With any other size the outputs stay untouched.
    for (int s : {1, 2})
        for (const auto& [ww, wh] : {std::pair{384, 288}, std::pair{320, 240}})
            if (w == ww * s && hh == wh * s) {
                width = ww;
                height = wh;
                scale = s;
                return true;
            }
    return false;
}

// The site of the reference star file a data file names: the copy in the night's folder, else
// the path as written.
bool site_of(const std::string& folder, const char* reference, int width, int height,
             double& lat_deg, double& lon_deg) {
    std::string text;
    // The directory part of the written path is dropped for the first try, so a folder that was
    // moved together with its reference file still finds it.
    if (!read_whole(folder + base_name(reference), text) && !read_whole(reference, text))
        return false;
    auto plate = std::make_unique<astro::Plate>();
    astro::MappingState state;
    astro::ReferenceSettings settings;
    astro::PlateQuality quality;
    astro::ReferenceRead read{state, settings, quality};
    Discard quiet;
    // The plate and the other records serve only this call; just the site is passed on, and on
    // failure the caller's coordinates stay unchanged.
    if (!astro::parse_reference_stars(text, reference, width, height, *plate, read, quiet))
        return false;
    lat_deg = plate->latitude_deg;
    lon_deg = plate->longitude_deg;
    return true;
}

// The values of the night's log lines, from every "*.log" file of the folder.
std::vector<LoggedMeteor> read_logs(const std::string& folder,
                                    const std::vector<std::string>& names) {
    std::vector<LoggedMeteor> logged;
    for (const std::string& name : names) {
        std::string text;
        if (!ends_with(name, ".log") || !read_whole(folder + name, text)) continue;
        std::istringstream lines(text);
        // Points at the meteor line still waiting for its shower line. push_back may move the
        // elements, so the pointer is set anew after each one; starting at null in each file keeps
        // a shower line from joining a meteor of the previous log.
        LoggedMeteor* last = nullptr;
        for (std::string line; std::getline(lines, line);) {
            LoggedMeteor m;
            if (parse_meteor_line(line.c_str(), m)) {
                logged.push_back(m);
                last = &logged.back();
            } else if (last != nullptr && parse_shower_line(line.c_str(), *last)) {
                last = nullptr;
            } else if (line.compare(0, 9, "         ") != 0) {
                last = nullptr; // the shower line follows its meteor line directly
            }
        }
    }
    return logged;
}

// The log entry of a data file: the same first time and number of points (and number, when the
// file is named by it), the first one not yet taken.
const LoggedMeteor* match_log(std::vector<LoggedMeteor>& logged, const Meteor& m) {
    for (LoggedMeteor& l : logged) {
        // The number is compared only when the file name gave one. Marking entries as taken lets
        // two meteors with the same second and the same number of points get two different
        // entries, in log order.
        if (l.taken || std::strcmp(l.time_text, m.data->time_text) != 0 ||
            l.frames != m.data->point_count || (m.number != 0 && l.number != m.number))
            continue;
        l.taken = true;
        return &l;
    }
    return nullptr;
}

std::string utc_now() {
    char text[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// The station and the name of an FTPdetectinfo file already in the folder.
bool existing_ftp_file(const std::vector<std::string>& names, const std::string& station,
                       std::string& name, std::string& station_out) {
    for (const std::string& n : names) {
        // rfind with position 0 tests only the start of the name. The prefix has 14 characters, so
        // the station code runs from there to the next underscore: "FTPdetectinfo_AB12_x.txt"
        // gives "AB12". An empty station accepts the first file of any station; without a match
        // both outputs stay unchanged.
        if (n.rfind("FTPdetectinfo_", 0) != 0 || !ends_with(n, ".txt")) continue;
        const std::size_t end = n.find('_', 14);
        if (end == std::string::npos) continue;
        const std::string code = n.substr(14, end - 14);
        if (!station.empty() && code != station) continue;
        name = n;
        station_out = code;
        return true;
    }
    return false;
}

// Writes the night's one FTPdetectinfo file at `path`: the blocks of the station's files in the
// folder (the others kept as "<name>.bak", the file at `path` as it was too) and a block rebuilt
// from its data file for each meteor they lack.
bool write_ftp(const ExportSettings& s, const std::string& folder,
               const std::vector<Meteor>& meteors, const std::string& station,
               const std::string& path, const std::vector<std::string>& names, int& kept,
               int& added, core::MessageSink& out) {
    std::vector<meteor::RebuiltFtpBlock> rebuilt;
    std::string calibration_folder;
    auto buffer = std::make_unique<char[]>(meteor::ftp_block_size);
    double lat = 0.0, lon = 0.0;
    std::string site_file;
    bool have_site = false;
    for (const Meteor& m : meteors) {
        const meteor::MeteorDataRecord& d = *m.data;
        // The site is looked up only when the reference file differs from that of the meteor
        // before, so a run of meteors sharing one file reads it once and warns at most once.
        if (site_file != d.reference_stars) {
            site_file = d.reference_stars;
            have_site = site_of(folder, d.reference_stars, s.width, s.height, lat, lon);
            if (!have_site)
                core::report(out,
                             "WARNING: Reference star file '%s' not found: azimuth and elevation "
                             "of '%s' are written as 0!\n",
                             d.reference_stars, m.name.c_str());
        }
        // The header has room for one calibration folder, so the first meteor's reference file
        // decides it; a name without a slash stands for the night's folder.
        if (calibration_folder.empty()) {
            calibration_folder = d.reference_stars;
            const std::size_t slash = calibration_folder.rfind('/');
            calibration_folder =
                slash == std::string::npos ? folder : calibration_folder.substr(0, slash + 1);
        }
        // julian_date takes day, year, month in this order.
        const double jd0 = astro::julian_date(d.date.day, d.date.year, d.date.month);
        // There must be at least one point, because front() and back() are used below.
        std::vector<meteor::FtpPoint> points(static_cast<std::size_t>(d.point_count));
        for (int i = 0; i < d.point_count; ++i) {
            const meteor::MeteorDataPoint& p = d.points[i];
            meteor::FtpPoint& f = points[static_cast<std::size_t>(i)];
            f.frame = p.line;
            // The data hold positions as fractions of the working size, with y counted upward
            // while rows count downward. At height 288, y = 1 gives row 0 and y = 0 gives row 287,
            // before grab_row applies the scale.
            f.column = meteor::grab_column(p.x * (s.width - 1), s.scale);
            f.row = meteor::grab_row((1.0 - p.y) * (s.height - 1), s.scale);
            // One hour of right ascension is 15 degrees, so 6 h becomes 90.
            f.ra_deg = p.fitted_ra_hours * 15.0;
            f.dec_deg = p.fitted_dec_deg;
            f.magnitude = p.magnitude;
            if (have_site)
                astro::horizontal_of_j2000(f.ra_deg, f.dec_deg,
                                           jd0 + meteor::data_point_seconds(d, i) / 86400.0, lat,
                                           lon, f.azimuth_deg, f.elevation_deg);
        }
        meteor::FtpMeteor f;
        f.frames_per_second = s.frames_per_second;
        char frame_file[meteor::ftp_frame_name_size] = {};
        meteor::ftp_frame_file_name(frame_file, sizeof frame_file, station.c_str(), d.date,
                                    meteor::data_point_seconds(d, 0), points.front().frame,
                                    f.frames_per_second);
        f.camera = station.c_str();
        f.number = m.number;
        f.frame_file = frame_file;
        f.calibration = base_name(d.reference_stars);
        const meteor::FtpPoint& a = points.front();
        const meteor::FtpPoint& b = points.back();
        // Frames between the first and last point, not the number of points. A trail from
        // (100,100) to (130,140) over 10 frames is 50 pixels long and gives 5 pixels per frame; a
        // single point gives 0 frames and must not be divided by.
        const double frames = b.frame - a.frame;
        f.pixels_per_frame =
            frames > 0 ? std::hypot(b.column - a.column, b.row - a.row) / frames : 0;
        meteor::ftp_trail_line(a.column, a.row, b.column, b.row, s.width * s.scale,
                               s.height * s.scale, f.rho_px, f.phi_deg);
        // f refers to the local points from here on, so the block has to be formatted before this
        // pass of the loop ends.
        f.points = points.data();
        f.point_count = d.point_count;
        const std::size_t length =
            meteor::format_ftp_meteor(buffer.get(), meteor::ftp_block_size, f);
        // A length of 0 means the block could not be formatted; returning here leaves every file
        // in the folder as it was.
        if (length == 0) {
            core::report(out, "WARNING: Could not write '%s'!\n", path.c_str());
            return false;
        }
        rebuilt.push_back({std::string(buffer.get(), length), m.begin_s});
    }

    // texts takes all of the station's files, including the one at path, for the merge; others
    // lists only those that become backups once the new file is complete.
    std::vector<std::string> texts, others;
    for (const std::string& name : names) {
        std::string text;
        if (!meteor::is_ftp_file_name(name.c_str(), station.c_str()) ||
            !read_whole(folder + name, text))
            continue;
        texts.push_back(text);
        if (folder + name != path) others.push_back(folder + name);
    }
    const std::vector<std::string> blocks = meteor::merge_ftp_blocks(texts, rebuilt, kept, added);
    char header[4096], count_line[64];
    const std::string now = utc_now();
    meteor::FtpHeader h{program_name, now.c_str(), folder.c_str(), calibration_folder.c_str()};
    // These checks come before the backup, so a night without blocks or a header that does not fit
    // changes nothing on disk.
    if (blocks.empty() || meteor::format_ftp_header(header, sizeof header, h) == 0) {
        core::report(out, "WARNING: Could not write '%s'!\n", path.c_str());
        return false;
    }
    // The count line comes first in the file but is known only after the merge, as it counts kept
    // and added blocks together.
    meteor::format_ftp_count_line(count_line, sizeof count_line, static_cast<int>(blocks.size()));
    if (!output::keep_backup(path.c_str(), out)) return false;
    image::OutputFile file;
    bool ok = file.open(path.c_str()) && file.write(count_line, std::strlen(count_line)) &&
              file.write(header, std::strlen(header));
    for (const std::string& b : blocks) ok = ok && file.write(b.data(), b.size());
    // close() stands first so that it is called even after a failed write, and its own failure
    // counts too. The other files are replaced only past this point, so their blocks are not moved
    // aside for an incomplete file.
    if (!file.close() || !ok) {
        core::report(out, "WARNING: Could not write '%s'!\n", path.c_str());
        return false;
    }
    // The night's other files are in this one now; they stay as backups.
    for (const std::string& other : others)
        if (!output::replace_file(other.c_str(), (other + ".bak").c_str(), out)) return false;
    return true;
}

// Writes the meteor list: every row of the list already there (kept beside it as a backup), and
// a row rebuilt from its data file for each meteor the list lacks.
bool write_csv(const std::vector<Meteor>& meteors, const std::string& path, int& kept, int& added,
               core::MessageSink& out) {
    std::vector<std::string> rebuilt;
    for (const Meteor& m : meteors) {
        const meteor::MeteorDataRecord& d = *m.data;
        const LoggedMeteor* l = m.logged;
        meteor::LoggedListValues v;
        if (l != nullptr) {
            v.pixels = l->pixels;
            v.direction_deg = l->direction_deg;
            // A negative velocity is the log's "unknown"; it is not passed on, and v keeps its own
            // default.
            if (l->velocity_deg_per_s >= 0.0) v.velocity_deg_per_s = l->velocity_deg_per_s;
            v.snr = l->snr;
        }
        if (l != nullptr && l->has_shower) {
            v.shower = l->shower;
            v.accuracy_arcmin = l->accuracy_arcmin;
            // Sporadic meteors have no radiant, so the log record's negative placeholders for
            // distance and expected velocity must not reach the list.
            if (std::strcmp(l->shower, "SPO") != 0) {
                v.radiant_distance_deg = l->radiant_distance_deg;
                v.expected_velocity_deg_per_s = l->expected_velocity_deg_per_s;
            }
        }
        const meteor::MeteorListRow row = meteor::rebuilt_list_row(d, m.number, v);
        char text[meteor::csv_row_size];
        if (meteor::format_meteor_list_row(text, sizeof text, row) == 0) {
            core::report(out, "WARNING: Could not write '%s'!\n", path.c_str());
            return false;
        }
        rebuilt.emplace_back(text);
    }
    std::string live;
    // When there is no list yet, live stays empty, the merge has only the rebuilt rows to work
    // with and no backup is made.
    const bool has_live = read_whole(path, live);
    const std::string merged = meteor::merge_meteor_list(live, rebuilt, kept, added);
    // The backup has to come before open(); if it fails, the existing list is left alone.
    if (has_live && !output::keep_backup(path.c_str(), out)) return false;
    image::OutputFile file;
    if (!file.open(path.c_str()) || !file.write(merged.data(), merged.size()) || !file.close()) {
        core::report(out, "WARNING: Could not write '%s'!\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

bool export_night(const ExportSettings& settings, core::MessageSink& out, ExportResult& result) {
    // Clears counts and paths of an earlier run, since the counters below are only incremented and
    // an empty path tells the caller that a file was not written.
    result = ExportResult{};
    ExportSettings s = settings;
    std::string folder = s.folder.empty() ? std::string("./") : s.folder;
    // File names are appended directly to the folder, so it must end in a slash.
    if (folder.back() != '/') folder += '/';
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        core::report(out, "ERROR: '%s' is not a folder!\n", s.folder.c_str());
        return false;
    }
    char resolved[PATH_MAX];
    // Makes the path absolute where possible; it also goes into the FTPdetectinfo header. For the
    // root folder realpath returns "/", and the added slash is taken off again below.
    if (realpath(folder.c_str(), resolved) != nullptr) folder = std::string(resolved) + "/";
    if (folder == "//") folder = "/";
    // Listed once, before anything is written, so the files created by this run do not show up
    // among the existing ones.
    const std::vector<std::string> names = folder_names(folder);

    std::vector<Meteor> meteors;
    for (const std::string& name : names) {
        if (!ends_with(name, ".inf")) continue;
        std::string text;
        Meteor m;
        m.name = name;
        m.data = std::make_unique<meteor::MeteorDataRecord>();
        if (!read_whole(folder + name, text)) {
            core::report(out, "WARNING: Could not read '%s'!\n", name.c_str());
            ++result.skipped;
            continue;
        }
        if (!meteor::parse_meteor_data(text.data(), text.size(), name.c_str(), *m.data, out)) {
            ++result.skipped;
            continue;
        }
        int number = 0;
        char extra = 0;
        // The last letter is read as a conversion because sscanf does not report whether literal
        // text after the last conversion matched. "me012.inf" yields 12 and 'f', so 2 conversions;
        // "me12_a.inf" stops at the underscore and the number stays 0.
        if (std::sscanf(name.c_str(), "me%d.in%c", &number, &extra) == 2 && extra == 'f')
            m.number = number;
        const core::CivilDate& d = m.data->date;
        // Seconds on one scale across dates: a meteor at 23:59:59 sorts 2 s before one at 00:00:01
        // of the next date.
        m.begin_s = astro::julian_date(d.day, d.year, d.month) * 86400.0 +
                    meteor::data_point_seconds(*m.data, 0);
        meteors.push_back(std::move(m));
    }
    // Everything below may rely on at least one meteor; the first one names a new FTPdetectinfo
    // file.
    if (meteors.empty()) {
        core::report(out, "ERROR: No readable meteor data files (*.inf) in '%s'!\n",
                     folder.c_str());
        return false;
    }
    std::stable_sort(meteors.begin(), meteors.end(),
                     [](const Meteor& a, const Meteor& b) { return a.begin_s < b.begin_s; });

    std::vector<LoggedMeteor> logged = read_logs(folder, names);
    for (std::size_t i = 0; i < meteors.size(); ++i) {
        Meteor& m = meteors[i];
        m.logged = match_log(logged, m);
        if (m.logged != nullptr) {
            ++result.from_log;
            // The log's number takes precedence. A meteor with neither a log entry nor a number in
            // its file name gets its place in time order, so the third one becomes 3.
            m.number = m.logged->number;
        }
        if (m.number == 0) m.number = static_cast<int>(i) + 1;
    }
    result.meteors = static_cast<int>(meteors.size());

    // The grab size: given, else the first sum image that tells it.
    if (s.width == 0) {
        // Each meteor's image has the name of its data file: "me012.inf" leads to "me012.bmp". A
        // missing image or one of another size is passed over and the next is tried.
        for (const Meteor& m : meteors)
            if (size_from_image(folder + m.name.substr(0, m.name.size() - 4) + ".bmp", s.width,
                                s.height, s.scale))
                break;
    }
    // The rate follows from the working height, 240 lines meaning NTSC. If the size is still
    // unknown the value is not used, since no FTPdetectinfo file is written then.
    if (s.frames_per_second == 0.0) s.frames_per_second = s.height == 240 ? 29.97 : 25.0;

    bool ok = true;
    result.csv_path = folder + "meteors.csv";
    if (!write_csv(meteors, result.csv_path, result.kept_rows, result.added_rows, out)) {
        // A cleared path tells the caller that the list was not written; the FTPdetectinfo file is
        // still attempted.
        result.csv_path.clear();
        ok = false;
    }

    std::string ftp_name, station = s.station;
    // The return value is not needed: without a match ftp_name stays empty and station keeps the
    // configured code. A match supplies a missing station and makes the run write to that same
    // file.
    existing_ftp_file(names, s.station, ftp_name, station);
    if (station.empty()) {
        out.message("WARNING: No StationCode (give the configuration file): no FTPdetectinfo "
                    "file written!\n");
        // A missing station or grab size is only a warning, so success depends on the meteor list
        // alone.
        return ok;
    }
    if (s.width == 0) {
        out.message("WARNING: The grab size is not known (no sum image and no configuration "
                    "file): no FTPdetectinfo file written!\n");
        return ok;
    }
    if (ftp_name.empty()) {
        // The meteors are sorted by now, so a new file is named after the earliest one.
        const meteor::MeteorDataRecord& first = *meteors.front().data;
        char name[200];
        meteor::ftp_file_name(name, sizeof name, station.c_str(), first.date, first.hour,
                              first.minute, first.second, 0);
        ftp_name = name;
    }
    const std::string path = folder + ftp_name;
    if (write_ftp(s, folder, meteors, station, path, names, result.kept_blocks, result.added_blocks,
                  out))
        result.ftp_path = path;
    else
        ok = false;
    return ok;
}

} // namespace stelor::night_export
