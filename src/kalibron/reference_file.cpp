/*
 * Turns the text of a reference star file into tool state, and tool state back into such text.
 * Reading takes the keys in a fixed order: a LineCursor cuts the text into lines, a HeaderReader
 * tests a line's key and reports a missing one, and values are stored in the state as they pass
 * their checks, so a failure leaves the earlier ones in place. Writing first adjusts the state's
 * noise level, star areas and plate record, then formats the header and the star lines through one
 * buffer.
 */
#include "kalibron/reference_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/astro/reference_star_writer.h"
#include "common/core/civil_time.h"
#include "common/core/message_report.h"
#include "kalibron/words.h"

namespace kalibron {

namespace {

// Hands out the lines of a text (without their line ends).
class LineCursor {
  public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    bool at_end() const { return position_ >= text_.size(); }

    // Steps past the line feed even when the last line has none, which is what makes at_end true:
    // for "a\r\nb" the first call gives "a" and moves to 3, the second gives "b" and moves to 5,
    // beyond the size of 4. At the end it returns an empty view, which a caller can't tell from a
    // blank line without at_end.
    std::string_view next() {
        if (at_end()) return {};
        std::size_t end = text_.find('\n', position_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view line = text_.substr(position_, end - position_);
        position_ = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }

    // The next line that holds a word (header lines may be separated by blank lines).
    std::string_view next_filled() {
        while (!at_end()) {
            std::string_view line = next();
            if (line.find_first_not_of(" \t\r\v\f") != std::string_view::npos) return line;
        }
        return {};
    }

  private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// A header line "Key v1 v2 ...": the words after the key, or false when the key is not first.
bool header_line(std::string_view line, const char* key, WordCursor& values) {
    WordCursor words(line);
    if (words.next() != key) return false;
    // The key is the first word of the line, so find meets it there and the values start right
    // behind it: for "NoiseLevel 12" key_end is 10.
    const std::size_t key_end = line.find(key) + std::strlen(key);
    values = WordCursor(line.substr(key_end));
    return true;
}

// Holds references to the cursor and the sink, so it must not outlive them. expect moves on to a
// new line, while expect_key tests one that has already been read; the optional star diameter
// lines need the second form.
struct HeaderReader {
    LineCursor& lines;
    core::MessageSink& sink;
    std::string_view line; // the line being read

    // The next line must hold `key`; the caller reports a failure (value_error).
    bool expect(const char* key, WordCursor& values) {
        line = lines.next_filled();
        return header_line(line, key, values);
    }
    bool expect_key(WordCursor& values, const char* key) { return header_line(line, key, values); }
    // Returns false in all cases, so that a caller can report and leave in one statement.
    bool value_error(const char* key) {
        core::report(sink, "ERROR: Invalid reference star file: '%s' expected!\n", key);
        return false;
    }
};

bool read_int(WordCursor& words, long& value) {
    return parse_int(words.next(), value);
}

bool read_float(WordCursor& words, double& value) {
    return parse_float(words.next(), value);
}

} // namespace

// The order of the reads is the order of the keys in the file; moving one changes which files are
// accepted. Numbers are read into long or double locals and range checked there, before they are
// narrowed to the types of the state.
bool parse_update_file(std::string_view text, ToolState& s, core::MessageSink& sink) {
    LineCursor lines(text);
    HeaderReader h{lines, sink, {}};
    WordCursor v("");
    long code = 0, altitude = 0, number = 0;
    double longitude = 0, latitude = 0;

    if (!h.expect("SiteCode", v) || !read_int(v, code)) return h.value_error("SiteCode");
    if (!h.expect("Longitude", v) || !read_float(v, longitude)) return h.value_error("Longitude");
    if (!h.expect("Latitude", v) || !read_float(v, latitude)) return h.value_error("Latitude");
    if (!h.expect("Altitude", v) || !read_int(v, altitude)) return h.value_error("Altitude");
    // For a known code the entry of the site list is kept as it is, and the longitude, latitude
    // and altitude just read from the file are not used.
    s.site_index = find_site_code(s.sites, static_cast<int>(code));
    if (s.site_index < 0) {
        core::report(sink, "WARNING: Unknown site code!\n");
        core::report(sink, "         Take data from existing ref file.\n");
        // Appends an entry while there is room; with max_sites entries the count stays and the
        // last entry is overwritten by the site from the file.
        if (s.sites.count < max_sites) ++s.sites.count;
        s.site_index = s.sites.count - 1;
        SiteRecord& site = s.sites.sites[s.site_index];
        site = SiteRecord{};
        std::snprintf(site.name, sizeof site.name, "unknown site code");
        site.longitude_deg = static_cast<float>(longitude);
        site.latitude_deg = static_cast<float>(latitude);
        site.altitude_m = static_cast<std::int32_t>(altitude);
        site.site_code = static_cast<std::int32_t>(code);
    }

    if (!h.expect("OperationMode", v)) return h.value_error("OperationMode");
    const std::string_view mode = v.next();
    if (mode == "unguided") {
        s.mode = Mode::unguided;
    } else if (mode == "guided") {
        s.mode = Mode::guided;
    } else if (mode == "drifting") {
        s.mode = Mode::drifting;
    } else {
        // The word is a view into the text without a terminating zero, so the precision has to
        // carry its length; it also cuts the message off after 64 characters.
        core::report(sink, "ERROR: Invalid operation mode '%.*s'!\n",
                     static_cast<int>(std::min<std::size_t>(mode.size(), 64)), mode.data());
        return false;
    }

    // A guided file is read without date and time lines, and instants[0] then keeps the value it
    // had.
    if (s.mode != Mode::guided) {
        long d[3] = {}, t[3] = {};
        WordCursor tv("");
        bool ok = h.expect("ReferenceDate", v) && read_int(v, d[0]) && read_int(v, d[1]) &&
                  read_int(v, d[2]) && h.expect("ReferenceTime", tv) && read_int(tv, t[0]) &&
                  read_int(tv, t[1]) && read_int(tv, t[2]);
        // The month is checked before month_length is called with it, and && stops at the first
        // false, so the call sees months 1 to 12 only. A date of 2023 2 29 fails here because that
        // month has 28 days.
        ok = ok && d[0] >= 1990 && d[0] <= 2099 && d[1] >= 1 && d[1] <= 12 && d[2] >= 1 &&
             d[2] <= core::month_length(static_cast<int>(d[1]), static_cast<int>(d[0])) &&
             t[0] >= 0 && t[0] <= 23 && t[1] >= 0 && t[1] <= 59 && t[2] >= 0 && t[2] <= 59;
        if (!ok) {
            core::report(sink, "ERROR: Invalid reference date or time!\n");
            return false;
        }
        s.instants[0] =
            Instant{static_cast<int>(d[0]), static_cast<int>(d[1]), static_cast<int>(d[2]),
                    static_cast<int>(t[0]), static_cast<int>(t[1]), static_cast<int>(t[2])};
    }
    if (s.mode == Mode::drifting) {
        double a = 0, b = 0, c = 0;
        if (!h.expect("DriftCorrection", v) || !read_float(v, a) || !read_float(v, b) ||
            !read_float(v, c))
            return h.value_error("DriftCorrection");
        s.drift_state.alpha_deg = static_cast<float>(a);
        s.drift_state.beta_deg = static_cast<float>(b);
        s.drift_state.vel = static_cast<float>(c);
    }

    if (!h.expect("NoiseLevel", v) || !read_int(v, number)) return h.value_error("NoiseLevel");
    if (number < 1 || number > 50) {
        core::report(sink, "ERROR: Invalid noise level '%i'!\n", static_cast<int>(number));
        return false;
    }
    s.noise_level = static_cast<int>(number);

    // Both diameter lines are optional, hence the reading ahead: a line that is not the tested key
    // stays in h.line for the next test. They must come in the order maximum, minimum; a maximum
    // after the minimum would be held against VideoBrightness and fail.
    double max_diameter = 5.0, min_diameter = 1.0;
    h.line = lines.next_filled();
    if (header_line(h.line, "MaxStarDiameter", v)) {
        if (!read_float(v, max_diameter)) return h.value_error("MaxStarDiameter");
        if (max_diameter < 1 || max_diameter > 10) {
            core::report(sink, "ERROR: Invalid maximum star diameter '%.1f'!\n", max_diameter);
            return false;
        }
        h.line = lines.next_filled();
    }
    if (header_line(h.line, "MinStarDiameter", v)) {
        if (!read_float(v, min_diameter)) return h.value_error("MinStarDiameter");
        if (min_diameter < 1 || min_diameter > 5) {
            core::report(sink, "ERROR: Invalid minimum star diameter '%.1f'!\n", min_diameter);
            return false;
        }
        h.line = lines.next_filled();
    }
    // The state keeps areas, the file diameters, so the values are squared: the defaults 5 and 1
    // give 25 and 1, and a file with just a minimum of 2 gives 25 and 4.
    s.largest_star_area = static_cast<float>(max_diameter * max_diameter);
    s.smallest_star_area = static_cast<float>(min_diameter * min_diameter);

    if (!h.expect_key(v, "VideoBrightness") || !read_int(v, number))
        return h.value_error("VideoBrightness");
    if (number < 0 || number > 255) {
        core::report(sink, "ERROR: Invalid video brightness '%i'!\n", static_cast<int>(number));
        return false;
    }
    s.video_brightness = static_cast<std::uint8_t>(number);
    if (!h.expect("VideoContrast", v) || !read_int(v, number))
        return h.value_error("VideoContrast");
    if (number < 0 || number > 255) {
        core::report(sink, "ERROR: Invalid video contrast '%i'!\n", static_cast<int>(number));
        return false;
    }
    s.video_contrast = static_cast<std::uint8_t>(number);

    double cx = 0, cy = 0;
    if (!h.expect("CenterOfPlate", v) || !read_float(v, cx) || !read_float(v, cy))
        return h.value_error("CenterOfPlate");
    if (cx < 0 || cx >= s.width || cy < 0 || cy >= s.height) {
        core::report(sink, "ERROR: Invalid center of plate '(%4.0f,%4.0f)'!\n", cx, cy);
        return false;
    }
    s.circle.x_px = static_cast<float>(cx);
    s.circle.y_px = static_cast<float>(cy);
    // Half the image diagonal, so the circle reaches the corners when it is centred: 640 x 480
    // gives the root of 102400 + 57600, which is 400. The squared radius is stored beside it and
    // has to change with it.
    s.circle.radius_px =
        static_cast<float>(std::sqrt(s.width * s.width / 4.0 + s.height * s.height / 4.0));
    s.circle.radius2_px2 = s.circle.radius_px * s.circle.radius_px;

    if (!h.expect("OrderOfPlateConstants", v) || !read_int(v, number))
        return h.value_error("OrderOfPlateConstants");
    if (number < 1 || number > 3) {
        core::report(sink, "ERROR: Invalid order of plate constants '(%i)'!\n",
                     static_cast<int>(number));
        return false;
    }
    s.order = static_cast<int>(number);

    long star_count = 0;
    if (!h.expect("NumOfRefStars", v) || !read_int(v, star_count))
        return h.value_error("NumOfRefStars");
    if (star_count != -1 && (star_count < 3 || star_count > astro::max_reference_stars)) {
        core::report(sink, "ERROR: Invalid number of reference stars (%i)!\n",
                     static_cast<int>(star_count));
        return false;
    }

    // A count of -1 means that the stars run until a blank line or the end of the text, at most
    // max_reference_stars of them.
    const int limit = star_count == -1 ? astro::max_reference_stars : static_cast<int>(star_count);
    s.list->count = 0;
    for (int i = 0; i < limit; ++i) {
        // Takes the very next line, without skipping blank ones, because a blank line ends a list
        // of unknown length. With a given count it is a fault, as its name does not begin with
        // "RefStar".
        const std::string_view line = lines.next();
        WordCursor words(line);
        const std::string_view name = words.next();
        if (star_count == -1 && name.empty()) break;
        double mag = 0, bv = 0, ra = 0, dec = 0, x = 0, y = 0;
        long sum = 0;
        const bool numbers = read_float(words, mag) && read_float(words, bv);
        // The word "---" stands for a star without a pixel sum and leaves sum at 0, so it passes
        // the range test below.
        const std::string_view sum_word = words.next();
        const bool sum_ok = sum_word == "---" || parse_int(sum_word, sum);
        // && works from left to right, so the columns are taken in file order: right ascension,
        // declination, x, y. The range tests come after all the reads. Just the first seven
        // letters of the name are compared, so "RefStar12" passes, and a right ascension of 24 is
        // refused while 0 is accepted.
        const bool ok = numbers && sum_ok && read_float(words, ra) && read_float(words, dec) &&
                        read_float(words, x) && read_float(words, y) &&
                        name.substr(0, 7) == "RefStar" && sum >= 0 && sum <= 100000 && mag >= -5 &&
                        mag <= 10 && bv >= -2 && bv <= 5 && ra >= 0 && ra < 24 && dec >= -90 &&
                        dec <= 90 && x >= 0 && x < s.width && y >= 0 && y < s.height;
        if (!ok) {
            core::report(sink, "ERROR: Invalid reference star #%i'!\n", i + 1);
            return false;
        }
        RefStarRecord& r = s.list->records[s.list->count++];
        // Clears what an earlier list may have left in this slot, since the file does not supply
        // all the fields.
        r = RefStarRecord{};
        r.mag = static_cast<float>(mag);
        r.bv = static_cast<float>(bv);
        r.pixel_sum = static_cast<std::int32_t>(sum);
        r.fit_ra_hours = static_cast<float>(ra);
        // The file has one right ascension per star, so the fitted and the catalogue value start
        // out equal.
        r.catalog_ra_hours = r.fit_ra_hours;
        r.dec_deg = static_cast<float>(dec);
        r.x_px = static_cast<float>(x);
        r.y_px = static_cast<float>(y);
    }
    return true;
}

bool backup_name(const char* name, char* backup, std::size_t size) {
    const std::size_t length = std::strlen(name);
    if (length >= 4 && std::strcmp(name + length - 4, ".bak") == 0) return false;
    std::size_t keep = length;
    // Four characters are dropped whatever they are, unless a '/' is among them, which would cut
    // into the directory: "cam.ref" gives "cam.bak", "dir/ab" gives "dir/ab.bak".
    if (length >= 4 && std::memchr(name + length - 4, '/', 4) == nullptr) keep = length - 4;
    const int n = std::snprintf(backup, size, "%.*s.bak", static_cast<int>(keep), name);
    // snprintf returns the length the full name needs without its terminating zero, so a result
    // equal to size has already been cut: "cam.bak" needs a size of 8.
    return n >= 0 && static_cast<std::size_t>(n) < size;
}

std::string format_reference_file(ToolState& s, int count) {
    if (s.noise_level < 5) s.noise_level = 5;
    // The areas are widened until they take in the pixel counts of the stars written, then held to
    // 1 and 100, which are diameters of 1 and 10. With a largest area of 25 and a star of 30
    // pixels, 30 is kept and a diameter of about 5.48 goes into the header. A pixel count of 0
    // pulls the smallest area to 0, and the lower bound lifts it to 1.
    float largest = s.largest_star_area, smallest = s.smallest_star_area;
    for (int i = 0; i < count; ++i) {
        largest = std::max(largest, static_cast<float>(s.list->records[i].pixel_count));
        smallest = std::min(smallest, static_cast<float>(s.list->records[i].pixel_count));
    }
    s.largest_star_area = std::min(largest, 100.0f);
    s.smallest_star_area = std::max(smallest, 1.0f);

    // The header formatter is handed the plate record, so the site, circle centre and order chosen
    // last are copied into it first. Its other fields, such as the coefficients, stay as they are.
    astro::Plate& plate = *s.plate;
    const SiteRecord& site = s.sites.sites[s.site_index];
    plate.site_code = site.site_code;
    plate.longitude_deg = site.longitude_deg;
    plate.latitude_deg = site.latitude_deg;
    plate.altitude_m = site.altitude_m;
    plate.x0_px = s.circle.x_px;
    plate.y0_px = s.circle.y_px;
    plate.order = static_cast<std::int16_t>(s.order);

    astro::ReferenceHeader header;
    // A mode that is neither unguided nor drifting is written as guided.
    header.mode = s.mode == Mode::unguided   ? astro::OperationMode::unguided
                  : s.mode == Mode::drifting ? astro::OperationMode::drifting
                                             : astro::OperationMode::guided;
    const Instant& t = s.instants[0];
    header.year = t.year;
    header.month = t.month;
    header.day = t.day;
    header.hour = t.hour;
    header.minute = t.minute;
    header.second = t.second;
    header.drift_a_deg = s.drift_state.alpha_deg;
    header.drift_b_deg = s.drift_state.beta_deg;
    header.drift_c = s.drift_state.vel;
    header.noise_level = s.noise_level;
    header.max_star_diameter_px = std::sqrt(s.largest_star_area);
    header.min_star_diameter_px = std::sqrt(s.smallest_star_area);
    header.video_brightness = s.video_brightness;
    header.video_contrast = s.video_contrast;
    header.star_count = count;

    std::string text;
    char buffer[1024];
    // The buffer is used again for the star lines, so its text is appended before the next call; a
    // formatter that returns false adds nothing.
    if (astro::format_reference_header(plate, header, buffer, sizeof buffer)) text += buffer;
    for (int i = 0; i < count; ++i) {
        const RefStarRecord& r = s.list->records[i];
        astro::ReferenceStar star;
        star.mag = r.mag;
        star.bv = r.bv;
        // Sums below 1 are all written as 0, the value that reading gives to "---".
        star.sum = r.pixel_sum < 1 ? 0 : r.pixel_sum;
        // Writes the right ascension that the fit uses; the star table on the screen shows
        // catalog_ra_hours instead.
        star.ra_hours = r.fit_ra_hours;
        star.dec_deg = r.dec_deg;
        star.x = r.x_px;
        star.y = r.y_px;
        if (astro::format_reference_star(i + 1, star, true, buffer, sizeof buffer)) text += buffer;
    }
    return text;
}

} // namespace kalibron
