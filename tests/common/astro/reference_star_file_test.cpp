// The reference star file: a file written by the writer reads back into the same plate; every key,
// range and star-line fault gives its message and a failure; defaults, limits and the new file's
// name.
#include "synthetic_plate.h"

#include "common/astro/reference_star_reader.h"
#include "common/astro/reference_star_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>
#include <vector>

namespace {

using astro_test::CameraModel;
using astro_test::CollectingSink;

// Image size used for the overlay and as the limit for star positions: x must stay below 384 and y
// below 288, so 383.99 and 287.99 are accepted while 384.00 and 288.00 are faults.
constexpr int width = 384;
constexpr int height = 288;

// Members are initialised in the order they are declared, so bytes has to stay ahead of view,
// whose initialiser takes the address of the buffer.
struct Image {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(width * height, 0);
    core::GreyView view{bytes.data(), width, height, width};
};

astro::ReferenceHeader header_for(astro::OperationMode mode) {
    // star_count is left at its default, which the writer prints as -1, the mark for reading star
    // lines up to the end of the file. Callers that want a fixed count set it afterwards.
    astro::ReferenceHeader h;
    h.mode = mode;
    h.year = 2026, h.month = 12, h.day = 18;
    h.hour = 21, h.minute = 4, h.second = 30;
    h.drift_a_deg = 12.5f, h.drift_b_deg = -3.25f, h.drift_c = 1.5f;
    // Noise level 12 and the diameters 6.0 and 1.5 differ from the reader's defaults of 10, 5 and
    // 2, so a read-back test can tell a value taken from the file from a default.
    h.noise_level = 12;
    h.max_star_diameter_px = 6.0f;
    h.min_star_diameter_px = 1.5f;
    h.video_brightness = 120;
    h.video_contrast = 90;
    return h;
}

// A complete file of n stars seen by the synthetic camera.
std::string file_text(astro::OperationMode mode = astro::OperationMode::unguided, int n = 30,
                      int declared = -2) {
    const CameraModel model;
    auto plate = astro_test::make_plate();
    // The stars depend on the model and on n, so a test can call place_stars again with the same
    // arguments to get the plate the text was written from.
    astro_test::place_stars(*plate, model, n);
    plate->site_code = 3;
    plate->longitude_deg = 13.5f;
    plate->latitude_deg = 52.25f;
    plate->altitude_m = 40;
    plate->x0_px = 192, plate->y0_px = 144;
    plate->order = 3;
    astro::ReferenceHeader header = header_for(mode);
    // -2 stands for "declare as many as are written". It can't be -1, because that value has a
    // meaning of its own in the file and is passed through to the header.
    header.star_count = declared == -2 ? n : declared;
    char text[1024];
    EXPECT_TRUE(astro::format_reference_header(*plate, header, text, sizeof text));
    // The header is copied out here because the loop below reuses the same buffer for the star
    // lines.
    std::string file = text;
    for (int i = 0; i < n; ++i) {
        // Star numbers in the file start at 1, so stars[4] becomes RefStar5. The true argument
        // makes the writer print a pixel sum of 0 as "---".
        EXPECT_TRUE(astro::format_reference_star(i + 1, plate->stars[i], true, text, sizeof text));
        file += text;
    }
    return file;
}

// Replaces the first line that starts with prefix (the whole line); an empty replacement deletes
// it.
std::string replace_line(std::string text, const std::string& prefix, const std::string& line) {
    size_t at = 0;
    // rfind with position 0 can match at the very start only, which makes it a starts-with check.
    // The first line needs this case because no newline stands before it.
    if (text.rfind(prefix, 0) != 0) {
        // The newline in front ties the match to the start of a line, so a prefix that occurs in
        // the middle of another line is not taken.
        at = text.find("\n" + prefix);
        EXPECT_NE(at, std::string::npos) << prefix;
        // A missing prefix marks the running test as failed but still hands back the text
        // unchanged, since ASSERT macros can't be used in a function that returns a value.
        if (at == std::string::npos) return text;
        // Steps over the newline that was matched, so that the previous line keeps its ending.
        at += 1;
    }
    const size_t end = text.find('\n', at);
    // The old line goes together with its newline, and a non-empty replacement brings a new one,
    // so a deletion leaves no blank line behind. The replacement may hold a newline itself and so
    // put two lines in place of one.
    text.replace(at, end - at + 1, line.empty() ? "" : line + "\n");
    return text;
}

// Everything one call of load fills in, kept together so that a test can look at the result flag,
// the plate, the settings and the messages of the same run.
struct Loaded {
    bool ok = false;
    std::unique_ptr<astro::Plate> plate = astro_test::make_plate();
    astro::MappingState state;
    astro::ReferenceSettings settings;
    astro::PlateQuality quality;
    CollectingSink sink;
    Image overlay;
};

std::unique_ptr<Loaded> load(const std::string& text) {
    auto result = std::make_unique<Loaded>();
    // The text goes straight to the reader without a file on disk; "test.ref" is just the name
    // that appears in the messages. ReferenceRead refers to the caller's objects, so the results
    // end up in the members of result.
    result->ok = astro::load_reference_stars(
        text, "test.ref", *result->plate,
        astro::ReferenceRead{result->state, result->settings, result->quality},
        result->overlay.view, result->sink);
    return result;
}

// Builds the message as a single sink entry, although it covers several lines of text. Entries in
// sink.lines are messages, not text lines, which is why tests can expect exactly one after a
// fault. The seven spaces align the detail under the text after "ERROR: ".
std::string corrupt(const char* message) {
    return std::string("\nERROR: The reference star file 'test.ref' is corrupt.\n       ") +
           message + "\n";
}

// Shared by all star-line faults: unlike the header messages it doesn't say which field or which
// star was wrong.
const char* const invalid_entries =
    "\nERROR: The reference star file 'test.ref' contains invalid entries!\n";

// Writes a drifting-mode file, which has the date, time and drift lines, and checks the values
// that come back. Numbers such as 13.5, 52.25 and -3.25 are exact in binary and fit the printed
// decimals, so they can be compared for equality.
TEST(ReferenceStarFile, WrittenFileReadsBack) {
    const std::string text = file_text(astro::OperationMode::drifting, 30);
    auto r = load(text);
    // Stops here on failure and prints the messages, because the checks below index into the
    // sink's entries.
    ASSERT_TRUE(r->ok) << r->sink.all();
    EXPECT_EQ(r->sink.lines[0], "ok!\n");
    EXPECT_EQ(r->sink.lines[1], "Computing plate constants ... ok!\n\n");
    EXPECT_EQ(r->sink.lines[2], "Operation mode          : drifting\n");
    EXPECT_EQ(r->plate->site_code, 3);
    EXPECT_EQ(r->plate->longitude_deg, 13.5f);
    EXPECT_EQ(r->plate->latitude_deg, 52.25f);
    EXPECT_EQ(r->plate->altitude_m, 40);
    EXPECT_EQ(r->plate->star_count, 30);
    EXPECT_EQ(r->plate->order, 3);
    EXPECT_EQ(r->state.mode, astro::OperationMode::drifting);
    EXPECT_EQ(r->state.reference_year, 2026);
    EXPECT_EQ(r->state.reference_day, 18);
    EXPECT_EQ(r->state.reference_second, 30);
    EXPECT_EQ(r->state.drift_b_deg, -3.25f);
    EXPECT_EQ(r->settings.noise_level, 12);
    EXPECT_EQ(r->settings.max_star_diameter_px, 6.0f);
    EXPECT_EQ(r->settings.min_star_diameter_px, 1.5f);
    EXPECT_EQ(r->settings.video_brightness, 120);
    EXPECT_EQ(r->settings.video_contrast, 90);
    // The writer takes the centre from the plate's x0_px; the reader also delivers it in the
    // settings.
    EXPECT_EQ(r->settings.centre_x_px, 192.0f);
    // The star lines keep four decimals of the catalog position and two of the image position.
    const CameraModel model;
    // Builds the stars a second time with the same model and count, to have the unrounded values
    // for comparison.
    auto original = astro_test::make_plate();
    astro_test::place_stars(*original, model, 30);
    for (int i = 0; i < 30; ++i) {
        // The tolerances are half a unit of the last printed decimal: 5e-5 for four decimals and
        // 5e-3 for two. A right ascension of 5.12346, for example, is printed as 5.1235 and is off
        // by 0.00004.
        EXPECT_NEAR(r->plate->stars[i].ra_hours, original->stars[i].ra_hours, 5e-5);
        EXPECT_NEAR(r->plate->stars[i].x, original->stars[i].x, 5e-3);
        // The pixel sum is a whole number in the file, so nothing is lost to rounding.
        EXPECT_EQ(r->plate->stars[i].sum, original->stars[i].sum);
    }
    EXPECT_GT(r->quality.frame_size_deg, 20);
    EXPECT_LT(r->quality.mean_l1o_arcmin, 0.1f);
    // A photometric calibration came out and was reported.
    EXPECT_NEAR(r->plate->photometric_slope, -2.5f, 0.1f);
    EXPECT_NE(r->sink.all().find("Photometric equation    : "), std::string::npos);
}

// Covers the path through a real file. Here the progress text "Reading reference star positions
// ... " comes first and "ok!" follows as a second entry, whereas load, which starts from text, has
// "ok!" as its first entry.
TEST(ReferenceStarFile, ReadsAFileAndReportsAMissingOne) {
    // The process id in the name keeps test processes that run at the same time from sharing one
    // file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("astro_reader_test-" + std::to_string(getpid()) + ".ref");
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        const std::string text = file_text(astro::OperationMode::guided, 12);
        std::fputs(text.c_str(), f);
        // Closing flushes the buffered text to disk; the reader opens the same path next and could
        // otherwise find an incomplete file.
        std::fclose(f);
    }
    auto plate = astro_test::make_plate();
    astro::MappingState state;
    astro::ReferenceSettings settings;
    astro::PlateQuality quality;
    CollectingSink sink;
    Image overlay;
    const astro::ReferenceRead out{state, settings, quality};
    EXPECT_TRUE(astro::read_reference_stars(path.c_str(), *plate, out, overlay.view, sink));
    EXPECT_EQ(sink.lines[0], "Reading reference star positions ... ");
    EXPECT_EQ(sink.lines[1], "ok!\n");
    EXPECT_EQ(state.mode, astro::OperationMode::guided);
    // Cleans up and also sets up the second half: the same path now names a file that doesn't
    // exist.
    std::filesystem::remove(path);

    CollectingSink missing;
    EXPECT_FALSE(astro::read_reference_stars(path.c_str(), *plate, out, overlay.view, missing));
    // The progress text is already out when opening fails, so the error is the second entry. The
    // fatal check guards the index 1 below.
    ASSERT_EQ(missing.lines.size(), 2u);
    EXPECT_EQ(missing.lines[1],
              "\nERROR: Could not open reference star file '" + path.string() + "' for read!\n");
}

// Each case changes one line of a valid unguided file and expects one message. Unguided files
// carry the date and time but no drift line, so the drift faults have a test of their own.
TEST(ReferenceStarFile, HeaderFaults) {
    struct Case {
        const char* key;  // line to replace
        const char* line; // replacement ("" deletes the line)
        const char* message;
    };
    // Most values lie just outside a limit whose inner side AcceptedHeaderValues covers: longitude
    // -180 is refused but 180 accepted, years run from 1990 to 2099, 2023 has no 29 February. Keys
    // must match in case. "nan" needs its own row because it compares false with both limits.
    // "NoiseLvl" is no known optional key, so it ends the optional settings and is read where
    // VideoBrightness is due. The twenty-digit star count is too large for 64 bits and must be
    // refused, not wrapped.
    const Case cases[] = {
        {"SiteCode", "", "Invalid site code!"},
        {"SiteCode", "Sitecode 3", "Invalid site code!"},
        {"SiteCode", "SiteCode -1", "Invalid site code!"},
        {"SiteCode", "SiteCode three", "Invalid site code!"},
        {"SiteCode", "SiteCode 3.5", "Invalid site code!"},
        {"Longitude", "Longitude -180", "Invalid geographic coordinates!"},
        {"Longitude", "Longitude 180.5", "Invalid geographic coordinates!"},
        {"Longitude", "Longitude east", "Invalid geographic coordinates!"},
        {"Longitude", "Longitude nan", "Invalid geographic coordinates!"},
        {"Longitude", "", "Invalid geographic coordinates!"},
        {"Latitude", "Latitude 90.1", "Invalid geographic coordinates!"},
        {"Latitude", "Lattitude 50", "Invalid geographic coordinates!"},
        {"Altitude", "Altitude 5001", "Invalid geographic coordinates!"},
        {"Altitude", "Altitude -1", "Invalid geographic coordinates!"},
        {"OperationMode", "OperationMode Unguided", "Invalid operation mode!"},
        {"OperationMode", "Operationmode unguided", "Invalid operation mode!"},
        {"ReferenceDate", "", "Invalid reference date or time!"},
        {"ReferenceDate", "ReferenceDate 2100 1 1", "Invalid reference date or time!"},
        {"ReferenceDate", "ReferenceDate 1989 12 31", "Invalid reference date or time!"},
        {"ReferenceDate", "ReferenceDate 2026 12 0", "Invalid reference date or time!"},
        {"ReferenceDate", "ReferenceDate 2026 13 1", "Invalid reference date or time!"},
        {"ReferenceDate", "ReferenceDate 2023 2 29", "Invalid reference date or time!"},
        {"ReferenceDate", "ReferenceDate 2026 4 31", "Invalid reference date or time!"},
        {"ReferenceDate", "ReferenceDate 2026 12", "Invalid reference date or time!"},
        {"ReferenceTime", "ReferenceTime 24 0 0", "Invalid reference date or time!"},
        {"ReferenceTime", "ReferenceTime 12 60 0", "Invalid reference date or time!"},
        {"ReferenceTime", "ReferenceTime 12 0 60", "Invalid reference date or time!"},
        {"ReferenceTime", "ReferenceTime 12 x 0", "Invalid reference date or time!"},
        {"ReferenceTime", "", "Invalid reference date or time!"},
        {"NoiseLevel", "NoiseLevel 0", "Invalid noise level!"},
        {"NoiseLevel", "NoiseLevel 51", "Invalid noise level!"},
        {"NoiseLevel", "NoiseLevel ten", "Invalid noise level!"},
        {"MaxStarDiameter", "MaxStarDiameter 1.9", "Invalid maximum star diameter!"},
        {"MaxStarDiameter", "MaxStarDiameter 10.1", "Invalid maximum star diameter!"},
        {"MinStarDiameter", "MinStarDiameter 0.9", "Invalid minimum star diameter!"},
        {"MinStarDiameter", "MinStarDiameter 5.1", "Invalid minimum star diameter!"},
        {"VideoBrightness", "VideoBrightness 256", "Invalid video brightness!"},
        {"VideoBrightness", "Videobrightness 100", "Invalid video brightness!"},
        {"VideoBrightness", "", "Invalid video brightness!"},
        {"NoiseLevel", "NoiseLvl 12", "Invalid video brightness!"},
        {"VideoContrast", "VideoContrast -1", "Invalid video contrast!"},
        {"VideoContrast", "", "Invalid video contrast!"},
        {"CenterOfPlate", "CentreOfPlate 192 144", "Invalid center of plate!"},
        {"CenterOfPlate", "CenterOfPlate 192 middle", "Invalid center of plate!"},
        {"OrderOfPlateConstants", "OrderOfPlateConstants 0", "Invalid order of plate constants!"},
        {"OrderOfPlateConstants", "OrderOfPlateConstants 4", "Invalid order of plate constants!"},
        {"NumOfRefStars", "NumOfRefStars 3", "Invalid number of reference stars!"},
        {"NumOfRefStars", "NumOfRefStars 100000", "Invalid number of reference stars!"},
        {"NumOfRefStars", "NumOfRefStars -2", "Invalid number of reference stars!"},
        {"NumOfRefStars", "NumOfRefStars many", "Invalid number of reference stars!"},
        {"NumOfRefStars", "NumOfRefStars 99999999999999999999",
         "Invalid number of reference stars!"},
        {"NumOfRefStars", "", "Invalid number of reference stars!"},
    };
    const std::string valid = file_text();
    for (const Case& c : cases) {
        auto r = load(replace_line(valid, c.key, c.line));
        EXPECT_FALSE(r->ok) << c.line;
        // Calling back() on an empty vector is undefined, so an empty sink has to end the test
        // here.
        ASSERT_FALSE(r->sink.lines.empty()) << c.line;
        EXPECT_EQ(r->sink.lines.back(), corrupt(c.message)) << c.key << " -> " << c.line;
        // A header fault is the sole output: reading stops there, with no "ok!" and no second
        // error.
        EXPECT_EQ(r->sink.lines.size(), 1u) << c.line;
    }
}

TEST(ReferenceStarFile, EveryKeyMissingOrMisspelt) {
    // Each key of a drifting-mode file, left out or with its first letter in lower case. The
    // optional settings fall back to their defaults when left out; misspelt, they are taken for
    // the video brightness.
    struct Case {
        const char* key;
        const char* message; // nullptr: the file is still read
    };
    // Listed in the order of the file. Drifting mode is used because it has a DriftCorrection line
    // on top of what an unguided file holds.
    const Case missing[] = {
        {"SiteCode", "Invalid site code!"},
        {"Longitude", "Invalid geographic coordinates!"},
        {"Latitude", "Invalid geographic coordinates!"},
        {"Altitude", "Invalid geographic coordinates!"},
        {"OperationMode", "Invalid operation mode!"},
        {"ReferenceDate", "Invalid reference date or time!"},
        {"ReferenceTime", "Invalid reference date or time!"},
        {"DriftCorrection", "Invalid drift correction parameters!"},
        {"NoiseLevel", nullptr},
        {"MaxStarDiameter", nullptr},
        {"MinStarDiameter", nullptr},
        {"VideoBrightness", "Invalid video brightness!"},
        {"VideoContrast", "Invalid video contrast!"},
        {"CenterOfPlate", "Invalid center of plate!"},
        {"OrderOfPlateConstants", "Invalid order of plate constants!"},
        {"NumOfRefStars", "Invalid number of reference stars!"},
    };
    const std::string valid = file_text(astro::OperationMode::drifting);
    for (const Case& c : missing) {
        auto r = load(replace_line(valid, c.key, ""));
        if (c.message == nullptr) {
            EXPECT_TRUE(r->ok) << c.key << ": " << r->sink.all();
            // A missing optional setting must not pass silently: the warning names the key.
            EXPECT_NE(r->sink.all().find(std::string("WARNING: ") + c.key + " not defined!"),
                      std::string::npos);
        } else {
            EXPECT_FALSE(r->ok) << c.key;
            EXPECT_EQ(r->sink.lines.back(), corrupt(c.message)) << c.key << " left out";
        }
        // Misspelt: the same key with a lower-case first letter.
        const size_t at = valid.find(c.key);
        std::string misspelt = valid;
        // Shifts an upper-case ASCII letter to lower case: 'S' is 83, and 83 - 65 + 97 gives 115,
        // 's'. This holds for keys that start with a capital, as those in the table do.
        misspelt[at] = static_cast<char>(misspelt[at] - 'A' + 'a');
        r = load(misspelt);
        EXPECT_FALSE(r->ok) << c.key;
        // Cases without a message of their own are the optional settings. Leaving them out is
        // fine, but misspelling them is an error, hence the fallback text.
        EXPECT_EQ(r->sink.lines.back(),
                  corrupt(c.message ? c.message : "Invalid video brightness!"))
            << c.key << " misspelt";
    }
}

TEST(ReferenceStarFile, DriftAndGuidedModeFaults) {
    const std::string drifting = file_text(astro::OperationMode::drifting);
    // The first value must be at least 0 and below 360; 90.5 is too much for the second and 30.5
    // for the third. The other rows have a value too few, a key with an extra letter, which shows
    // that a matching beginning is not enough, and a deleted line.
    for (const char* line :
         {"DriftCorrection 360 0 0", "DriftCorrection -0.1 0 0", "DriftCorrection 10 90.5 0",
          "DriftCorrection 10 0 30.5", "DriftCorrection 10 0", "DriftCorrections 10 0 0", ""}) {
        auto r = load(replace_line(drifting, "DriftCorrection", line));
        EXPECT_FALSE(r->ok) << line;
        EXPECT_EQ(r->sink.lines.back(), corrupt("Invalid drift correction parameters!")) << line;
    }
    // A guided file has no date or time; a date line there starts the optional settings.
    std::string guided = file_text(astro::OperationMode::guided);
    // The embedded newline puts a date line ahead of NoiseLevel and keeps the noise setting
    // itself.
    guided = replace_line(guided, "NoiseLevel", "ReferenceDate 2026 12 18\nNoiseLevel 12");
    auto r = load(guided);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->sink.lines.back(), corrupt("Invalid video brightness!"));
    // The first fault decides the message.
    std::string two = replace_line(file_text(), "SiteCode", "SiteCode -4");
    // This change lies further down the file than the bad site code, so it must not show up in the
    // message.
    two = replace_line(two, "VideoContrast", "VideoContrast 300");
    r = load(two);
    EXPECT_EQ(r->sink.lines.back(), corrupt("Invalid site code!"));
    // Empty text has no first line, which counts as a missing SiteCode.
    r = load("");
    EXPECT_EQ(r->sink.lines.back(), corrupt("Invalid site code!"));
}

TEST(ReferenceStarFile, AcceptedHeaderValues) {
    // Values on or just inside the limits, as a counterpart to HeaderFaults. The plate centre may
    // lie outside the image (-20, 1000), 29 February is valid in 2024, and a plus sign is allowed
    // before a number.
    const char* const cases[][2] = {
        {"Longitude", "Longitude 180"},
        {"Longitude", "Longitude -179.999"},
        {"Latitude", "Latitude -90"},
        {"Altitude", "Altitude 5000"},
        {"ReferenceDate", "ReferenceDate 2021 6 30"},
        {"ReferenceDate", "ReferenceDate 2099 12 31"},
        {"ReferenceDate", "ReferenceDate 1990 1 1"},
        {"ReferenceDate", "ReferenceDate 2024 2 29"},
        {"ReferenceTime", "ReferenceTime 23 59 59"},
        {"NoiseLevel", "NoiseLevel 50"},
        {"VideoBrightness", "VideoBrightness 0"},
        {"CenterOfPlate", "CenterOfPlate -20 1000"},
        {"NumOfRefStars", "NumOfRefStars 4"},
        {"SiteCode", "SiteCode +0"},
    };
    const std::string valid = file_text(astro::OperationMode::unguided, 30, 30);
    for (const auto& c : cases) {
        auto r = load(replace_line(valid, c[0], c[1]));
        // 4 is the smallest count the header check lets through. The load still fails, but later,
        // in the photometry; getting that message instead of the one about the number of stars is
        // the proof that the count was accepted.
        if (std::string(c[1]) == "NumOfRefStars 4") {
            // Only 4 stars are read; 4 brightness classes are too few for the photometry.
            EXPECT_EQ(r->sink.lines.back(),
                      "\nERROR: Reference star file 'test.ref' contains too few brightness "
                      "measurements!\n");
            continue;
        }
        EXPECT_TRUE(r->ok) << c[1] << ": " << r->sink.all();
    }
    // Optional lines in another order.
    std::string reordered = replace_line(valid, "NoiseLevel", "MinStarDiameter 3");
    // After the replacement above there are two MinStarDiameter lines for a moment: the new one in
    // the place of NoiseLevel and the old one further down.
    reordered = replace_line(reordered, "MaxStarDiameter", "NoiseLevel 20");
    // The value belongs to the prefix here. "MinStarDiameter" alone would hit the new line with 3,
    // which comes first; with 1.5 the old line is replaced. The final order is minimum 3, noise
    // 20, maximum 8.
    reordered = replace_line(reordered, "MinStarDiameter 1.5", "MaxStarDiameter 8");
    auto r = load(reordered);
    ASSERT_TRUE(r->ok) << r->sink.all();
    EXPECT_EQ(r->settings.noise_level, 20);
    EXPECT_EQ(r->settings.max_star_diameter_px, 8.0f);
    EXPECT_EQ(r->settings.min_star_diameter_px, 3.0f);
}

TEST(ReferenceStarFile, StarLineFaults) {
    const std::string valid = file_text(astro::OperationMode::unguided, 12);
    // The numbers after the key are limited to -5 to 10, -2 to 5, 0 to 100000 for the sum, 0 to
    // below 24 hours, -90 to 90 degrees, and the image size. The sum must be a plain integer or
    // exactly "---", so "1e3" and "--" fail. The empty string deletes the line, which leaves 11
    // star lines where the header declares 12.
    const char* const bad_lines[] = {
        "Star5 3.0 0.5 1000 5.5000 30.0000 100.00 100.00",
        "RefSta5 3.0 0.5 1000 5.5000 30.0000 100.00 100.00",
        "RefStar5 10.5 0.5 1000 5.5000 30.0000 100.00 100.00",
        "RefStar5 -5.1 0.5 1000 5.5000 30.0000 100.00 100.00",
        "RefStar5 3.0 5.5 1000 5.5000 30.0000 100.00 100.00",
        "RefStar5 3.0 -2.5 1000 5.5000 30.0000 100.00 100.00",
        "RefStar5 3.0 0.5 100001 5.5000 30.0000 100.00 100.00",
        "RefStar5 3.0 0.5 -1 5.5000 30.0000 100.00 100.00",
        "RefStar5 3.0 0.5 1e3 5.5000 30.0000 100.00 100.00",
        "RefStar5 3.0 0.5 -- 5.5000 30.0000 100.00 100.00",
        "RefStar5 3.0 0.5 1000 24.0000 30.0000 100.00 100.00",
        "RefStar5 3.0 0.5 1000 -0.0100 30.0000 100.00 100.00",
        "RefStar5 3.0 0.5 1000 5.5000 90.5000 100.00 100.00",
        "RefStar5 3.0 0.5 1000 5.5000 30.0000 384.00 100.00",
        "RefStar5 3.0 0.5 1000 5.5000 30.0000 -0.01 100.00",
        "RefStar5 3.0 0.5 1000 5.5000 30.0000 100.00 288.00",
        "RefStar5 3.0 x.y 1000 5.5000 30.0000 100.00 100.00",
        "RefStar5 3.0 0.5 1000 5.5000 30.0000 100.00",
        "RefStar5",
        "",
    };
    for (const char* line : bad_lines) {
        // The blank at the end of the key makes the number complete, so that RefStar5 can't match
        // a longer number that begins with 5.
        auto r = load(replace_line(valid, "RefStar5 ", line));
        EXPECT_FALSE(r->ok) << line;
        EXPECT_EQ(r->sink.lines.back(), invalid_entries) << line;
        EXPECT_EQ(r->sink.lines.size(), 1u) << line;
    }
    // The file ends inside the last line.
    std::string truncated = valid.substr(0, valid.size() - 20);
    // The 20 characters cut off are the newline, both image coordinates with their separators (14
    // characters) and the four decimals and point of the declination.
    auto r = load(truncated);
    EXPECT_EQ(r->sink.lines.back(), invalid_entries);
    // Reading to the end: a truncated last line is invalid too.
    truncated = replace_line(valid, "NumOfRefStars", "NumOfRefStars -1");
    // With -1 no number of lines is demanded, so the reader could take the broken line for the end
    // of the file. It must report it instead.
    r = load(truncated.substr(0, truncated.size() - 20));
    EXPECT_EQ(r->sink.lines.back(), invalid_entries);
}

TEST(ReferenceStarFile, AcceptedStarLines) {
    const std::string valid = file_text(astro::OperationMode::unguided, 12);
    // Limits that still count as valid, such as 383.99 and 287.99 for the image and 90 and -90
    // degrees for the declination. "RefStarX" shows that the part after "RefStar" need not be a
    // number.
    const char* const good_lines[] = {
        "RefStarX 3.0 0.5 1000 5.5000 30.0000 383.99 100.00",
        "RefStar5 10.0 5.0 100000 23.9999 90.0000 0.00 287.99",
        "RefStar5 -5.0 -2.0 0 0.0000 -90.0000 100.00 0.00",
    };
    for (const char* line : good_lines) {
        auto r = load(replace_line(valid, "RefStar5 ", line));
        EXPECT_TRUE(r->ok) << line << r->sink.all();
    }
    // "---" and 0 are the same: a star for position only.
    const std::string dashes =
        replace_line(valid, "RefStar5 ", "RefStar5  3.0  0.5   --- 5.5000 30.0000 100.00 100.00");
    const std::string zero =
        replace_line(valid, "RefStar5 ", "RefStar5  3.0  0.5     0 5.5000 30.0000 100.00 100.00");
    auto a = load(dashes);
    auto b = load(zero);
    ASSERT_TRUE(a->ok);
    ASSERT_TRUE(b->ok);
    // RefStar5 is element 4 of the plate; "---" is stored as 0.
    EXPECT_EQ(a->plate->stars[4].sum, 0);
    // Comparing the whole output shows that both spellings are treated alike in the report as well
    // as in the plate.
    EXPECT_EQ(a->sink.lines, b->sink.lines);
    EXPECT_NE(a->sink.all().find(" ---- ---"), std::string::npos);
}

TEST(ReferenceStarFile, ReadingToTheEnd) {
    // The header says -1 and order 3, and nine star lines follow, so both the count and the order
    // found in the plate are the reader's own results.
    std::string text = file_text(astro::OperationMode::unguided, 9, -1);
    auto r = load(text);
    ASSERT_TRUE(r->ok) << r->sink.all();
    EXPECT_EQ(r->plate->star_count, 9);
    EXPECT_EQ(r->plate->order, 2); // reduced: fewer than 11 stars

    // Exactly 4 star lines after -1 give a count of 4 (then too few for the photometry).
    r = load(file_text(astro::OperationMode::unguided, 4, -1));
    // The count is set even though the load fails, because the photometry runs after the star
    // lines have been read.
    EXPECT_EQ(r->plate->star_count, 4);
    EXPECT_FALSE(r->ok);

    // A declared count reads no further than that many lines.
    r = load(file_text(astro::OperationMode::unguided, 40, 25));
    ASSERT_TRUE(r->ok);
    // 40 lines are present and 25 declared; the remaining 15 are ignored without an error.
    EXPECT_EQ(r->plate->star_count, 25);
}

TEST(ReferenceStarFile, TableLimitWhenReadingToTheEnd) {
    // 100000 star lines after -1: the table holds 99999 and the rest is not read.
    std::string text = file_text(astro::OperationMode::guided, 0, -1);
    const std::string line = "RefStar1  4.0  0.5  1000   5.5000  30.0000 100.00 100.00\n";
    // The text grows to 100000 lines of 57 characters, about 5.7 MB; reserving once avoids
    // repeated copying while it grows.
    text.reserve(text.size() + 100000 * line.size());
    for (int i = 0; i < 100000; ++i) text += line;
    auto plate = astro_test::make_plate();
    astro::MappingState state;
    astro::ReferenceSettings settings;
    astro::PlateQuality quality;
    CollectingSink sink;
    // Calls the parser alone, since 100000 copies of one star can't give a plate fit or a
    // photometric line. It needs just the image size, not an image.
    ASSERT_TRUE(astro::parse_reference_stars(text, "test.ref", width, height, *plate,
                                             {state, settings, quality}, sink));
    EXPECT_EQ(plate->star_count, astro::max_reference_stars);
}

TEST(ReferenceStarFile, TooFewBrightnessMeasurements) {
    const char* const message =
        "\nERROR: Reference star file 'test.ref' contains too few brightness measurements!\n";
    // Only four stars with a pixel sum.
    std::string text = file_text(astro::OperationMode::guided, 12);
    // Removes the pixel sums of stars 5 to 12, which leaves four measurements.
    for (int i = 5; i <= 12; ++i) {
        const std::string key = "RefStar" + std::to_string(i) + " ";
        const size_t at = text.find(key);
        // Columns have a fixed width. After the key with its blank come 4 characters of magnitude,
        // a blank, 4 of the second value and another blank, 10 in all, and then the sum in 5.
        // Replacing 5 characters by 5 leaves the rest of the line in place.
        text.replace(at + key.size() + 10, 5, "  ---");
    }
    auto r = load(text);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->sink.lines.back(), message);
    // All stars in one 0.1-magnitude bin: one point.
    text = file_text(astro::OperationMode::guided, 12);
    for (int i = 1; i <= 12; ++i) {
        // The trailing blank matters here: "RefStar1" without it would also fit RefStar10,
        // RefStar11 and RefStar12.
        const std::string key = "RefStar" + std::to_string(i) + " ";
        const size_t at = text.find(key);
        // Overwrites the 4-character magnitude column. The sums stay different, but with a single
        // magnitude there is just one point and no line can be drawn through it.
        text.replace(at + key.size(), 4, " 3.0");
    }
    r = load(text);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->sink.lines.back(), message);
}

TEST(ReferenceStarFile, StarsOnOneLineFailTheFit) {
    // Every star on image row 100: the plate cannot be fitted. The reader reports the singular
    // matrix and fails instead of ending the program.
    std::string text = file_text(astro::OperationMode::guided, 12);
    for (int i = 1; i <= 12; ++i) {
        const std::string key = "RefStar" + std::to_string(i) + " ";
        const size_t at = text.find(key);
        // The image row is the last column of the line and 6 characters wide, so it is reached by
        // counting back from the newline. The image columns are left alone: the stars stay
        // distinct but have no spread in y, so the fit can't separate an effect of y from a
        // constant.
        const size_t end = text.find('\n', at);
        text.replace(end - 6, 6, "100.00");
    }
    auto r = load(text);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->sink.lines.back(), "GAUSSJ: Singular Matrix-2\n");
    // The progress message is already out when the solver reports, so it comes just before the
    // error. Whether the load worked is told by the return value, not by this "ok!".
    EXPECT_EQ(r->sink.lines[r->sink.lines.size() - 2], "Computing plate constants ... ok!\n\n");
}

TEST(ReferenceStarFile, DefaultsForMissingSettings) {
    std::string text = file_text(astro::OperationMode::unguided, 12);
    text = replace_line(text, "NoiseLevel", "");
    text = replace_line(text, "MaxStarDiameter", "");
    text = replace_line(text, "MinStarDiameter", "");
    auto r = load(text);
    ASSERT_TRUE(r->ok) << r->sink.all();
    // The warnings follow the "ok!" for reading and precede the plate constants, in a fixed order:
    // noise, maximum, minimum.
    EXPECT_EQ(r->sink.lines[0], "ok!\n");
    EXPECT_EQ(r->sink.lines[1], "WARNING: NoiseLevel not defined! Use standard value 10.\n");
    EXPECT_EQ(r->sink.lines[2], "WARNING: MaxStarDiameter not defined! Use standard value 5.\n");
    EXPECT_EQ(r->sink.lines[3], "WARNING: MinStarDiameter not defined! Use standard value 2.\n");
    EXPECT_EQ(r->sink.lines[4], "Computing plate constants ... ok!\n\n");
    EXPECT_EQ(r->settings.noise_level, 10);
    EXPECT_EQ(r->settings.max_star_diameter_px, 5.0f);
    EXPECT_EQ(r->settings.min_star_diameter_px, 2.0f);
    // Two ranges apply to the noise level. The file may hold 1 to 50, and 0 or 51 is a fault; an
    // accepted value is then limited to 5 to 30, so 1 becomes 5 and 50 becomes 30 without an
    // error.
    for (const auto& [given, used] : {std::pair{"1", 5}, std::pair{"4", 5}, std::pair{"17", 17},
                                      std::pair{"31", 30}, std::pair{"50", 30}}) {
        r = load(replace_line(file_text(), "NoiseLevel", std::string("NoiseLevel ") + given));
        ASSERT_TRUE(r->ok);
        EXPECT_EQ(r->settings.noise_level, used) << given;
    }
}

TEST(ReferenceStarWriter, ExactFormats) {
    auto plate = astro_test::make_plate();
    plate->site_code = 17;
    plate->longitude_deg = -71.5f;
    plate->latitude_deg = 50.125f;
    plate->altitude_m = 1200;
    // Fractions chosen to show rounding to whole pixels in both directions: 191.6 is written as
    // 192 and 144.4 as 144.
    plate->x0_px = 191.6f, plate->y0_px = 144.4f;
    plate->order = 2;
    char text[1024];
    ASSERT_TRUE(astro::format_reference_header(*plate, header_for(astro::OperationMode::drifting),
                                               text, sizeof text));
    EXPECT_STREQ(text, "SiteCode 17\n"
                       "Longitude -71.500000\n"
                       "Latitude 50.125000\n"
                       "Altitude 1200\n"
                       "OperationMode drifting\n"
                       "ReferenceDate 2026 12 18\n"
                       "ReferenceTime 21 4 30\n"
                       "DriftCorrection 12.500 -3.250 1.500\n"
                       "NoiseLevel 12\n"
                       "MaxStarDiameter 6.0\n"
                       "MinStarDiameter 1.5\n"
                       "VideoBrightness 120\n"
                       "VideoContrast 90\n"
                       "CenterOfPlate  192  144\n"
                       "OrderOfPlateConstants 2\n"
                       "NumOfRefStars -1\n");
    ASSERT_TRUE(astro::format_reference_header(*plate, header_for(astro::OperationMode::guided),
                                               text, sizeof text));
    // A guided header has neither ReferenceDate nor ReferenceTime; the next check shows that
    // NoiseLevel follows the mode directly, so the drift line is gone too.
    EXPECT_EQ(std::string(text).find("Reference"), std::string::npos);
    EXPECT_NE(std::string(text).find("OperationMode guided\nNoiseLevel 12\n"), std::string::npos);
    // 40 bytes can't hold the header. The writer must return false so that a caller doesn't store
    // a shortened one.
    EXPECT_FALSE(
        astro::format_reference_header(*plate, header_for(astro::OperationMode::guided), text, 40));

    // Values that need rounding in their columns: 3.14 becomes 3.1, 5.12346 becomes 5.1235 and
    // 12.345 becomes 12.35. -0.25 lies exactly halfway in binary and is printed as -0.2.
    const astro::ReferenceStar star{3.14f, -0.25f, 1234, 5.12346f, -30.5f, 12.345f, 287.5f};
    ASSERT_TRUE(astro::format_reference_star(7, star, false, text, sizeof text));
    EXPECT_STREQ(text, "RefStar7  3.1 -0.2  1234   5.1235 -30.5000  12.35 287.50\n");
    const astro::ReferenceStar position_only{3.0f, 0.5f, 0, 5.0f, 30.0f, 1.0f, 2.0f};
    // With the flag set, a sum of 0 is printed as "---"; without it, as 0. Both fill the same 5
    // characters, so the columns to the right don't move.
    ASSERT_TRUE(astro::format_reference_star(12, position_only, true, text, sizeof text));
    EXPECT_STREQ(text, "RefStar12  3.0  0.5   ---   5.0000  30.0000   1.00   2.00\n");
    ASSERT_TRUE(astro::format_reference_star(12, position_only, false, text, sizeof text));
    EXPECT_STREQ(text, "RefStar12  3.0  0.5     0   5.0000  30.0000   1.00   2.00\n");
}

TEST(ReferenceStarWriter, NightFileWrittenByTheDetectionProgramReadsBack) {
    // The detection program's file: header with -1 and star lines appended pass by pass.
    const auto path = std::filesystem::temp_directory_path() /
                      ("astro_writer_test-" + std::to_string(getpid()) + ".ref");
    const CameraModel model;
    auto plate = astro_test::make_plate();
    astro_test::place_stars(*plate, model, 15);
    plate->x0_px = 192, plate->y0_px = 144, plate->order = 3;
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(
        astro::write_reference_header(*plate, header_for(astro::OperationMode::unguided), f));
    // Stars can be appended one at a time because the header says -1: the count needn't be known
    // when the header is written and the header is never changed later.
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(astro::write_reference_star(f, i + 1, plate->stars[i]));
    std::fclose(f);
    auto read = astro_test::make_plate();
    astro::MappingState state;
    astro::ReferenceSettings settings;
    astro::PlateQuality quality;
    CollectingSink sink;
    Image overlay;
    EXPECT_TRUE(astro::read_reference_stars(path.c_str(), *read, {state, settings, quality},
                                            overlay.view, sink))
        << sink.all();
    // Nothing in the file states 15; the reader gets it by counting lines.
    EXPECT_EQ(read->star_count, 15);
    EXPECT_EQ(state.reference_hour, 21);
    std::filesystem::remove(path);
}

TEST(ReferenceStarWriter, NewFileName) {
    struct Case {
        const char* configured;
        const char* expected;
    };
    // The new name is the date plus ".ref", without a directory. If the configured file has that
    // same name, whatever its directory (slash or backslash) and upper or lower case, the
    // extension becomes ".re2" so that the two stay apart. The whole name must agree:
    // "0261218.ref" and "20261218.ref.old" don't count as equal.
    const Case cases[] = {
        {"C:\\stelor\\20261218.REF", "20261218.re2"},
        {"/data/20261218.ref", "20261218.re2"},
        {"20261218.Ref", "20261218.re2"},
        {"/data/20261217.ref", "20261218.ref"},
        {"0261218.ref", "20261218.ref"},
        {"", "20261218.ref"},
        {"/data/20261218.ref.old", "20261218.ref"},
    };
    for (const Case& c : cases) {
        char name[32];
        astro::new_reference_file_name(2026, 12, 18, c.configured, name, sizeof name);
        EXPECT_STREQ(name, c.expected) << c.configured;
    }
    char name[32];
    // A null configured name is allowed and means there is nothing to clash with. Month and day
    // are padded to two digits: 1 and 2 give 0102.
    astro::new_reference_file_name(2027, 1, 2, nullptr, name, sizeof name);
    EXPECT_STREQ(name, "20270102.ref");
}

} // namespace

namespace {

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Text that ends in a newline gives no empty last element, because start has then reached the
    // size. "a\n\n" gives "a" and "", so blank lines inside the report still count.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // A last line without a newline is kept as it is. Two texts that differ just in the final
        // newline therefore split into the same lines.
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(ReferenceStarFile, ReportOfASimulatedFileMatchesTheExpectedText) {
    // A drifting-mode file of 16 stars from the simulated camera (star lines up to the end of
    // the file), read from disk; the whole start-up output is compared line by line.
    const std::string dir = std::string(STELOR_SOURCE_DIR) + "/tests/common/astro/data/";
    // Binary mode delivers the bytes unchanged, so line endings take part in the comparison.
    std::FILE* f = std::fopen((dir + "simulated_report.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string expected;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) expected.append(buffer, n);
    std::fclose(f);

    auto plate = astro_test::make_plate();
    astro::MappingState state;
    astro::ReferenceSettings settings;
    astro::PlateQuality quality;
    CollectingSink sink;
    Image overlay;
    ASSERT_TRUE(astro::read_reference_stars((dir + "simulated.ref").c_str(), *plate,
                                            {state, settings, quality}, overlay.view, sink));
    // The messages are joined before splitting, since one sink entry may hold several lines or
    // part of one, such as the progress text completed by "ok!".
    const auto got = split_lines(sink.all());
    const auto want = split_lines(expected);
    // Must be fatal: the loop below indexes got with the size of want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
    EXPECT_EQ(quality.frame_size_deg, 28);
    EXPECT_EQ(plate->star_count, 16);
}

} // namespace
