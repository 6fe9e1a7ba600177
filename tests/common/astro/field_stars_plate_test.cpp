// The run's field star entry on a plate fitted from stars of a known camera, against the
// catalog the build made: list mode, draw mode with diamond rings, and the sky's rotation in
// unguided mode.
#include "synthetic_plate.h"

#include "common/astro/compute_plate.h"
#include "common/astro/field_stars.h"
#include "common/astro/position_error.h"
#include "common/platform/overlay_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using astro_test::CameraModel;

constexpr int width = 384;
constexpr int height = 288;

// A plate fitted (order 3) to 60 stars of the camera model, centred on 5.5 h +30 degrees
// (Taurus and Auriga), at the reference instant 2026-12-18 21:04:30.
class FieldStarsOnPlate : public ::testing::Test {
  protected:
    void SetUp() override {
        astro_test::place_stars(*plate, model, 60);
        plate->order = 3;
        astro::ReferenceSettings settings;
        settings.centre_x_px = static_cast<float>(model.centre_x);
        settings.centre_y_px = static_cast<float>(model.centre_y);
        std::vector<std::uint8_t> overlay(width * height, 0);
        astro_test::CollectingSink sink;
        astro::PlateQuality quality;
        ASSERT_TRUE(astro::compute_plate(*plate, reference_state(astro::OperationMode::guided),
                                         instant, settings, {overlay.data(), width, height, width},
                                         sink, quality));
        context.field_deg = quality.frame_size_deg;
        context.width = width;
        context.height = height;
        context.catalog_path = STELOR_DATA_DIR "/kalibron.tyc";
    }

    static astro::MappingState reference_state(astro::OperationMode mode) {
        astro::MappingState state;
        state.mode = mode;
        state.reference_year = 2026;
        state.reference_month = 12;
        state.reference_day = 18;
        state.reference_hour = 21;
        state.reference_minute = 4;
        state.reference_second = 30;
        return state;
    }

    // The reference instant itself.
    core::CivilTime instant{2026, 12, 18, 21, 4, 30.0f};

    // Distance (degrees) between a listed star and the camera model's sky position of its pixel,
    // the model's right ascension moved on by `ra_shift_hours`.
    double distance_deg(const astro::FieldStar& star, double ra_shift_hours = 0) const {
        double ra = 0, dec = 0;
        model.sky(star.x, star.y, ra, dec);
        return astro::position_error_arcmin(static_cast<float>(std::fmod(ra + ra_shift_hours, 24)),
                                            static_cast<float>(dec), star.ra_hours, star.dec_deg) /
               60;
    }

    // The catalog right ascension of a listed star (found by its declination and magnitude,
    // which are listed as the catalog holds them), or -1.
    double catalog_ra_hours(const astro::FieldStar& star) const {
        const astro::LoadedCatalog& catalog = *context.service.catalog;
        for (int i = 0; i < catalog.count; ++i)
            if (catalog.records[i].dec_deg == star.dec_deg &&
                catalog.records[i].magnitude == star.magnitude)
                return catalog.records[i].ra_hours;
        return -1;
    }

    const CameraModel model;
    std::unique_ptr<astro::Plate> plate = astro_test::make_plate();
    astro::FieldStarContext context;
    std::unique_ptr<astro::FieldStarList> list = std::make_unique<astro::FieldStarList>();
};

TEST_F(FieldStarsOnPlate, ListModeFindsTheCatalogStarsWhereTheCameraSeesThem) {
    astro::MappingState mapping = reference_state(astro::OperationMode::guided);
    int count = -1;
    ASSERT_TRUE(astro::field_stars(*plate, mapping, instant, context, nullptr, nullptr, 3.0f, count,
                                   list.get()))
        << context.message;
    EXPECT_EQ(context.field_deg, 28);
    ASSERT_EQ(count, list->count);
    ASSERT_GE(count, 10);
    const double two_pixels_deg = 2.0 * context.field_deg / height;
    bool elnath = false;
    for (int i = 0; i < count; ++i) {
        const astro::FieldStar& star = list->rows[i];
        EXPECT_LT(distance_deg(star), two_pixels_deg) << i;
        if (i > 0) {
            EXPECT_LE(list->rows[i - 1].magnitude, star.magnitude);
        }
        // Beta Tauri, V 1.65, at 5h 26m 17s +28 36' 27" (J2000).
        if (std::fabs(star.ra_hours - 5.4382f) < 0.005f &&
            std::fabs(star.dec_deg - 28.607f) < 0.02f)
            elnath = true;
    }
    EXPECT_TRUE(elnath);

    // With a mask that hides the left half only stars in the right half are listed.
    std::vector<std::uint8_t> mask(width * height, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x) mask[y * width + x] = 0;
    ASSERT_TRUE(astro::field_stars(*plate, mapping, instant, context, nullptr, mask.data(), 3.0f,
                                   count, list.get()));
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) EXPECT_GE(list->rows[i].x, width / 2) << i;
}

TEST_F(FieldStarsOnPlate, DrawModeClearsTheBufferAndDrawsADiamondRingPerStar) {
    astro::MappingState mapping = reference_state(astro::OperationMode::guided);
    // The first call takes the buffer's content as the marking mask: all pixels may be marked.
    std::vector<std::uint8_t> pixels(width * height, 255);
    const core::GreyView draw{pixels.data(), width, height, width};
    const float limit = 3.5f;
    int count = 10; // above 9: drawing stops at the first star fainter than the limit
    ASSERT_TRUE(astro::field_stars(*plate, mapping, instant, context, &draw, nullptr, limit, count,
                                   nullptr))
        << context.message;
    EXPECT_EQ(count, 10);

    ASSERT_TRUE(astro::field_stars(*plate, mapping, instant, context, nullptr, nullptr, limit,
                                   count, list.get()));
    std::vector<std::uint8_t> expected(width * height, 0);
    const core::GreyView expected_view{expected.data(), width, height, width};
    int rings = 0;
    for (int i = 0; i < count && list->rows[i].magnitude <= limit; ++i, ++rings) {
        const astro::FieldStar& star = list->rows[i];
        platform::draw_diamond(expected_view, static_cast<int>(star.x), static_cast<int>(star.y),
                               static_cast<int>(std::floor(limit - star.magnitude + 2)), 255,
                               false);
    }
    EXPECT_GE(rings, 5);
    EXPECT_EQ(pixels, expected);
}

TEST_F(FieldStarsOnPlate, UnguidedSkyTurnsOnFromTheReferenceInstant) {
    // A fixed camera one hour after the reference instant: the map sees the sky one sidereal
    // hour further on; an hour later still the stars are followed from that map, their right
    // ascensions referred to the map instant.
    astro::MappingState mapping = reference_state(astro::OperationMode::unguided);
    instant.hour = 22;
    int count = 0;
    ASSERT_TRUE(astro::field_stars(*plate, mapping, instant, context, nullptr, nullptr, 3.0f, count,
                                   list.get()))
        << context.message;
    const double elapsed = mapping.elapsed_sidereal_hours;
    EXPECT_NEAR(elapsed, 1.0027379, 1e-6);
    const double two_pixels_deg = 2.0 * context.field_deg / height;
    ASSERT_GE(count, 10);
    for (int i = 0; i < count; ++i) EXPECT_LT(distance_deg(list->rows[i], elapsed), two_pixels_deg);

    for (int i = 0; i < count; ++i)
        EXPECT_NEAR(list->rows[i].ra_hours, catalog_ra_hours(list->rows[i]), 1e-4) << i;

    instant.hour = 23;
    ASSERT_TRUE(astro::field_stars(*plate, mapping, instant, context, nullptr, nullptr, 3.0f, count,
                                   list.get()));
    ASSERT_GE(count, 10);
    // The stars now in the field stand one sidereal hour further on than at the map instant.
    for (int i = 0; i < count; ++i) {
        const double moved = catalog_ra_hours(list->rows[i]) - list->rows[i].ra_hours;
        EXPECT_NEAR(std::fmod(moved + 48, 24), 1.0027379, 1e-4) << i;
    }
    for (int i = 0; i < count; ++i) EXPECT_LT(distance_deg(list->rows[i], elapsed), two_pixels_deg);
}

TEST_F(FieldStarsOnPlate, MissingCatalogLeavesTheServiceUnavailable) {
    astro::MappingState mapping = reference_state(astro::OperationMode::guided);
    context.catalog_path = "/nonexistent/kalibron.tyc";
    std::vector<std::uint8_t> pixels(width * height, 40);
    const core::GreyView draw{pixels.data(), width, height, width};
    int count = 7;
    EXPECT_FALSE(astro::field_stars(*plate, mapping, instant, context, &draw, nullptr, 3.0f, count,
                                    nullptr));
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(width * height, 0));
    EXPECT_STREQ(context.message,
                 "ERROR: Could not open star catalog '/nonexistent/kalibron.tyc' for read!\n");
    EXPECT_FALSE(astro::field_stars(*plate, mapping, instant, context, nullptr, nullptr, 3.0f,
                                    count, list.get()));
    EXPECT_EQ(count, 7);
}

} // namespace
