/*
 * Turns the text of a reference star file into the plate record, the mapping state and the
 * detection settings, then starts the plate computation. read_reference_stars loads the bytes,
 * load_reference_stars drives the later stages, and parse_reference_stars walks the text as one
 * forward stream of tokens. Keys must therefore come in a fixed order, apart from the optional
 * detection settings, and a check consumes its tokens whether or not it passes. Header faults are
 * gathered up to the header's end and the first is reported; star lines are read only after a
 * header without faults.
 */
#include "common/astro/reference_star_reader.h"

#include "common/core/civil_time.h"

#include "common/astro/compute_plate.h"
#include "common/astro/photometry.h"
#include "common/astro/site_ranges.h"
#include "common/astro/token_stream.h"
#include "common/core/message_report.h"

#include <cstdio>
#include <memory>
#include <string>

namespace astro {
namespace {

// Lower limit for an announced star count; the open-ended count -1 is not held to it.
constexpr int min_reference_stars = 4;
constexpr int min_photometry_points = 5;
// The warnings in load_reference_stars spell these three defaults out as 10, 5 and 2, so a changed
// constant needs its message changed too.
constexpr int noise_level_default = 10;
constexpr float max_star_diameter_default = 5.0f;
constexpr float min_star_diameter_default = 2.0f;

// Header reading: the first failing check sets the message for the whole header.
class HeaderReader {
  public:
    explicit HeaderReader(std::string_view text) : tokens_(text) {}

    std::string_view token() { return tokens_.next(); }
    TokenStream& tokens() { return tokens_; }

    // The earliest message is kept because one missing token shifts everything after it, and the
    // later faults are then mere consequences. Only the pointer is stored, so the message must
    // outlive the reader, as string literals do.
    void fail(const char* message) {
        if (message_ == nullptr) message_ = message;
    }
    const char* message() const { return message_; }

    // "key integer" with lo <= value <= hi.
    bool integer_line(std::string_view key, long lo, long hi, long& value) {
        // Both tokens are taken before any test, so a wrong key or value still leaves the stream
        // at the start of the next line.
        const std::string_view k = token();
        const std::string_view v = token();
        return parse_integer(v, value) && k == key && value >= lo && value <= hi;
    }

    bool floats(int count, float* values) {
        bool ok = true;
        // The parse stands left of ok so that it runs, and takes its token, even after an earlier
        // failure. With the operands swapped, one bad number would leave the rest of its line to
        // be read as the next key.
        for (int i = 0; i < count; ++i) ok = parse_float(token(), values[i]) && ok;
        return ok;
    }

    bool integers(int count, long* values) {
        bool ok = true;
        for (int i = 0; i < count; ++i) ok = parse_integer(token(), values[i]) && ok;
        return ok;
    }

  private:
    TokenStream tokens_;
    const char* message_ = nullptr;
};

// Checks one star line whose name token the caller has already taken. The star is filled in even
// when the result is false; the caller then discards the whole list by setting star_count to 0.
bool read_star_line(TokenStream& tokens, std::string_view name, int width, int height,
                    ReferenceStar& star) {
    std::string_view fields[7];
    for (auto& field : fields) field = tokens.next();
    // Only the prefix is checked: the number after it is not compared with the line's position, so
    // RefStar7 may come first.
    bool ok = name.substr(0, 7) == "RefStar";
    long sum = 0;
    // Dashes mark a star without a pixel sum; it is stored as 0, the same as a written 0.
    if (fields[2] == "---")
        sum = 0;
    else
        ok = parse_integer(fields[2], sum) && sum >= 0 && sum <= 100000 && ok;
    float mag = 0, bv = 0, ra = 0, dec = 0, x = 0, y = 0;
    ok = parse_float(fields[0], mag) && mag >= -5.0f && mag <= 10.0f && ok;
    ok = parse_float(fields[1], bv) && bv >= -2.0f && bv <= 5.0f && ok;
    ok = parse_float(fields[3], ra) && ra >= 0.0f && ra < 24.0f && ok;
    ok = parse_float(fields[4], dec) && dec >= -90.0f && dec <= 90.0f && ok;
    // Positions run up to but not including the image size: with a width of 640, 639.5 passes and
    // 640 fails.
    ok = parse_float(fields[5], x) && x >= 0.0f && x < static_cast<float>(width) && ok;
    ok = parse_float(fields[6], y) && y >= 0.0f && y < static_cast<float>(height) && ok;
    star = {mag, bv, static_cast<std::int32_t>(sum), ra, dec, x, y};
    return ok;
}

} // namespace

bool parse_reference_stars(std::string_view text, const char* file_name, int image_width,
                           int image_height, Plate& plate, const ReferenceRead& out,
                           core::MessageSink& sink) {
    HeaderReader header(text);
    MappingState& state = out.state;
    ReferenceSettings& settings = out.settings;

    long site_code = 0;
    if (!header.integer_line("SiteCode", site_min_code, site_max_code, site_code))
        header.fail("Invalid site code!");
    float value = 0;
    std::string_view key = header.token();
    bool ok = header.floats(1, &value);
    // The lower limit is exclusive and the upper inclusive, so the 180 degree meridian has one
    // spelling: 180 passes, -180 fails.
    if (!(ok && key == "Longitude" && value > site_min_longitude_deg &&
          value <= site_max_longitude_deg))
        header.fail("Invalid geographic coordinates!");
    // Stored whatever the check said, so after a failed read the plate can hold rejected values.
    plate.longitude_deg = value;
    value = 0;
    key = header.token();
    ok = header.floats(1, &value);
    if (!(ok && key == "Latitude" && value >= site_min_latitude_deg &&
          value <= site_max_latitude_deg))
        header.fail("Invalid geographic coordinates!");
    plate.latitude_deg = value;
    long altitude = 0;
    if (!header.integer_line("Altitude", site_min_altitude_m, site_max_altitude_m, altitude))
        header.fail("Invalid geographic coordinates!");
    plate.site_code = static_cast<std::int32_t>(site_code);
    plate.altitude_m = static_cast<std::int32_t>(altitude);

    key = header.token();
    const std::string_view mode = header.token();
    if (key == "OperationMode" && mode == "unguided")
        state.mode = OperationMode::unguided;
    else if (key == "OperationMode" && mode == "guided")
        state.mode = OperationMode::guided;
    else if (key == "OperationMode" && mode == "drifting")
        state.mode = OperationMode::drifting;
    else {
        header.fail("Invalid operation mode!");
        // Guided files have no date, time or drift lines, so with this fallback the reading goes
        // straight on to the settings. The fault is already recorded and the file is still
        // refused.
        state.mode = OperationMode::guided;
    }

    if (state.mode != OperationMode::guided) {
        long date[3] = {0, 0, 0};
        key = header.token();
        // The month is checked before month_length is called with it. The day limit follows month
        // and year: 29 February passes for 2024 and fails for 2023.
        ok = header.integers(3, date) && key == "ReferenceDate" && date[0] >= 1990 &&
             date[0] <= 2099 && date[1] >= 1 && date[1] <= 12 && date[2] >= 1 &&
             date[2] <= core::month_length(static_cast<int>(date[1]), static_cast<int>(date[0]));
        long time[3] = {0, 0, 0};
        key = header.token();
        // The trailing ok carries the date's verdict into the shared message, while the time
        // tokens are consumed in either case.
        ok = header.integers(3, time) && key == "ReferenceTime" && time[0] >= 0 && time[0] <= 23 &&
             time[1] >= 0 && time[1] <= 59 && time[2] >= 0 && time[2] <= 59 && ok;
        if (!ok) header.fail("Invalid reference date or time!");
        // The reference instant is replaced only as a whole; a bad date or time, or guided mode,
        // leaves the state's earlier values in place.
        if (ok) {
            state.reference_year = static_cast<int>(date[0]);
            state.reference_month = static_cast<int>(date[1]);
            state.reference_day = static_cast<int>(date[2]);
            state.reference_hour = static_cast<int>(time[0]);
            state.reference_minute = static_cast<int>(time[1]);
            state.reference_second = static_cast<int>(time[2]);
        }
    }
    if (state.mode == OperationMode::drifting) {
        float drift[3] = {0, 0, 0};
        key = header.token();
        ok = header.floats(3, drift) && key == "DriftCorrection" && drift[0] >= 0.0f &&
             drift[0] < 360.0f && drift[1] >= -90.0f && drift[1] <= 90.0f && drift[2] >= 0.0f &&
             drift[2] <= 30.0f;
        if (!ok) header.fail("Invalid drift correction parameters!");
        state.drift_a_deg = drift[0];
        state.drift_b_deg = drift[1];
        state.drift_c = drift[2];
    }

    // Optional settings in any order, ended by the video brightness.
    settings.noise_level = -1;
    settings.max_star_diameter_px = -1.0f;
    settings.min_star_diameter_px = -1.0f;
    settings.video_brightness = -1;
    // A repeated key overwrites the earlier value. Any key other than the three optional ones ends
    // the loop, including the empty one at the end of the text, so a truncated file cannot keep it
    // running.
    for (;;) {
        key = header.token();
        const std::string_view word = header.token();
        long number = 0;
        float real = 0;
        if (key == "NoiseLevel") {
            if (parse_integer(word, number) && number >= 1 && number <= 50)
                settings.noise_level = static_cast<int>(number);
            else
                header.fail("Invalid noise level!");
        } else if (key == "MaxStarDiameter") {
            if (parse_float(word, real) && real >= 2.0f && real <= 10.0f)
                settings.max_star_diameter_px = real;
            else
                header.fail("Invalid maximum star diameter!");
        } else if (key == "MinStarDiameter") {
            if (parse_float(word, real) && real >= 1.0f && real <= 5.0f)
                settings.min_star_diameter_px = real;
            else
                header.fail("Invalid minimum star diameter!");
        } else {
            if (key == "VideoBrightness" && parse_integer(word, number) && number >= 0 &&
                number <= 255)
                settings.video_brightness = static_cast<int>(number);
            else
                header.fail("Invalid video brightness!");
            break;
        }
    }

    long contrast = 0;
    if (!header.integer_line("VideoContrast", 0, 255, contrast))
        header.fail("Invalid video contrast!");
    settings.video_contrast = static_cast<int>(contrast);
    key = header.token();
    float centre[2] = {0, 0};
    if (!(header.floats(2, centre) && key == "CenterOfPlate"))
        header.fail("Invalid center of plate!");
    settings.centre_x_px = centre[0];
    settings.centre_y_px = centre[1];
    long order = 1;
    if (!header.integer_line("OrderOfPlateConstants", 1, 3, order))
        header.fail("Invalid order of plate constants!");
    plate.order = static_cast<std::int16_t>(order);
    plate.term_count = static_cast<std::int16_t>(plate_term_count(plate.order));
    long count = 0;
    key = header.token();
    // The number is parsed first so that its token is taken even when the key is wrong. The upper
    // limit keeps the index into plate.stars below max_reference_stars.
    const bool count_ok =
        parse_integer(header.token(), count) && key == "NumOfRefStars" &&
        ((count >= min_reference_stars && count <= max_reference_stars) || count == -1);
    if (!count_ok) header.fail("Invalid number of reference stars!");

    if (header.message() != nullptr) {
        core::report(sink, "\nERROR: The reference star file '%s' is corrupt.\n       %s\n",
                     file_name, header.message());
        plate.star_count = 0;
        return false;
    }

    const bool to_end = count == -1;
    const int lines = to_end ? max_reference_stars : static_cast<int>(count);
    bool valid = true;
    int read = 0;
    for (; read < lines; ++read) {
        const std::string_view name = header.token();
        // Only an open-ended list may stop here. If 12 stars are announced and 10 follow, the two
        // missing names come back empty, fail the RefStar check and make the file invalid.
        if (to_end && name.empty()) break;
        if (!read_star_line(header.tokens(), name, image_width, image_height, plate.stars[read]))
            valid = false;
    }
    plate.star_count = read;
    if (!valid) {
        core::report(sink, "\nERROR: The reference star file '%s' contains invalid entries!\n",
                     file_name);
        plate.star_count = 0;
        return false;
    }
    return true;
}

bool load_reference_stars(std::string_view text, const char* file_name, Plate& plate,
                          const ReferenceRead& out, const core::GreyView& overlay,
                          core::MessageSink& sink) {
    if (!parse_reference_stars(text, file_name, overlay.width, overlay.height, plate, out, sink))
        return false;
    // For an open-ended list, which the parser accepts at any length, this is the first minimum
    // applied.
    if (photometric_calibration(plate) < min_photometry_points) {
        core::report(
            sink, "\nERROR: Reference star file '%s' contains too few brightness measurements!\n",
            file_name);
        return false;
    }
    // Completes the line that read_reference_stars left open; the error messages start with a
    // newline for the same reason.
    core::report(sink, "ok!\n");

    ReferenceSettings& settings = out.settings;
    // The parser accepts 1 to 50, but the working range is 5 to 30: a given 3 becomes 5 and 40
    // becomes 30, without a warning.
    if (settings.noise_level == -1) {
        settings.noise_level = noise_level_default;
        core::report(sink, "WARNING: NoiseLevel not defined! Use standard value 10.\n");
    } else if (settings.noise_level < 5) {
        settings.noise_level = 5;
    } else if (settings.noise_level > 30) {
        settings.noise_level = 30;
    }
    // Accepted diameters are at least 1, so a negative value can only be the mark for a missing
    // key.
    if (settings.max_star_diameter_px < 0.0f) {
        settings.max_star_diameter_px = max_star_diameter_default;
        core::report(sink, "WARNING: MaxStarDiameter not defined! Use standard value 5.\n");
    }
    if (settings.min_star_diameter_px < 0.0f) {
        settings.min_star_diameter_px = min_star_diameter_default;
        core::report(sink, "WARNING: MinStarDiameter not defined! Use standard value 2.\n");
    }

    core::report(sink, "Computing plate constants ... ok!\n\n");
    return compute_plate(plate, out.state, out.instant, settings, overlay, sink, out.quality);
}

bool read_reference_stars(const char* path, Plate& plate, const ReferenceRead& out,
                          const core::GreyView& overlay, core::MessageSink& sink) {
    core::report(sink, "Reading reference star positions ... ");
    // Closes the file on every way out; unique_ptr does not call its deleter for a null pointer,
    // so a failed open needs no special case.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    std::string text;
    bool ok = file != nullptr;
    if (ok) {
        char buffer[65536];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
        // fread returns 0 both at the end and on an error; without this test a partly read file
        // would be parsed as if complete.
        ok = std::ferror(file.get()) == 0;
    }
    if (!ok) {
        core::report(sink, "\nERROR: Could not open reference star file '%s' for read!\n", path);
        return false;
    }
    file.reset();
    return load_reference_stars(text, path, plate, out, overlay, sink);
}

} // namespace astro
