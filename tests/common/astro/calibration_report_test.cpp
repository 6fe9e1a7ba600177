// The calibration report's texts and layout, the 300-star limit, and the coordinate grid.
#include "synthetic_plate.h"

#include "common/astro/compute_plate.h"
#include "common/astro/coordinate_grid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using astro_test::CameraModel;
using astro_test::CollectingSink;

// A test picture whose pixels all start at 7, a value the drawing never uses (it writes 0 and
// 255), so a pixel left untouched shows up in the checks.
struct Image {
    Image(int w = 384, int h = 288)
        : bytes(static_cast<size_t>(w * h), 7), view{bytes.data(), w, h, w} {}
    // Must stay declared before view: members are initialised in this order, and view takes
    // bytes.data().
    std::vector<std::uint8_t> bytes;
    core::GreyView view;
};

// Fixed settings that the report prints back; TextsOfTheUnguidedReport expects these same numbers
// in its head lines. Only the centre follows the camera model, so that it agrees with the placed
// stars.
astro::ReferenceSettings settings_for(const CameraModel& model) {
    astro::ReferenceSettings s;
    s.noise_level = 12;
    s.max_star_diameter_px = 6.0f;
    s.min_star_diameter_px = 1.5f;
    s.video_brightness = 130;
    s.video_contrast = 99;
    s.centre_x_px = static_cast<float>(model.centre_x);
    s.centre_y_px = static_cast<float>(model.centre_y);
    return s;
}

// Month, day, minute and second include one-digit values, so the expected "2026/12/08" and
// "20:05:09" also prove the zero padding.
astro::MappingState unguided_state() {
    astro::MappingState state;
    state.mode = astro::OperationMode::unguided;
    state.reference_year = 2026, state.reference_month = 12, state.reference_day = 8;
    state.reference_hour = 20, state.reference_minute = 5, state.reference_second = 9;
    return state;
}

// Writes a fixed site into the plate, runs compute_plate and returns the lines collected by the
// sink; quality is filled for the caller. A failed run is recorded without stopping, so the caller
// still goes on to check whatever lines came back.
std::vector<std::string> report_for(astro::Plate& plate, const astro::MappingState& state,
                                    const CameraModel& model, astro::PlateQuality& quality) {
    plate.longitude_deg = 13.5f;
    plate.latitude_deg = 52.25f;
    plate.altitude_m = 40;
    plate.site_code = 7;
    CollectingSink sink;
    Image overlay;
    EXPECT_TRUE(astro::compute_plate(plate, state, core::CivilTime{}, settings_for(model),
                                     overlay.view, sink, quality));
    return sink.lines;
}

TEST(CalibrationReport, TextsOfTheUnguidedReport) {
    const CameraModel model;
    auto plate = astro_test::make_plate();
    astro_test::place_stars(*plate, model, 12);
    // Index 3 is RefStar4. A star with no sum has no measured brightness, and its line must show
    // dashes, which the loop below checks.
    plate->stars[3].sum = 0;
    plate->order = 3;
    astro::PlateQuality quality;
    const auto lines = report_for(*plate, unguided_state(), model, quality);
    const std::vector<std::string> head = {
        "Operation mode          : unguided\n",
        "Reference date          : 2026/12/08\n",
        "Reference time          : 20:05:09\n",
        "Site code               : 7\n",
        "Longitude               : 13.500000 \370\n",
        "Latitude                : 52.250000 \370\n",
        "Altitude                : 40 m\n",
        "Noise Level             : 12\n",
        "Maximum Star Diameter   : 6.0\n",
        "Minimum Star Diameter   : 1.5\n",
        "Video brightness        : 130\n",
        "Video contrast          : 99\n",
        "Order of plate constants: 3\n",
        "Center of plate RA      : 5.5000 h\n",
        "Center of plate DE      : 30.0000 \370\n",
    };
    // 15 head lines, 2 for altitude and azimuth, 12 stars, 1 mean and 3 photometric lines make 33.
    // The assertion stops the test here if there are fewer, because the fixed indices below reach
    // lines[32].
    ASSERT_GE(lines.size(), head.size() + 2 + 12 + 1 + 3);
    for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]);
    // Altitude and azimuth of 5.5 h, +30 degrees from 52.25 N, 13.5 E on 2026-12-08 20:05:09,
    // about 2 h 50 min before the meridian: high in the east.
    float alt = 0, az = 0;
    ASSERT_EQ(std::sscanf(lines[15].c_str(), "Center of plate Alt     : %f \370\n", &alt), 1);
    ASSERT_EQ(std::sscanf(lines[16].c_str(), "Center of plate Az      : %f \370\n", &az), 1);
    EXPECT_NEAR(alt, plate->centre_alt_deg, 0.05f);
    EXPECT_NEAR(az, plate->centre_az_deg, 0.05f);
    // These ranges do not depend on the plate's own fields, so a report and a plate that share the
    // same wrong value still fail. Azimuth runs from north through east: counted from the south,
    // the same direction would fall between 270 and 315.
    EXPECT_GT(alt, 45.0f);
    EXPECT_LT(alt, 70.0f);
    EXPECT_GT(az, 90.0f);
    EXPECT_LT(az, 135.0f);
    for (int i = 0; i < 12; ++i) {
        const std::string& line = lines[17 + i];
        char prefix[64];
        // The padding shrinks as the number grows: 11 characters of "O-C RefStar", then one digit
        // and two blanks or two digits and one blank, then ten blanks, put the colon at index 24
        // either way.
        std::snprintf(prefix, sizeof prefix, "O-C RefStar%i%s          : msqe=", i + 1,
                      i + 1 < 10 ? "  " : " ");
        // rfind with position 0 can match only at the start of the line, so this is a "starts
        // with" test.
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, "  (B-V=%5.2f mag)\n", plate->stars[i].bv);
        EXPECT_EQ(line.substr(line.size() - std::string(suffix).size()), suffix) << line;
        // Checked both ways: the dashes must appear for the star without a sum and for no other.
        EXPECT_EQ(line.find(" ---- ---") != std::string::npos, i == 3) << line;
    }
    EXPECT_EQ(lines[29].rfind("Mean Squared O-C        : msqe=", 0), 0u);
    // The blank line after the mean belongs to the same string, so it does not shift the indices
    // that follow.
    EXPECT_EQ(lines[29].substr(lines[29].size() - 2), "\n\n");
    EXPECT_EQ(lines[30].rfind("Photometric equation    : ", 0), 0u);
    EXPECT_EQ(lines[31].rfind("Color index correction  : ", 0), 0u);
    EXPECT_EQ(lines[32].rfind("Nominal lim. magnitude  : ", 0), 0u);
    EXPECT_EQ(lines.size(), 33u);
    // Every line puts its colon in the same column.
    for (const std::string& line : lines) EXPECT_EQ(line.find(':'), 24u) << line;
}

TEST(CalibrationReport, ModeBlocks) {
    const CameraModel model;
    auto plate = astro_test::make_plate();
    astro_test::place_stars(*plate, model, 8);
    astro::PlateQuality quality;
    // The date is left at its defaults: in guided mode the site code must follow the mode
    // directly, with no date or time lines.
    astro::MappingState guided;
    guided.mode = astro::OperationMode::guided;
    auto lines = report_for(*plate, guided, model, quality);
    EXPECT_EQ(lines[0], "Operation mode          : guided\n");
    EXPECT_EQ(lines[1], "Site code               : 7\n");

    astro::MappingState drifting = unguided_state();
    drifting.mode = astro::OperationMode::drifting;
    drifting.drift_a_deg = 40.0f, drifting.drift_b_deg = -25.5f, drifting.drift_c = 0.5f;
    // The plate has already been through one computation, so its stars are placed afresh for the
    // second.
    astro_test::place_stars(*plate, model, 8);
    lines = report_for(*plate, drifting, model, quality);
    EXPECT_EQ(lines[0], "Operation mode          : drifting\n");
    EXPECT_EQ(lines[1], "Reference date          : 2026/12/08\n");
    EXPECT_EQ(lines[2], "Reference time          : 20:05:09\n");
    EXPECT_EQ(lines[3], "Drift correction        : 40.000\370 -25.500\370 0.500\370\n");
    EXPECT_EQ(lines[4], "Site code               : 7\n");
}

TEST(CalibrationReport, ThreeHundredAndOneStars) {
    const CameraModel model;
    auto plate = astro_test::make_plate();
    astro_test::place_stars(*plate, model, 301);
    // The shift is 3 arcminutes on the 301st star, which has no line of its own.
    plate->stars[300].dec_deg += 0.05f; // only the means can show the last star
    plate->order = 3;
    astro::PlateQuality quality;
    const auto lines = report_for(*plate, unguided_state(), model, quality);
    int star_lines = 0;
    size_t dots = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("O-C RefStar", 0) == 0) ++star_lines;
        if (lines[i] == "...\n") dots = i;
    }
    EXPECT_EQ(star_lines, 300);
    // dots is unsigned, so the subtractions below would wrap around if the "..." line were
    // missing.
    ASSERT_GT(dots, 0u);
    EXPECT_EQ(lines[dots - 1].rfind("O-C RefStar300          : ", 0), 0u);
    EXPECT_EQ(lines[dots - 300].rfind("O-C RefStar1            : ", 0), 0u);
    EXPECT_EQ(lines[dots - 291].rfind("O-C RefStar10           : ", 0), 0u);
    // Above 300 stars the error is the O-C itself: both columns agree, line by line and in the
    // means.
    float msqe = 0, l1o = 0, mag = 0;
    for (size_t i = dots - 300; i < dots; ++i) {
        const std::string& line = lines[i];
        const size_t m = line.find("msqe="), l = line.find("l1o=");
        // Compares the six printed characters after each label, skipping the 5 of "msqe=" and the
        // 4 of "l1o=".
        EXPECT_EQ(line.substr(m + 5, 6), line.substr(l + 4, 6)) << line;
    }
    ASSERT_EQ(std::sscanf(lines[dots + 1].c_str(),
                          "Mean Squared O-C        : msqe=%f'  l1o=%f'  %f mag", &msqe, &l1o, &mag),
              3);
    EXPECT_EQ(msqe, l1o);
    EXPECT_GT(msqe, 0.0f);
    // The printed means agree only to their printed digits; this compares the values behind them.
    EXPECT_NEAR(quality.mean_l1o_arcmin, quality.mean_oc_arcmin, 1e-6);
}

TEST(CoordinateGrid, LinesOnAnEquatorialField) {
    // A 3-degree field centred on the equator, north up: declination lines every degree,
    // including the equator itself, and no marks on the first or last grid row and column.
    CameraModel model;
    model.ra0_hours = 2.03;
    model.dec0_deg = 0.0;
    // One degree is 100 pixels, hence the expected rows 44, 144 and 244. The field is 3.84 by 2.88
    // degrees.
    model.scale_deg_per_px = 0.01;
    model.rotation_deg = 0.0;
    model.k_per_px2 = 0.0;
    auto plate = astro_test::make_plate();
    astro_test::place_stars(*plate, model, 20);
    plate->order = 1;
    CollectingSink sink;
    Image overlay;
    astro::PlateQuality quality;
    ASSERT_TRUE(astro::compute_plate(*plate, astro::MappingState{}, core::CivilTime{},
                                     settings_for(model), overlay.view, sink, quality));
    EXPECT_EQ(quality.frame_size_deg, 3);
    // The fit is done and its constants stay in the plate; without stars no markers are drawn, so
    // every marked pixel belongs to the grid.
    plate->star_count = 0;
    astro::draw_coordinate_grid(*plate, quality, overlay.view);
    std::vector<int> marked_rows;
    for (int y = 0; y < 288; ++y)
        if (overlay.view.row(y)[192] == 255) marked_rows.push_back(y);
    // Declination +1, 0 and -1 cross the centre column; the image top is north.
    ASSERT_EQ(marked_rows.size(), 3u);
    EXPECT_NEAR(marked_rows[0], 44, 2);
    EXPECT_NEAR(marked_rows[1], 144, 2);
    EXPECT_NEAR(marked_rows[2], 244, 2);
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 384; ++x) {
            const std::uint8_t v = overlay.view.row(y)[x];
            // Fails on any leftover 7, so the whole picture must have been cleared. ASSERT ends
            // the test at the first bad pixel instead of reporting up to 110592 of them.
            ASSERT_TRUE(v == 0 || v == 255);
            if (y == 0 || x == 0 || y >= 286 || x >= 382) {
                ASSERT_EQ(v, 0) << x << " " << y;
            }
        }
    // Right ascension lines every 0.1 h (1.5 degrees) along the centre row.
    int ra_marks = 0;
    // Row 100 lies between the declination lines near rows 44 and 144, so only right ascension
    // lines are counted. The next one, 1.9 h, is 195 pixels from the centre, just outside the half
    // width of 192.
    for (int x = 0; x < 384; ++x) ra_marks += overlay.view.row(100)[x] == 255;
    EXPECT_EQ(ra_marks, 2);
}

TEST(CoordinateGrid, StarMarkersScaleWithTheirError) {
    const CameraModel model;
    auto plate = astro_test::make_plate();
    astro_test::place_stars(*plate, model, 3);
    plate->stars[0].x = 50, plate->stars[0].y = 50;
    plate->stars[1].x = 150.7f, plate->stars[1].y = 80.2f;
    plate->stars[2].x = 383.9f, plate->stars[2].y = 287.9f;
    plate->position_error_arcmin[0] = 0.1f;  // size 1: the centre only
    plate->position_error_arcmin[1] = 2.0f;  // size 6
    plate->position_error_arcmin[2] = 50.0f; // size 7, clipped at the corner
    astro::PlateQuality quality;
    // No fit is run here, so the errors and the quality are set by hand. With a mean of 1 the
    // errors are also multiples of the mean.
    quality.mean_l1o_arcmin = 1.0f;
    quality.frame_size_deg = 29;
    Image overlay;
    astro::draw_coordinate_grid(*plate, quality, overlay.view);
    EXPECT_EQ(overlay.view.row(50)[50], 255);
    EXPECT_EQ(overlay.view.row(50)[51], 0);
    // The position is cut to whole pixels, 150.7 to 150, and size 6 reaches 5 pixels further, to
    // column 155. Rounding to 151 would mark column 156 as well.
    EXPECT_EQ(overlay.view.row(80)[155], 255);
    EXPECT_EQ(overlay.view.row(80)[156], 0);
    // Cut to column 383, size 7 reaches left to 383 - 6 = 377, while the parts past the right and
    // bottom edges must be dropped.
    EXPECT_EQ(overlay.view.row(287)[377], 255);
}

} // namespace
