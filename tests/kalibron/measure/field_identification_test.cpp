// Field identification: the key moves as a table of key -> new centre, tilt and diameter; the
// catalog projection against an independent projection; the visible list; the sidereal offset.
#include "common/platform/key_codes.h"
#include "kalibron/measure/catalog_projection.h"
#include "kalibron/measure/field_drawing.h"
#include "kalibron/measure/field_keys.h"
#include "kalibron/measure/sidereal_offset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using kalibron::measure::FieldKeyResult;
using kalibron::measure::FieldState;

// Builds a state from the values the tests vary. The members not set here, such as the limiting
// magnitude and the grid switch, keep the defaults of FieldState.
FieldState field(double ra, double dec, int tilt, double diameter, bool equatorial = false) {
    FieldState f;
    f.ra0_hours = ra;
    f.dec0_deg = dec;
    f.tilt_deg = tilt;
    f.field_deg = diameter;
    f.equatorial = equatorial;
    return f;
}

// One row of the key table: the state before the key, the key itself, and the expected result and
// field after it. Right ascension is in hours; declination, tilt and diameter are in degrees.
struct KeyCase {
    const char* what;
    FieldState start;
    int key;
    bool second_drift_image;
    FieldKeyResult result;
    double ra, dec;
    int tilt;
    double diameter;
};

TEST(FieldKeys, TableOfKeysAndTheNewField) {
    using namespace platform;
    // At 30 degrees an arrow moves 0.01 h or 0.15 degrees, the same angle; at 50 degrees the step
    // is 0.02 h, so 23.99 becomes 24.01 and wraps to 0.01. Shifted arrows arrive as digits and
    // move ten steps: 89.9 + 1.5 = 91.4 is held at 90. Zooming changes the diameter by 0.5, or 5
    // with Shift, and stays within 3 to 180: 3.05 - 0.5 = 2.55 becomes 3. Tilts wrap within 0 to
    // 359, so 355 + 10 gives 5.
    const KeyCase cases[] = {
        {"F 40 has step 0.01", field(5, 0, 0, 40), key_plus, false, FieldKeyResult::changed, 5, 0,
         0, 39.5},
        {"F 30 zoom in", field(5, 0, 0, 30), key_plus, false, FieldKeyResult::changed, 5, 0, 0,
         29.5},
        {"zoom out", field(5, 0, 0, 30), key_minus, false, FieldKeyResult::changed, 5, 0, 0, 30.5},
        {"F 3.05 zoom in to 3", field(5, 0, 0, 3.05), key_plus, false, FieldKeyResult::changed, 5,
         0, 0, 3.0},
        {"F 3 stays 3", field(5, 0, 0, 3.0), key_plus, false, FieldKeyResult::changed, 5, 0, 0,
         3.0},
        {"F 175 Shift - to 180", field(5, 0, 0, 175), key_shift_minus, false,
         FieldKeyResult::changed, 5, 0, 0, 180},
        {"Shift + by 500 steps", field(5, 0, 0, 30), key_shift_plus, false, FieldKeyResult::changed,
         5, 0, 0, 25},
        {"zoom ignored in the second drift image", field(5, 0, 0, 30), key_plus, true,
         FieldKeyResult::ignored, 5, 0, 0, 30},
        {"Right at tilt 90 local moves the declination", field(5, 0, 90, 30), key_right, false,
         FieldKeyResult::changed, 5, 0.15, 90, 30},
        {"Right at tilt 90 equatorial", field(5, 0, 90, 30, true), key_right, false,
         FieldKeyResult::changed, 5.01, 0, 90, 30},
        {"Right past 24 h", field(23.99, 0, 0, 50, true), key_right, false, FieldKeyResult::changed,
         0.01, 0, 0, 50},
        {"Left below 0 h", field(0.005, 0, 0, 30, true), key_left, false, FieldKeyResult::changed,
         23.995, 0, 0, 30},
        {"Up at tilt 0", field(5, 10, 0, 30), key_up, false, FieldKeyResult::changed, 5, 9.85, 0,
         30},
        {"Home", field(5, 10, 0, 30, true), key_home, false, FieldKeyResult::changed, 4.99, 9.85, 0,
         30},
        {"PgDn", field(5, 10, 0, 30), key_page_down, false, FieldKeyResult::changed, 5.01, 10.15, 0,
         30},
        {"Shift+Down clamps at the pole", field(5, 89.9, 0, 30), '2', false,
         FieldKeyResult::changed, 5, 90, 0, 30},
        {"Shift+Left ten steps", field(5, 0, 0, 30), '4', false, FieldKeyResult::changed, 4.9, 0, 0,
         30},
        {"Shift+End", field(5, 0, 0, 30, true), '1', false, FieldKeyResult::changed, 4.9, 1.5, 0,
         30},
        {"r wraps below 0", field(5, 0, 0, 30), 'r', false, FieldKeyResult::changed, 5, 0, 359, 30},
        {"L wraps past 359", field(5, 0, 355, 30), 'L', false, FieldKeyResult::changed, 5, 0, 5,
         30},
        {"R", field(5, 0, 20, 30), 'R', false, FieldKeyResult::changed, 5, 0, 10, 30},
        {"CTRL-O", field(1, 2, 3, 44), key_ctrl_o, false, FieldKeyResult::changed, 5.6, 0, 0, 30},
        {"CTRL-U", field(1, 2, 3, 44), key_ctrl_u, false, FieldKeyResult::changed, 12.5, 55, 0, 40},
        {"CTRL-X", field(1, 2, 3, 44), key_ctrl_x, false, FieldKeyResult::changed, 12.5, -60, 180,
         20},
        {"g", field(5, 0, 0, 30), 'g', false, FieldKeyResult::grid_switched, 5, 0, 0, 30},
        {"Enter", field(5, 0, 0, 30), key_enter, false, FieldKeyResult::enter, 5, 0, 0, 30},
        {"other keys", field(5, 0, 0, 30), 'x', false, FieldKeyResult::ignored, 5, 0, 0, 30},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The key changes the state in place, so each row works on its own copy. All four values
        // are compared even where the key is ignored or only switches something, which shows that
        // the field then stays put.
        FieldState f = c.start;
        EXPECT_EQ(kalibron::measure::apply_field_key(f, c.key, c.second_drift_image), c.result);
        // The small tolerance absorbs the rounding of decimal steps such as 0.01 in binary; the
        // tilt is a whole number and is compared exactly.
        EXPECT_NEAR(f.ra0_hours, c.ra, 1e-9);
        EXPECT_NEAR(f.dec0_deg, c.dec, 1e-9);
        EXPECT_EQ(f.tilt_deg, c.tilt);
        EXPECT_NEAR(f.field_deg, c.diameter, 1e-9);
    }
}

// One state is carried through the whole test, so the order of the keys matters: the B below
// starts from the 8.0 that F left behind.
TEST(FieldKeys, ModesAndLimitingMagnitude) {
    FieldState f = field(5, 0, 0, 30);
    f.limit_mag = 2.05;
    // Starting at 2.05 the magnitude has to end on exactly 2.0, and further down 7.8 has to end on
    // exactly 8.0. B then takes a half off, from 8.0 to 7.5.
    kalibron::measure::apply_field_key(f, 'b', false);
    EXPECT_DOUBLE_EQ(f.limit_mag, 2.0);
    f.limit_mag = 7.8;
    kalibron::measure::apply_field_key(f, 'F', false);
    EXPECT_DOUBLE_EQ(f.limit_mag, 8.0);
    kalibron::measure::apply_field_key(f, 'B', false);
    EXPECT_DOUBLE_EQ(f.limit_mag, 7.5);
    // The switches are checked before and after their keys, so the test also relies on a new state
    // being neither equatorial nor showing the grid.
    EXPECT_FALSE(f.equatorial);
    kalibron::measure::apply_field_key(f, 'e', false);
    EXPECT_TRUE(f.equatorial);
    EXPECT_FALSE(f.grid);
    kalibron::measure::apply_field_key(f, 'g', false);
    EXPECT_TRUE(f.grid);
}

// A synthetic catalog: uniform on the sky, magnitudes 0..8 in increasing order.
std::unique_ptr<kalibron::measure::ToolCatalog> synthetic_catalog(int count) {
    auto catalog = std::make_unique<kalibron::measure::ToolCatalog>();
    // The fixed seed gives the same stars on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    catalog->records.count = count;
    for (int i = 0; i < count; ++i) {
        astro::CatalogRecord& r = catalog->records.records[i];
        r.number = i + 1;
        // With 20000 stars, number 10000 gets 8.0 * 10000 / 20000 = 4.0. The last star stays just
        // below 8, so a limit of 8 lets the whole catalog through.
        r.magnitude = static_cast<float>(8.0 * i / count);
        // The cap is needed because a product just under 24 can round up to 24.0 when it is
        // narrowed to float, which would leave the range of hours.
        r.ra_hours = static_cast<float>(std::min(23.9999, 24.0 * u(rng)));
        // The area of the sphere between two declinations goes with the difference of their sines,
        // so the sine is drawn evenly and not the angle: u = 0.75 gives asin(0.5) = 30 degrees.
        // Even steps in declination would crowd the stars at the poles.
        r.dec_deg = static_cast<float>(std::asin(2.0 * u(rng) - 1.0) * 180.0 / M_PI);
    }
    kalibron::measure::compute_catalog_directions(*catalog);
    return catalog;
}

// An independent projection: the star's unit vector in the frame of the field centre (east,
// north), the orthographic plane turned by the tilt, east to the left.
bool independent_pixel(const FieldState& f, const kalibron::measure::PlateCircle& c, double ra_h,
                       double dec_d, int& x, int& y) {
    // Hours become radians by pi / 12 and degrees by pi / 180.
    const double a = ra_h * M_PI / 12, d = dec_d * M_PI / 180;
    const double a0 = f.ra0_hours * M_PI / 12, d0 = f.dec0_deg * M_PI / 180;
    const double s[3] = {std::cos(d) * std::cos(a), std::cos(d) * std::sin(a), std::sin(d)};
    const double centre[3] = {std::cos(d0) * std::cos(a0), std::cos(d0) * std::sin(a0),
                              std::sin(d0)};
    // East and north are unit vectors at right angles to the centre direction and to each other,
    // so the dot products with them are the star's orthographic coordinates. East needs no third
    // component because it runs along the equator's plane.
    const double east[3] = {-std::sin(a0), std::cos(a0), 0};
    const double north[3] = {-std::sin(d0) * std::cos(a0), -std::sin(d0) * std::sin(a0),
                             std::cos(d0)};
    auto dot = [](const double* p, const double* q) {
        return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    };
    // Rounding can push the product slightly past 1, where acos would give NaN, hence the clamp.
    // field_deg * pi / 360 is half the diameter in radians, 15 degrees for a field of 30. A star
    // exactly on the edge is out, and x and y are then left untouched.
    if (std::acos(std::clamp(dot(s, centre), -1.0, 1.0)) >= f.field_deg * M_PI / 360) return false;
    // The sign is turned so that a star to the east gets a negative value and, at tilt 0, a
    // smaller x than the centre.
    const double left = -dot(s, east), up = dot(s, north);
    const double t = f.tilt_deg * M_PI / 180;
    // A plain rotation by the tilt: at 90 degrees right_t becomes -up and up_t becomes left, so a
    // star north of the centre moves to the left side.
    const double right_t = std::cos(t) * left - std::sin(t) * up;
    const double up_t = std::sin(t) * left + std::cos(t) * up;
    // Chosen so that a star half the field diameter away falls on the circle: 140 px and 30
    // degrees give 140 / sin(15 degrees), about 541 px per unit.
    const double scale = c.radius_px / std::sin(f.field_deg * M_PI / 360);
    x = static_cast<int>(std::floor(c.x_px + scale * right_t));
    // The floor is taken with y counted upwards and the row is mirrored afterwards. For a centre
    // at 146 and a star 10.3 px up, floor(156.3) = 156 and 292 - 1 - 156 = 135. Mirroring first
    // and flooring then could give a different row.
    y = static_cast<int>(2.0 * c.y_px - 1.0 - std::floor(c.y_px + scale * up_t));
    // Stars inside the circle but outside the 384 by 288 window are refused, though x and y have
    // been written by then.
    return x >= 0 && x < 384 && y >= 0 && y < 288;
}

TEST(CatalogProjection, AgreesWithAnIndependentProjection) {
    auto catalog = synthetic_catalog(20000);
    // The circle sits off the window's middle, so mixing up the two centres would show. It still
    // fits: x runs from 50 to 330 and y from 6 to 286.
    const kalibron::measure::PlateCircle circle{190, 146, 140, 140.0f * 140.0f};
    auto list = std::make_unique<kalibron::measure::VisibleList>();
    std::vector<std::uint8_t> pixels(384 * 288, 0);
    const core::GreyView window{pixels.data(), 384, 288, 384};
    // The cases go from the equator without tilt to a 120 degree field that contains the pole,
    // where right ascension changes fastest between neighbouring stars.
    for (const FieldState& f : {field(5.6, 0, 0, 30), field(12.5, 55, 37, 60),
                                field(20.1, -71, 300, 90), field(0.1, 89.5, 180, 120)}) {
        FieldState shown = f;
        // At 8 no synthetic star is too faint. independent_pixel knows no magnitudes, so only then
        // can its count be compared with that of the projection.
        shown.limit_mag = 8;
        const int n = kalibron::measure::project_catalog(*catalog, shown, circle, 384, 288, window,
                                                         list.get());
        ASSERT_EQ(n, list->count);
        ASSERT_GT(n, 10);
        int expected = 0, mismatched = 0;
        for (int i = 0; i < catalog->records.count; ++i) {
            int x = 0, y = 0;
            const astro::CatalogRecord& r = catalog->records.records[i];
            if (independent_pixel(shown, circle, r.ra_hours, r.dec_deg, x, y)) ++expected;
        }
        for (int k = 0; k < list->count; ++k) {
            const kalibron::measure::VisibleStar& v = list->entries[k];
            const astro::CatalogRecord& r = catalog->records.records[v.catalog_index];
            // A star the independent projection refuses for its distance keeps -1 here and fails
            // the one-pixel comparison, since the circle begins at column 50.
            int x = -1, y = -1;
            independent_pixel(shown, circle, r.ra_hours, r.dec_deg, x, y);
            // Two calculations of different rounding may fall on either side of a pixel border, so
            // a neighbouring pixel is accepted; the count of mismatches below keeps such cases
            // rare.
            EXPECT_LE(std::abs(x - v.x), 1);
            EXPECT_LE(std::abs(y - v.y), 1);
            if (x != v.x || y != v.y) ++mismatched;
            // The radius grows by one for each magnitude above the limit: magnitude 3.4 gives 8 -
            // 3.4 + 1 = 5.6 and so 5. The added 1 keeps a star right at the limit visible.
            EXPECT_EQ(v.radius, static_cast<int>(std::floor(8.0 - r.magnitude + 1.0)));
            EXPECT_EQ(pixels[static_cast<size_t>(v.y) * 384 + v.x], 255);
        }
        // Stars on the rim may be counted by one projection and not by the other, hence the margin
        // of two.
        EXPECT_NEAR(expected, n, 2);
        // The allowance grows with the number of stars: 1200 shown stars permit 1200 / 500 + 1 = 3
        // mismatches.
        EXPECT_LE(mismatched, n / 500 + 1) << "off by the pixel rounding only";
    }
}

TEST(CatalogProjection, DiscRadiiLimitAndVisibleCount) {
    auto catalog = std::make_unique<kalibron::measure::ToolCatalog>();
    // Centre (6 h, 0), north up, east left: a star 1 h east lies left of the centre.
    const float stars[][3] = {{6.0f, 0.0f, 5.5f},
                              {6.5f, 5.0f, 2.3f},
                              {5.5f, -5.0f, 5.6f},
                              {7.0f, 0.0f, 3.0f},
                              {6.0f, 10.0f, 1.0f}};
    catalog->records.count = 5;
    // The table gives right ascension, declination and magnitude, while the record begins with
    // number and magnitude, so the columns are picked in a different order.
    for (int i = 0; i < 5; ++i)
        catalog->records.records[i] = {i + 1, stars[i][2], stars[i][0], stars[i][1], 0.5f};
    kalibron::measure::compute_catalog_directions(*catalog);
    FieldState f = field(6.0, 0.0, 0, 30);
    f.limit_mag = 5.5;
    const kalibron::measure::PlateCircle circle{192, 144, 144, 144.0f * 144.0f};
    auto list = std::make_unique<kalibron::measure::VisibleList>();
    const core::GreyView none{};
    // The star of magnitude 5.6 stands before the one of 1.0, so the projection has to pass over a
    // faint star and go on instead of stopping there. The empty view means that only the list is
    // filled.
    ASSERT_EQ(kalibron::measure::project_catalog(*catalog, f, circle, 384, 288, none, list.get()),
              3);
    EXPECT_EQ(list->entries[0].radius, 1); // magnitude 5.5 at the limit
    EXPECT_EQ(list->entries[0].x, 192);
    EXPECT_EQ(list->entries[1].radius, 4);        // magnitude 2.3
    EXPECT_LT(list->entries[1].x, 192);           // east to the left
    EXPECT_LT(list->entries[1].y, 144);           // north up
    EXPECT_EQ(list->entries[2].catalog_index, 4); // 15 degrees away (half the field) is not shown
    // Magnitude 1.0 under the limit of 5.5 gives 5.5 - 1.0 + 1 = 5.5, rounded down to 5.
    EXPECT_EQ(list->entries[2].radius, 5);
    // Three visible stars do not count as an identified field; the four of the second projection
    // do.
    EXPECT_FALSE(kalibron::measure::field_identified(*list));
    // Without a list the earlier list is left as it is; a new projection with a list restarts it.
    f.limit_mag = 5.6;
    // The raised limit admits the star of magnitude 5.6, while the one on the rim stays out. A
    // count of 4 and not 7 shows that the list was started anew.
    kalibron::measure::project_catalog(*catalog, f, circle, 384, 288, none, list.get());
    EXPECT_EQ(list->count, 4);
    EXPECT_TRUE(kalibron::measure::field_identified(*list));
}

TEST(FieldDrawing, GridCirclesAndDiameters) {
    std::vector<std::uint8_t> image(384 * 288, 0), catalog(384 * 288, 0);
    const core::GreyView iv{image.data(), 384, 288, 384}, cv{catalog.data(), 384, 288, 384};
    const kalibron::measure::PlateCircle circle{192, 144, 120, 120.0f * 120.0f};
    kalibron::measure::draw_orientation_grid(iv, cv, circle);
    // A pixel's index is row * 384 + column, so this is row 144, 120 px right of the centre.
    EXPECT_EQ(image[144 * 384 + 192 + 120], 255);        // outer circle on the x axis
    EXPECT_EQ(image[144 * 384 + 192 + 40], 255);         // inner circle
    // Column 57 lies between the circles of 40 and 120 px, so only the diameter can have drawn it.
    // The next point, 20 px across and 20 down, is about 28 px out and tests the slanted line in
    // the same way.
    EXPECT_EQ(image[144 * 384 + 192 + 57], 255);         // horizontal diameter
    EXPECT_EQ(image[(144 + 20) * 384 + 192 + 20], 255);  // 45 degree diameter
    // The point 30 px across and 10 down avoids the tested diameters and both circles, so it shows
    // the plain fill. Pixel (5, 5) further down is far outside the radius of 120 and has to stay
    // black.
    EXPECT_EQ(catalog[(144 + 10) * 384 + 192 + 30], 32); // field disc
    EXPECT_EQ(catalog[5 * 384 + 5], 0);
}

TEST(SiderealOffset, ReducedIntoTheDayAlsoAcrossDates) {
    kalibron::measure::ImageInstant first{2012, 3, 22, 22, 5, 0};
    kalibron::measure::ImageInstant later = first;
    later.hour = 23;
    // Sidereal time gains about 0.0027 h on the clock in each hour, which the tolerance of 1e-4
    // can tell from a plain hour.
    EXPECT_NEAR(kalibron::measure::sidereal_offset_hours(later, first), 1.0028, 1e-4);
    EXPECT_NEAR(kalibron::measure::elapsed_clock_hours(later, first), 1.0, 1e-12);
    // A first image late in the evening and a later one just after midnight some days on, when
    // the sidereal time at 0h has just wrapped: the raw difference is below -24 h.
    first = {2012, 9, 19, 23, 50, 0};
    kalibron::measure::ImageInstant earlier{2012, 9, 19, 0, 10, 0};
    // Looks for the first date on which the difference falls below -24 h. That can happen only
    // because the image's sidereal time is not reduced into a single day. If no date fits, the
    // check of raw below fails.
    for (int day = 19; day <= 26; ++day) {
        earlier.day = day;
        if (kalibron::measure::image_sidereal_time_hours(earlier) -
                kalibron::measure::image_sidereal_time_hours(first) <
            -24.0)
            break;
    }
    // Several whole days may have to be added: a raw difference of -47.5 h, for example, needs 48
    // h to arrive at 0.5 h, and adding 24 h once would leave it negative.
    const double offset = kalibron::measure::sidereal_offset_hours(earlier, first);
    EXPECT_GE(offset, 0.0);
    EXPECT_LT(offset, 24.0);
    const double raw = kalibron::measure::image_sidereal_time_hours(earlier) -
                       kalibron::measure::image_sidereal_time_hours(first);
    EXPECT_LT(raw, -24.0);
    // The reduction may change the difference by whole days only, so nothing may remain after
    // division by 24.
    EXPECT_NEAR(std::fmod(offset - raw, 24.0), 0.0, 1e-9);
    // Only the time of day counts here: 0:10 less 23:50 is -23 h 40 min, and a day added gives 20
    // minutes, whatever the dates are.
    EXPECT_NEAR(kalibron::measure::elapsed_clock_hours(earlier, first), 20.0 / 60.0, 1e-12);
}

} // namespace
