// Star tracking on plain images and lists: the bounded flood fill and what it keeps, the row
// instants, the match radius, the greedy matching, the limiting magnitude estimate, the running
// catalog limit, the star detection threshold and the whole pass with its new reference stars.
#include "common/astro/limiting_magnitude.h"
#include "common/astro/star_extraction.h"
#include "common/astro/star_matching.h"
#include "common/astro/star_tracking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int W = 384;
constexpr int H = 288;

// mag = -2.5 log10(sum) + 10: a sum of 100 is magnitude 5, 1000 is 2.5.
astro::PhotometricCoefficients test_photometry() {
    astro::PhotometricCoefficients p;
    p.slope = -2.5f;
    p.zero_point = 10.0f;
    p.faintest_mag = 6.0f;
    p.nominal_limit_mag = 7.0f;
    return p;
}

struct Image {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(W * H, 0);
    core::GreyView view() { return {pixels.data(), W, H, W}; }
    void set(int x, int y, int v) { pixels[y * W + x] = static_cast<std::uint8_t>(v); }
    // A 3 x 3 star: 40 in the middle, 10 around it (sum 120).
    void star(int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) set(x + dx, y + dy, dx == 0 && dy == 0 ? 40 : 10);
    }
    bool empty() const {
        for (std::uint8_t p : pixels)
            if (p != 0) return false;
        return true;
    }
    int count(int value) const {
        int n = 0;
        for (std::uint8_t p : pixels) n += p == value;
        return n;
    }
};

std::unique_ptr<astro::DetectedStarList> extract(Image& image, float max_diameter = 5.0f) {
    auto stars = std::make_unique<astro::DetectedStarList>();
    astro::extract_stars(image.view(), test_photometry(), max_diameter, *stars);
    return stars;
}

TEST(StarExtraction, CentroidSumAndMagnitudeOfEachBlobAndTheImageIsConsumed) {
    Image image;
    image.star(100, 50);
    image.set(201, 80, 30); // a lopsided blob: centroid pulled to the brighter pixel
    image.set(202, 80, 10);
    auto stars = extract(image);
    ASSERT_EQ(stars->count, 2);
    EXPECT_FLOAT_EQ(stars->rows[0].x, 100.0f);
    EXPECT_FLOAT_EQ(stars->rows[0].y, 50.0f);
    EXPECT_EQ(stars->rows[0].sum, 120);
    EXPECT_NEAR(stars->rows[0].mag, -2.5f * std::log10(120.0f) + 10.0f, 1e-5);
    EXPECT_FLOAT_EQ(stars->rows[1].x, 201.25f);
    EXPECT_EQ(stars->rows[1].sum, 40);
    EXPECT_TRUE(image.empty());
}

TEST(StarExtraction, ABlobOf1200PixelsIsSplitByTheBoundedStack) {
    // A uniform 40 x 30 blob overflows the 1000-entry stack: the fill leaves the neighbours it
    // cannot push, and they are found as blobs of their own; no pixel is lost or counted twice.
    Image image;
    for (int y = 100; y < 130; ++y)
        for (int x = 100; x < 140; ++x) image.set(x, y, 1);
    auto stars = extract(image, 100.0f);
    EXPECT_GE(stars->count, 2);
    long total = 0;
    for (int i = 0; i < stars->count; ++i) {
        total += stars->rows[i].sum;
        EXPECT_LT(stars->rows[i].sum, 1200);
    }
    EXPECT_EQ(total, 1200);
    EXPECT_TRUE(image.empty());
    // With the ordinary star diameter such a blob is no star at all.
    Image again;
    for (int y = 100; y < 130; ++y)
        for (int x = 100; x < 140; ++x) again.set(x, y, 1);
    auto none = extract(again);
    for (int i = 0; i < none->count; ++i)
        EXPECT_LT(std::sqrt(static_cast<float>(none->rows[i].sum)), 6.0f);
}

TEST(StarExtraction, WhatIsKept) {
    struct Case {
        const char* what;
        int x, y;
        int value;
        bool kept;
    };
    const Case cases[] = {
        {"inside", 10, 10, 100, true},
        {"centroid on column 1", 1, 10, 100, false},
        {"centroid on column W - 1", W - 1, 10, 100, false},
        {"centroid on row 1", 10, 1, 100, false},
        {"centroid on row H - 2", 10, H - 2, 100, true},
        {"centroid on row H - 1", 10, H - 1, 100, false},
        {"on column 0", 0, 40, 100, false},
        {"brighter than magnitude -1 (sum >= 10^4.4)", 50, 50, 255, true},
    };
    for (const Case& c : cases) {
        Image image;
        image.set(c.x, c.y, c.value);
        auto stars = extract(image);
        EXPECT_EQ(stars->count, c.kept ? 1 : 0) << c.what;
        EXPECT_TRUE(image.empty()) << c.what;
    }
    // A blob of 6 x 6 = 36 pixels: sqrt(36) = 6 is not below 5 + 1; 5 x 5 is.
    for (int side : {5, 6}) {
        Image image;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) image.set(50 + x, 50 + y, 5);
        EXPECT_EQ(extract(image)->count, side == 5 ? 1 : 0) << side;
    }
    // Magnitude -1 or brighter is refused: -2.5 log10(sum) + 10 <= -1 needs a sum of 10^4.4;
    // a zero point of 3 moves the limit within reach of a single pixel of 255 (mag -3.0).
    Image bright;
    bright.set(60, 60, 255);
    auto photometry = test_photometry();
    photometry.zero_point = 3.0f;
    astro::DetectedStarList list;
    astro::extract_stars(bright.view(), photometry, 5.0f, list);
    EXPECT_EQ(list.count, 0);
}

TEST(StarExtraction, NoStarsAndAFullList) {
    Image dark;
    EXPECT_EQ(extract(dark)->count, 0);
    // 1200 separate single-pixel stars: 999 are kept, every one is cleared.
    Image crowded;
    int placed = 0;
    for (int y = 3; y < H - 3 && placed < 1200; y += 3)
        for (int x = 3; x < W - 3 && placed < 1200; x += 3, ++placed) crowded.set(x, y, 20);
    ASSERT_EQ(placed, 1200);
    auto stars = extract(crowded);
    EXPECT_EQ(stars->count, astro::kDetectedStarCapacity);
    EXPECT_TRUE(crowded.empty());
    EXPECT_FLOAT_EQ(stars->rows[998].y, 3.0f * (998 / 126 + 1));
}

astro::FieldStar listed(float mag, float x, float y, float ra = 1.0f) {
    astro::FieldStar s;
    s.magnitude = mag;
    s.x = x;
    s.y = y;
    s.ra_hours = ra;
    s.dec_deg = 40.0f;
    return s;
}

TEST(StarTracking, RowInstantsShiftTheRightAscensionAndWrap) {
    astro::FieldStarList list;
    list.rows[0] = listed(3, 10, 100, 23.99995f);
    list.rows[1] = listed(3, 10, 287.4f, 5.0f);
    list.count = 2;
    std::vector<int> rows(H, 1000);
    rows[100] = 975; // PAL: one second earlier
    rows[287] = 1000;
    astro::refer_to_row_instants(list, 1000, rows.data(), H, 25);
    EXPECT_NEAR(list.rows[0].ra_hours, 0.0002f, 1e-6);
    EXPECT_NEAR(list.rows[1].ra_hours, 5.0f, 1e-6);
    // NTSC: 30 frames are a second.
    list.rows[0] = listed(3, 10, 100, 5.0f);
    list.count = 1;
    rows[100] = 970;
    astro::refer_to_row_instants(list, 1000, rows.data(), H, 30);
    EXPECT_NEAR(list.rows[0].ra_hours, 5.0002f, 1e-6);
}

TEST(StarTracking, MatchRadiusIsFiveLeaveOneOutErrorsAndAtLeastSqrt2) {
    EXPECT_FLOAT_EQ(astro::match_radius_sq_px(0.5f, 576, 30), 2.0f); // rho = 0.8 px
    EXPECT_NEAR(astro::match_radius_sq_px(2.0f, 288, 30), 1.6f * 1.6f, 1e-5);
    EXPECT_NEAR(astro::match_radius_sq_px(6.0f, 288, 30), 4.8f * 4.8f, 1e-4);
    EXPECT_FLOAT_EQ(astro::match_radius_sq_px(6.0f, 288, 0), 2.0f);
}

TEST(StarTracking, GreedyMatchingInListOrder) {
    astro::FieldStarList list;
    list.rows[0] = listed(2, 100, 100);
    list.rows[1] = listed(3, 101, 100); // its nearest is taken by the brighter star
    list.rows[2] = listed(4, 200, 200); // nothing near
    list.rows[3] = listed(5, 300, 50);
    list.count = 4;
    astro::DetectedStarList found;
    found.rows[0] = {100.6f, 100.0f, 2.0f, 500};
    found.rows[1] = {101.5f, 100.5f, 3.0f, 200};
    found.rows[2] = {301.0f, 51.0f, 5.0f, 60}; // squared distance 2 is not below 2
    found.count = 3;
    astro::StarMatches matches;
    astro::match_stars(list, found, 2.0f, matches);
    ASSERT_EQ(matches.count, 2);
    EXPECT_EQ(matches.pairs[0].listed, 0);
    EXPECT_EQ(matches.pairs[0].detected, 0);
    EXPECT_EQ(matches.pairs[1].listed, 1);
    EXPECT_EQ(matches.pairs[1].detected, 1);
    EXPECT_EQ(matches.first_matched_listed, 0);
    EXPECT_FALSE(matches.listed_matched[3]);
    EXPECT_FALSE(matches.detected_matched[2]);
    astro::match_stars(list, found, 2.01f, matches);
    EXPECT_EQ(matches.count, 3);

    astro::DetectedStarList none;
    astro::match_stars(list, none, 2.0f, matches);
    EXPECT_EQ(matches.count, 0);
    EXPECT_EQ(matches.first_matched_listed, 9999);
}

TEST(StarTracking, LimitEstimateIsTheMagnitudeOfTheMthListedStar) {
    astro::FieldStarList list;
    const float mags[] = {-0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    for (int i = 0; i < 6; ++i) list.rows[i] = listed(mags[i], 10, 10);
    list.count = 6;
    struct Case {
        int matches, first;
        float limit;
    };
    const Case cases[] = {
        {0, 9999, 0.0f}, {1, 0, 0.0f} /* -0.5 raised to 0 */, {4, 0, 3.0f},
        {4, 1, 3.0f},    {3, 3, 0.0f} /* m not above n */,    {6, 2, 5.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(astro::limit_estimate(list, c.matches, c.first), c.limit)
            << c.matches << " " << c.first;
}

TEST(StarTracking, RunningCatalogLimit) {
    EXPECT_FLOAT_EQ(astro::first_catalog_limit(6.0f, 7.0f), 6.5f);
    EXPECT_FLOAT_EQ(astro::first_catalog_limit(6.8f, 7.0f), 7.3f);
    EXPECT_FLOAT_EQ(astro::first_catalog_limit(7.0f, 5.0f), 6.0f);

    astro::FieldStarList list;
    for (int i = 0; i < 12; ++i) list.rows[i] = listed(3.0f + 0.2f * i, 10, 10);
    list.count = 12; // the tenth is magnitude 4.8
    EXPECT_FLOAT_EQ(astro::next_catalog_limit(5.0f, 7.0f, list), 6.0f);
    EXPECT_FLOAT_EQ(astro::next_catalog_limit(6.5f, 7.0f, list), 7.5f);
    EXPECT_FLOAT_EQ(astro::next_catalog_limit(7.5f, 7.0f, list), 8.0f); // nominal + 1
    EXPECT_FLOAT_EQ(astro::next_catalog_limit(3.0f, 7.0f, list), 5.0f); // nominal - 2
    EXPECT_FLOAT_EQ(astro::next_catalog_limit(3.0f, 5.0f, list), 4.8f); // the tenth listed
    EXPECT_FLOAT_EQ(astro::next_catalog_limit(0.0f, 5.0f, list), 4.8f);
    // With fewer than ten listed stars there is no tenth: the other rules alone.
    list.count = 4;
    EXPECT_FLOAT_EQ(astro::next_catalog_limit(0.0f, 5.0f, list), 3.0f);
    list.count = 0;
    EXPECT_FLOAT_EQ(astro::next_catalog_limit(0.0f, 6.5f, list), 4.5f);
}

TEST(StarTracking, FractionsAndTheStarDetectionThreshold) {
    float r = 0, e = 0;
    astro::star_fractions(0, 0, r, e);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(e, 1.0f);
    EXPECT_EQ(astro::steer_noise_level(10, r, e), 10); // no stars: the threshold stays
    astro::star_fractions(10, 20, r, e);
    EXPECT_FLOAT_EQ(r, 0.5f);
    EXPECT_FLOAT_EQ(e, -1.0f);
    astro::star_fractions(100, 999, r, e);
    EXPECT_NEAR(e, 1.0f, 1e-6);
    astro::star_fractions(40, 130, r, e);
    EXPECT_NEAR(e, std::log(100.0) / std::log(969.0), 1e-6);

    struct Case {
        int level;
        float r, e;
        int next;
    };
    const Case cases[] = {
        {10, 0.50f, 0.65f, 11}, // below by more than 0.1
        {11, 0.30f, 0.65f, 12}, // by more than 0.2, but 12 is below 13
        {12, 0.30f, 0.65f, 14}, // the second step sees the first one's 13
        {13, 0.30f, 0.65f, 15}, // both steps up
        {29, 0.30f, 0.65f, 30}, // the first step reaches 30, the second needs <= 29
        {30, 0.00f, 0.65f, 30}, {10, 0.80f, 0.65f, 9}, // above by more than 0.1
        {10, 0.90f, 0.65f, 9},  // by more than 0.2, at or below 12 only one step
        {14, 0.90f, 0.65f, 12}, // two steps
        {13, 0.90f, 0.65f, 12}, // the second needs > 12 after the first
        {5, 1.00f, -1.00f, 5},  {20, 0.60f, 0.65f, 20}, // within 0.1
    };
    for (const Case& c : cases)
        EXPECT_EQ(astro::steer_noise_level(c.level, c.r, c.e), c.next)
            << c.level << " " << c.r << " " << c.e;
}

// The run's side of a pass, in memory.
class FakeIo : public astro::StarTrackingIo {
  public:
    std::vector<astro::FieldStar> field;
    std::vector<float> limits;
    int headers = 0;
    int header_noise_level = 0;
    std::vector<std::pair<int, astro::ReferenceStar>> lines;

    bool list_field_stars(float limit_mag, astro::FieldStarList& list) override {
        limits.push_back(limit_mag);
        list.count = 0;
        for (const astro::FieldStar& s : field) list.rows[list.count++] = s;
        return true;
    }
    void write_reference_header(int noise_level) override {
        ++headers;
        header_noise_level = noise_level;
    }
    void write_reference_star(int index, const astro::ReferenceStar& star) override {
        lines.emplace_back(index, star);
    }
};

struct Pass {
    astro::StarTrackingSettings settings;
    astro::StarTrackingState state;
    std::unique_ptr<astro::StarTrackingWork> work = std::make_unique<astro::StarTrackingWork>();
    std::vector<int> rows = std::vector<int>(H, 500);
    FakeIo io;
    Image image;

    Pass() {
        settings.photometry = test_photometry();
        settings.mean_l1o_arcmin = 0.5f;
        settings.field_deg = 30;
    }
    astro::StarTrackingResult run() {
        return astro::track_stars(settings, state, 500, rows.data(), image.view(), io, *work);
    }
};

TEST(StarTracking, APassWithFiveMatchesAppendsThemWithTheirRealPositions) {
    Pass pass;
    const int xs[] = {50, 100, 150, 200, 250};
    for (int i = 0; i < 5; ++i) {
        pass.io.field.push_back(
            listed(2.0f + 0.5f * i, static_cast<float>(xs[i]), 60.0f, 1.0f + 0.1f * i));
        pass.image.star(xs[i], 61);
    }
    pass.io.field.push_back(listed(5.0f, 300, 200)); // not in the image
    pass.image.star(330, 250);                       // not in the catalog
    pass.state.noise_level = 14;
    const astro::StarTrackingResult result = pass.run();
    EXPECT_EQ(pass.io.headers, 1);
    EXPECT_EQ(pass.io.header_noise_level, 14);
    ASSERT_EQ(pass.io.limits.size(), 1u);
    EXPECT_FLOAT_EQ(pass.io.limits[0], 6.5f); // faintest reference + 0.5
    EXPECT_EQ(result.listed, 6);
    EXPECT_EQ(result.detected, 6);
    EXPECT_EQ(result.matched, 5);
    EXPECT_FLOAT_EQ(result.faintest_listed_mag, 5.0f);
    EXPECT_FLOAT_EQ(result.limit_mag, 4.0f);
    ASSERT_EQ(pass.io.lines.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const auto& [index, star] = pass.io.lines[i];
        EXPECT_EQ(index, i + 1);
        EXPECT_FLOAT_EQ(star.x, static_cast<float>(xs[i])); // the real position, not negated
        EXPECT_FLOAT_EQ(star.y, 61.0f);
        EXPECT_EQ(star.sum, 120);
        EXPECT_FLOAT_EQ(star.mag, 2.0f + 0.5f * i);
        EXPECT_NEAR(star.ra_hours, 1.0f + 0.1f * i, 2e-4); // truncated to 1e-4 h
    }
    // The star display: matched marks at 255, the unmatched ones at 64.
    EXPECT_GT(pass.image.count(255), 0);
    EXPECT_GT(pass.image.count(64), 0);
    EXPECT_EQ(pass.image.pixels[61 * W + 50], 255); // the X's centre
    // The next catalog limit: LM + 1 = 5, at least nominal - 2 = 5; no tenth star.
    EXPECT_FLOAT_EQ(pass.state.catalog_limit_mag, 5.0f);
    // r = 5/6 against e = -1: the threshold falls by two steps (above 12).
    EXPECT_EQ(pass.state.noise_level, 12);

    // The next pass numbers on and writes no second header.
    pass.image = Image{};
    for (int i = 0; i < 5; ++i) pass.image.star(xs[i], 61);
    pass.run();
    EXPECT_EQ(pass.io.headers, 1);
    ASSERT_EQ(pass.io.lines.size(), 10u);
    EXPECT_EQ(pass.io.lines[9].first, 10);
    EXPECT_FLOAT_EQ(pass.io.limits[1], 5.0f);
}

TEST(StarTracking, FourMatchesWithAnEstimateBelowOneAppendNothing) {
    Pass pass;
    for (int i = 0; i < 4; ++i) {
        pass.io.field.push_back(listed(0.8f, 50.0f + 50 * i, 60.0f));
        pass.image.star(50 + 50 * i, 60);
    }
    const astro::StarTrackingResult result = pass.run();
    EXPECT_EQ(result.matched, 4);
    EXPECT_FLOAT_EQ(result.limit_mag, 0.8f);
    EXPECT_TRUE(pass.io.lines.empty());
}

TEST(StarTracking, NoStarsAtAllLeaveTheThresholdAndAppendNothing) {
    Pass pass;
    pass.io.field.push_back(listed(3.0f, 50, 60));
    pass.state.noise_level = 17;
    const astro::StarTrackingResult result = pass.run();
    EXPECT_EQ(result.detected, 0);
    EXPECT_EQ(result.matched, 0);
    EXPECT_FLOAT_EQ(result.limit_mag, 0.0f);
    EXPECT_TRUE(pass.io.lines.empty());
    EXPECT_EQ(pass.state.noise_level, 17);
    EXPECT_FLOAT_EQ(pass.state.matched_fraction, 1.0f);
    EXPECT_FLOAT_EQ(pass.state.expected_fraction, 1.0f);
    EXPECT_EQ(pass.image.count(64), 16); // the unmatched ring of size 5: radius 4, 16 pixels
}

} // namespace
