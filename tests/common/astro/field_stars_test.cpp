/*
 * Checks the field star code against synthetic catalogs whose stars are placed on chosen pixels,
 * so the expected pixel is known before the search runs. A plate turns pixels into sky positions;
 * these fill the catalog, and the same plate builds the sky map through which the stars are traced
 * back to pixels. The first tests call the listing and drawing functions directly on a prepared
 * catalog and map, while the later ones go through the service, which loads a catalog file and
 * keeps it between calls. The last test runs the service on the built catalog and compares with
 * known bright stars.
 */
#include "common/astro/field_stars.h"

#include "common/astro/gnomonic_plate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using astro_test::GnomonicPlate;

// Input for one synthetic star. The position may be fractional or lie outside the plate, which the
// edge test uses.
struct TestStar {
    float magnitude;
    double column, row; // where the star stands at the map instant
    float b_v = 0.5f;
};

// A catalog of stars placed on pixel positions of the plate; `ra_shift_hours` is added to each
// right ascension (the sky's rotation since the map was built).
std::unique_ptr<astro::LoadedCatalog> make_catalog(const GnomonicPlate& plate,
                                                   const std::vector<TestStar>& stars,
                                                   double ra_shift_hours = 0) {
    // Records keep the order of the input, and the tests give their stars brightest first, because
    // listing and drawing stop at a faint star instead of sorting.
    auto catalog = std::make_unique<astro::LoadedCatalog>();
    for (const TestStar& s : stars) {
        const astro::SkyPosition p = plate.sky(s.column, s.row);
        astro::CatalogRecord& r = catalog->records[catalog->count];
        r.number = catalog->count + 1;
        r.magnitude = s.magnitude;
        r.b_v = s.b_v;
        // Adding 24 before fmod keeps the result from going negative when the right ascension plus
        // the shift is slightly below zero.
        r.ra_hours = static_cast<float>(std::fmod(p.ra_hours + ra_shift_hours + 24, 24));
        r.dec_deg = static_cast<float>(p.dec_deg);
        // Sine and cosine come from the declination already rounded to float, so they agree with
        // the stored record and not with the double it came from.
        catalog->sin_dec[catalog->count] = std::sin(r.dec_deg * static_cast<float>(M_PI / 180));
        catalog->cos_dec[catalog->count] = std::cos(r.dec_deg * static_cast<float>(M_PI / 180));
        ++catalog->count;
    }
    return catalog;
}

// The map is built from a copy of the plate, so a test that changes the plate afterwards must
// build the map again before using it.
class FieldStarsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Map instant and query time are both 22:00:00, so no sky rotation applies unless a test
        // changes the query's clock.
        ASSERT_TRUE(
            astro::build_sky_map(plate.width, plate.height, plate.mapping(), 22, 0, 0, map));
        query.field_deg = 30;
        query.limit_mag = 3.0f;
        query.hour = 22;
    }
    GnomonicPlate plate;
    astro::SkyMap map;
    astro::FieldStarQuery query;
    astro::FieldStarList list;
};

TEST_F(FieldStarsTest, ListsStarsWithTheirPixelAndCatalogValues) {
    auto catalog = make_catalog(plate, {{1.0f, 192, 144, -0.1f}, {2.0f, 40, 30}, {2.5f, 350, 270}});
    astro::list_field_stars(*catalog, map, query, list);
    ASSERT_EQ(list.count, 3);
    const float expected[3][2] = {{192, 144}, {40, 30}, {350, 270}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(list.rows[i].x, expected[i][0], 1) << i;
        EXPECT_NEAR(list.rows[i].y, expected[i][1], 1) << i;
        EXPECT_EQ(list.rows[i].magnitude, catalog->records[i].magnitude);
        EXPECT_NEAR(list.rows[i].ra_hours, catalog->records[i].ra_hours, 1e-5);
        EXPECT_EQ(list.rows[i].dec_deg, catalog->records[i].dec_deg);
    }
    // The first star has its own negative colour value instead of the 0.5 default, which shows
    // that the sign survives and the value is really copied.
    EXPECT_EQ(list.rows[0].b_v, -0.1f);
}

TEST_F(FieldStarsTest, KeepsListingFainterStarsUntilTenAreFound) {
    struct Case {
        int brighter;
        int expected;
    };
    // With 6 bright stars, 4 fainter ones fill the list to 10; with none, 10 faint ones are taken.
    // With 12 or 10 bright stars the minimum is already met, so the first faint star ends the
    // list.
    const Case cases[] = {{6, 10}, {0, 10}, {12, 12}, {10, 10}};
    for (const Case& c : cases) {
        std::vector<TestStar> stars;
        for (int i = 0; i < 30; ++i) {
            // Bright stars reach at most 1.0 + 0.1 * 11 = 2.1, below the limit of 3.0, and the
            // others start at 4.0, so no magnitude lies near the limit.
            const float m = i < c.brighter ? 1.0f + 0.1f * i : 4.0f + 0.1f * i;
            stars.push_back({m, 20.0 + 11 * i, 40.0 + 7 * i});
        }
        auto catalog = make_catalog(plate, stars);
        astro::list_field_stars(*catalog, map, query, list);
        EXPECT_EQ(list.count, c.expected) << c.brighter << " brighter stars";
    }
}

TEST_F(FieldStarsTest, SkipsStarsOutsideTheFieldBeyondTheEdgeOrMasked) {
    std::vector<std::uint8_t> mask(384 * 288, 1);
    // A zero in the mask hides a pixel; this one removes the star placed at column 100, row 100.
    mask[100 * 384 + 100] = 0;
    query.mask = mask.data();
    // 30 / 288 is about 0.104 degrees per pixel, which puts the fourth star at column 192 + 384 =
    // 576, far beyond the last column, 383.
    const double pixel_deg = plate.field_deg / plate.height;
    // A star 2.5 pixels beyond the left edge is found on the edge pixel, but more than two pixels
    // (2 F / H) away from it; one 1.5 pixels beyond is within two pixels and listed.
    auto catalog = make_catalog(plate, {{0.5f, 100, 100},
                                        {0.6f, -2.5, 144},
                                        {0.7f, -1.5, 150},
                                        {0.8f, 192 + 40 / pixel_deg, 144},
                                        {0.9f, 192, 144}});
    // Asking the map directly shows why the star at -2.5 is dropped: the search does return a
    // pixel, and only the distance limit of about 0.208 degrees rejects it.
    const astro::NearestPixel outside =
        astro::find_nearest_pixel(map, astro_test::target_of(plate.sky(-2.5, 144)));
    EXPECT_EQ(outside.column, 0);
    EXPECT_GT(outside.distance_deg, 2.0f * 30 / 288);

    astro::list_field_stars(*catalog, map, query, list);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.rows[0].magnitude, 0.7f);
    EXPECT_EQ(list.rows[0].x, 0.0f);
    EXPECT_EQ(list.rows[1].magnitude, 0.9f);
}

TEST_F(FieldStarsTest, FollowsTheSkyRotationSinceTheMapWasBuilt) {
    // One solar hour and a half later (past midnight) the stars have moved on by the sidereal
    // time elapsed; each is still found on the pixel where it stood when the map was built, and
    // listed with its right ascension referred to the map instant.
    const double shift = 2.5 * (1 + 1 / 365.256363);
    auto catalog = make_catalog(plate, {{1.0f, 60, 60}, {1.5f, 300, 200}}, shift);
    // The clock goes from 22:00 to 00:30, so the plain difference is negative and a day has to be
    // added to get 2.5 solar hours, or about 2.5068 sidereal hours.
    query.hour = 0;
    query.minute = 30;
    astro::list_field_stars(*catalog, map, query, list);
    ASSERT_EQ(list.count, 2);
    EXPECT_NEAR(list.rows[0].x, 60, 1);
    EXPECT_NEAR(list.rows[0].y, 60, 1);
    EXPECT_NEAR(list.rows[1].x, 300, 1);
    EXPECT_NEAR(list.rows[0].ra_hours, plate.sky(60, 60).ra_hours, 1e-4);
}

TEST_F(FieldStarsTest, ListedRightAscensionStaysInRangeASiderealDayLater) {
    // A frame two seconds before the map's clock time on the next day: the sky has turned by a
    // little more than 24 sidereal hours. A star just west of 0h must still be listed below 24h.
    plate.centre_ra_hours = 0.0;
    // SetUp built the map around 6h, so it must be rebuilt for the new centre.
    ASSERT_TRUE(astro::build_sky_map(plate.width, plate.height, plate.mapping(), 22, 0, 0, map));
    // The shift is about 24.0652 hours. The star at column 197 stands near 23.963h and gets a
    // catalog value near 0.028h; taking the shift off gives about -24.037, which is still negative
    // after adding 24 once.
    const double shift = (24.0 - 2.0 / 3600) * (1 + 1 / 365.256363);
    auto catalog = make_catalog(plate, {{1.0f, 197, 144}, {1.2f, 150, 144}}, shift);
    query.hour = 21;
    query.minute = 59;
    query.seconds = 58;
    astro::list_field_stars(*catalog, map, query, list);
    ASSERT_EQ(list.count, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_GE(list.rows[i].ra_hours, 0.0f) << i;
        EXPECT_LT(list.rows[i].ra_hours, 24.0f) << i;
    }
    EXPECT_NEAR(list.rows[0].ra_hours, plate.sky(197, 144).ra_hours, 1e-4);
    EXPECT_NEAR(list.rows[1].ra_hours, plate.sky(150, 144).ra_hours, 1e-4);
    EXPECT_NEAR(list.rows[0].x, 197, 1);
}

TEST_F(FieldStarsTest, ListHoldsAtMost999RowsAndTheLastIsOverwritten) {
    std::vector<TestStar> stars;
    // Magnitudes run from 1.0 to 2.099, all within the limit, and the grid ends at column 360, row
    // 250, so neither brightness nor position drops a star.
    for (int i = 0; i < 1100; ++i)
        stars.push_back({1.0f + 0.001f * i, 10.0 + (i % 36) * 10, 10.0 + (i / 36) * 8});
    auto catalog = make_catalog(plate, stars);
    astro::list_field_stars(*catalog, map, query, list);
    EXPECT_EQ(list.count, 999);
    // Once 999 rows are filled, further stars go on replacing the last row, so it ends up holding
    // star 1099 while row 997 keeps its own star.
    EXPECT_EQ(list.rows[998].magnitude, catalog->records[1099].magnitude);
    EXPECT_EQ(list.rows[997].magnitude, catalog->records[997].magnitude);
}

struct Ring {
    int column, row, size;
};

TEST_F(FieldStarsTest, DrawModeClearsTheBufferAndRingsMarkedStars) {
    auto catalog = make_catalog(
        plate,
        {{1.0f, 50, 50}, {2.2f, 100, 100}, {2.6f, 150, 150}, {3.5f, 200, 200}, {4.0f, 250, 250}});
    std::vector<std::uint8_t> pixels(384 * 288, 77);
    const core::GreyView draw{pixels.data(), 384, 288, 384};
    std::vector<std::uint8_t> marking(384 * 288, 1);
    // The hidden block is 7 by 7 pixels, so the star at (100, 100) stays masked even if the search
    // lands one pixel off.
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) marking[(100 + dy) * 384 + 100 + dx] = 0;
    std::vector<Ring> rings;
    const astro::StarRingDrawer drawer = [&rings](int c, int r, int s) {
        rings.push_back({c, r, s});
    };

    // A count above 9: drawing stops at the first star fainter than the limit.
    astro::draw_field_stars(*catalog, map, marking.data(), query, 10, draw, drawer);
    // The drawer only records its arguments, so any pixel left nonzero would be old content that
    // was not cleared.
    for (std::uint8_t p : pixels) ASSERT_EQ(p, 0);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_NEAR(rings[0].column, 50, 1);
    EXPECT_EQ(rings[0].size, 4); // floor(3.0 - 1.0 + 2)
    EXPECT_NEAR(rings[1].column, 150, 1);
    EXPECT_EQ(rings[1].size, 2); // floor(3.0 - 2.6 + 2)

    // A count of 9 or less lets fainter stars through as in list mode.
    rings.clear();
    astro::draw_field_stars(*catalog, map, marking.data(), query, 0, draw, drawer);
    // The masked star is still skipped, but the stars of magnitude 3.5 and 4.0 now get rings,
    // which makes four.
    ASSERT_EQ(rings.size(), 4u);
    EXPECT_EQ(rings[3].size, 1); // floor(3.0 - 4.0 + 2)
}

// Writes records as the catalog file holds them.
void write_catalog_file(const std::string& path, const astro::LoadedCatalog& catalog) {
    // Returns void because ASSERT macros need that. The fields are copied one by one into 20
    // bytes, so the file layout does not depend on how the record is laid out in memory.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < catalog.count; ++i) {
        const astro::CatalogRecord& r = catalog.records[i];
        std::uint8_t bytes[20];
        std::memcpy(bytes, &r.number, 4);
        std::memcpy(bytes + 4, &r.magnitude, 4);
        std::memcpy(bytes + 8, &r.ra_hours, 4);
        std::memcpy(bytes + 12, &r.dec_deg, 4);
        std::memcpy(bytes + 16, &r.b_v, 4);
        ASSERT_EQ(std::fwrite(bytes, 20, 1, f), 1u);
    }
    std::fclose(f);
}

TEST_F(FieldStarsTest, ServiceLoadsOnceAndServesBothModes) {
    auto catalog = make_catalog(plate, {{1.0f, 50, 50}, {2.0f, 300, 60}});
    const std::string path = ::testing::TempDir() + "field_stars_test.tyc";
    write_catalog_file(path, *catalog);

    astro::FieldStarService service;
    astro::FieldStarSource source{path.c_str(), plate.width, plate.height, plate.mapping()};
    std::vector<std::uint8_t> pixels(384 * 288, 0);
    // Only this pixel is nonzero, so the star at (300, 60) gets no ring, and the first star must
    // land on exactly this pixel to get one.
    pixels[50 * 384 + 50] = 255; // the marking mask comes from this content
    const core::GreyView draw{pixels.data(), 384, 288, 384};
    std::vector<Ring> rings;
    const astro::StarRingDrawer drawer = [&rings](int c, int r, int s) {
        rings.push_back({c, r, s});
    };
    int count = 10;
    char message[260] = "";
    ASSERT_TRUE(astro::field_stars(service, source, &draw, query, count, nullptr, drawer, message,
                                   sizeof message));
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].column, 50);
    EXPECT_EQ(rings[0].row, 50);

    std::remove(path.c_str()); // later calls use what the first call loaded
    // A null draw view with a list selects list mode. Both stars are returned here, so the mask
    // taken from the drawing buffer does not restrict the list.
    ASSERT_TRUE(astro::field_stars(service, source, nullptr, query, count, &list, drawer, message,
                                   sizeof message));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list.count, 2);
}

TEST_F(FieldStarsTest, ServiceWithoutCatalogStaysUnavailable) {
    astro::FieldStarService service;
    astro::FieldStarSource source{"/nonexistent/kalibron.tyc", plate.width, plate.height,
                                  plate.mapping()};
    std::vector<std::uint8_t> pixels(384 * 288, 9);
    const core::GreyView draw{pixels.data(), 384, 288, 384};
    // An arbitrary starting value that shows a failed call leaves the count alone.
    int count = 7;
    char message[260] = "";
    EXPECT_FALSE(astro::field_stars(service, source, &draw, query, count, nullptr, {}, message,
                                    sizeof message));
    EXPECT_STREQ(message,
                 "ERROR: Could not open star catalog '/nonexistent/kalibron.tyc' for read!\n");
    // The buffer is cleared even though the catalog could not be opened, so a caller does not keep
    // its old content as an overlay.
    for (std::uint8_t p : pixels) ASSERT_EQ(p, 0);
    EXPECT_EQ(service.state, astro::FieldStarService::State::kUnavailable);
    EXPECT_FALSE(astro::field_stars(service, source, nullptr, query, count, &list, {}, message,
                                    sizeof message));
    EXPECT_EQ(count, 7);
}

TEST(FieldStarsRealCatalog, OrionFieldListsItsBrightStars) {
    // The catalog the build made, a 40-degree field centred on Orion's belt.
    GnomonicPlate plate;
    plate.centre_ra_hours = 5.6;
    plate.centre_dec_deg = 0.0;
    plate.field_deg = 40;
    astro::FieldStarService service;
    astro::FieldStarSource source{STELOR_DATA_DIR "/kalibron.tyc", plate.width, plate.height,
                                  plate.mapping()};
    astro::FieldStarQuery query;
    // Must match the plate's field, since the accepted distance from a pixel is derived from it.
    query.field_deg = 40;
    query.limit_mag = 2.5f;
    query.hour = 20;
    auto list = std::make_unique<astro::FieldStarList>();
    int count = 0;
    char message[260] = "";
    ASSERT_TRUE(astro::field_stars(service, source, nullptr, query, count, list.get(), {}, message,
                                   sizeof message))
        << message;
    EXPECT_EQ(service.catalog->count, 46000);
    ASSERT_GE(count, 10);
    for (int i = 1; i < count; ++i) EXPECT_LE(list->rows[i - 1].magnitude, list->rows[i].magnitude);
    struct Known {
        const char* name;
        float ra_hours, dec_deg, v_mag;
    };
    const Known known[] = {
        {"Sirius", 6.752f, -16.716f, -1.44f},  {"Rigel", 5.242f, -8.202f, 0.18f},
        {"Betelgeuse", 5.919f, 7.407f, 0.45f}, {"Bellatrix", 5.419f, 6.350f, 1.64f},
        {"Alnilam", 5.604f, -1.202f, 1.69f},   {"Saiph", 5.796f, -9.670f, 2.07f}};
    for (const Known& k : known) {
        bool found = false;
        for (int i = 0; i < count; ++i) {
            const astro::FieldStar& r = list->rows[i];
            // The tolerances are 0.01 hours, or 0.15 degrees at the equator, and 0.05 degrees, so
            // the match is by position alone and the magnitude is checked separately.
            if (std::fabs(r.ra_hours - k.ra_hours) < 0.01f &&
                std::fabs(r.dec_deg - k.dec_deg) < 0.05f) {
                EXPECT_NEAR(r.magnitude, k.v_mag, 0.05f) << k.name;
                found = true;
            }
        }
        EXPECT_TRUE(found) << k.name;
    }
    for (int i = 0; i < count; ++i) {
        const astro::SkyPosition p = plate.sky(list->rows[i].x, list->rows[i].y);
        // Hours times 15 give degrees, and the cosine shrinks them to true distance on the sky;
        // 57.3 is roughly the degrees in a radian. The field lies far from 0h, so the difference
        // needs no wrapping.
        const double dra = (p.ra_hours - list->rows[i].ra_hours) * 15 * std::cos(p.dec_deg / 57.3);
        EXPECT_LT(std::hypot(dra, p.dec_deg - list->rows[i].dec_deg), 2.0 * 40 / 288) << i;
    }
}

} // namespace
