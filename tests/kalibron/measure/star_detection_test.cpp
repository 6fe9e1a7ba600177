// Ring background, star image, blob detection, star measurement and the plate circle from the
// mask, on small hand-made images.
#include "kalibron/measure/plate_circle_from_mask.h"
#include "kalibron/measure/ring_background.h"
#include "kalibron/measure/star_detection.h"
#include "kalibron/measure/star_image.h"
#include "kalibron/measure/star_measurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using kalibron::measure::PlateCircle;

struct Image {
    int width, height;
    std::vector<std::uint8_t> pixels;
    Image(int w, int h, std::uint8_t fill = 0)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    core::GreyView view() { return {pixels.data(), width, height, width}; }
    std::uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

PlateCircle circle(float x, float y, float r) {
    return {x, y, r, r * r};
}

TEST(RingBackground, OffsetsAreTheFloorOfTheExactRing) {
    const kalibron::measure::RingOffsets& ring = kalibron::measure::ring_offsets();
    // cos 100 deg * 6 = -1.04 gives -2; the zeros of cos and sin give 0.
    EXPECT_EQ(ring.dx[10], -2);
    EXPECT_EQ(ring.dx[9], 0);
    EXPECT_EQ(ring.dx[27], 0);
    EXPECT_EQ(ring.dy[18], 0);
    EXPECT_EQ(ring.dx[0], 6);
    EXPECT_EQ(ring.dy[9], 6);
    EXPECT_EQ(ring.dx[18], -6);
    EXPECT_EQ(ring.dy[27], -6);
}

TEST(RingBackground, TrimmedMeanOfTheUsablePoints) {
    Image img(40, 40, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) img.at(x, y) = static_cast<std::uint8_t>(x + 2 * y);
    Image no_mask(0, 0);
    const core::GreyView none{};
    // No usable point: a circle too small for the ring gives the pixel itself.
    EXPECT_EQ(kalibron::measure::ring_background(img.view(), none, circle(20, 20, 2), 20, 20),
              img.at(20, 20));
    // All points: the mean of the sorted values lo..hi, computed here independently.
    const kalibron::measure::RingOffsets& ring = kalibron::measure::ring_offsets();
    std::vector<int> v;
    int px = 0, py = 0;
    for (int k = 0; k < kalibron::measure::ring_points; ++k) {
        const int x = 20 + ring.dx[k], y = 20 + ring.dy[k];
        if (!(x == px && y == py)) v.push_back(img.at(x, y));
        px = x, py = y;
    }
    std::sort(v.begin(), v.end());
    const int n = static_cast<int>(v.size()), lo = n / 4, hi = 3 * n / 4;
    int sum = 0;
    for (int i = lo; i <= hi; ++i) sum += v[i];
    EXPECT_EQ(kalibron::measure::ring_background(img.view(), none, circle(20, 20, 30), 20, 20),
              sum / (hi - lo + 1));
    // A mask leaving one point (6, 0 offset) gives that value; two points their integer mean.
    Image mask(40, 40, 0);
    mask.at(26, 20) = 255;
    EXPECT_EQ(
        kalibron::measure::ring_background(img.view(), mask.view(), circle(20, 20, 30), 20, 20),
        img.at(26, 20));
    mask.at(14, 20) = 255;
    EXPECT_EQ(
        kalibron::measure::ring_background(img.view(), mask.view(), circle(20, 20, 30), 20, 20),
        (img.at(26, 20) + img.at(14, 20)) / 2);
}

TEST(StarImage, BackgroundSubtractedInsideTheCircleOnly) {
    Image img(60, 60, 20), star(60, 60, 99), window(60, 60, 0);
    img.at(30, 30) = 100;
    img.at(2, 2) = 200; // outside the circle
    const core::GreyView none{};
    kalibron::measure::build_star_image(img.view(), none, circle(30, 30, 20), 10, star.view(),
                                        window.view());
    EXPECT_EQ(star.at(30, 30), (4 * 100 + 4 * 20) / 8 - 20);
    EXPECT_EQ(star.at(31, 30), (100 + 3 * 20 + 4 * 20) / 8 - 20);
    EXPECT_EQ(star.at(2, 2), 0);
    EXPECT_EQ(star.at(10, 30), 0);
    EXPECT_EQ(window.at(30, 30), 255);
    EXPECT_EQ(window.at(31, 30), 0); // 10 above the background is not above the level
}

TEST(StarImage, FastVersionEqualsTheReference) {
    // Random skies with stars, a mask with holes, circles inside, crossing and beyond the image.
    std::mt19937 rng(3);
    for (int round = 0; round < 6; ++round) {
        const int w = round % 2 ? 384 : 320, h = round % 2 ? 288 : 240;
        Image img(w, h), mask(w, h, 255), fast(w, h, 7), plain(w, h, 9);
        Image fast_window(w, h, 0), plain_window(w, h, 0);
        std::uniform_int_distribution<int> sky(20, 40), pixel(0, 255);
        for (auto& v : img.pixels) v = static_cast<std::uint8_t>(sky(rng));
        for (int i = 0; i < 400; ++i) img.pixels[rng() % img.pixels.size()] = pixel(rng);
        for (int i = 0; i < 30; ++i) {
            const int cx = static_cast<int>(rng() % w), cy = static_cast<int>(rng() % h);
            for (int y = std::max(0, cy - 4); y < std::min(h, cy + 4); ++y)
                for (int x = std::max(0, cx - 4); x < std::min(w, cx + 4); ++x) mask.at(x, y) = 0;
        }
        const float r = 60.0f + 40.0f * round;
        const PlateCircle c = circle(w / 2.0f + 13.5f * (round - 2), h / 2.0f - 7.0f, r);
        const core::GreyView m = round == 0 ? core::GreyView{} : mask.view();
        kalibron::measure::build_star_image(img.view(), m, c, 5, fast.view(), fast_window.view());
        kalibron::measure::build_star_image_reference(img.view(), m, c, 5, plain.view(),
                                                      plain_window.view());
        ASSERT_EQ(fast.pixels, plain.pixels) << "round " << round;
        ASSERT_EQ(fast_window.pixels, plain_window.pixels) << "round " << round;
    }
}

TEST(StarDetection, BlobsCentroidsAndTheReachLimit) {
    Image star(200, 100, 0), window(200, 100, 255);
    for (int y = 50; y <= 52; ++y)
        for (int x = 100; x <= 102; ++x) star.at(x, y) = 10 + 5; // 10 above a level of 5
    for (int x = 20; x < 27; ++x) star.at(x, 10) = 50;           // streak of 7: dropped
    star.at(150, 20) = 30;                                       // two diagonal neighbours
    star.at(151, 21) = 10;
    star.at(60, 80) = 5; // not above the level
    auto stars = std::make_unique<kalibron::measure::DetectedStars>();
    ASSERT_EQ(kalibron::measure::detect_stars(star.view(), 5, window.view(), *stars), 2);
    // Increasing weight: the lighter pair first, the 3x3 blob last.
    EXPECT_FLOAT_EQ(stars->weight[1], 90.0f);
    EXPECT_FLOAT_EQ(stars->x_px[1], 101.0f);
    EXPECT_FLOAT_EQ(stars->y_px[1], 51.0f);
    EXPECT_FLOAT_EQ(stars->weight[0], 25.0f + 5.0f);
    EXPECT_FLOAT_EQ(stars->x_px[0], 150.25f); // (25*150 + 5*151)/30 = 150.17 -> 150.25
    EXPECT_FLOAT_EQ(stars->y_px[0], 20.25f);
    EXPECT_EQ(window.at(101, 51), 0);
    EXPECT_EQ(window.at(60, 80), 255);
    float x = 0, y = 0;
    ASSERT_TRUE(kalibron::measure::take_next_star(*stars, x, y));
    EXPECT_FLOAT_EQ(x, 101.0f);
    EXPECT_EQ(stars->count, 1);
}

TEST(StarDetection, WholeImageBlobNeverOverflowsTheStack) {
    // Every pixel set: one blob of W x H pixels, each pushed once, dropped for its reach.
    Image star(384, 288, 200);
    auto stars = std::make_unique<kalibron::measure::DetectedStars>();
    const core::GreyView none{};
    EXPECT_EQ(kalibron::measure::detect_stars(star.view(), 0, none, *stars), 0);
}

TEST(StarDetection, KeepsTheHeaviest999) {
    Image star(384, 288, 0);
    int placed = 0;
    for (int y = 1; y < 288 && placed < 1100; y += 3)
        for (int x = 1; x < 384 && placed < 1100; x += 3, ++placed)
            star.at(x, y) = static_cast<std::uint8_t>(1 + placed % 250);
    auto stars = std::make_unique<kalibron::measure::DetectedStars>();
    const core::GreyView none{};
    ASSERT_EQ(kalibron::measure::detect_stars(star.view(), 0, none, *stars), 999);
    for (int i = 1; i < 999; ++i) EXPECT_LE(stars->weight[i - 1], stars->weight[i]);
    // 1100 blobs of weights 1..250 cyclic: the 101 lightest are gone.
    EXPECT_GE(stars->weight[0], 21.0f);
}

TEST(StarMeasurement, SumCountThresholdAndCorner) {
    Image img(100, 80, 20);
    const PlateCircle c = circle(50, 40, 200);
    img.at(50, 40) = 23; // 3 above the background: no star
    auto m = kalibron::measure::measure_star(img.view(), c, 50, 40);
    EXPECT_EQ(m.pixel_sum, 0);
    EXPECT_EQ(m.pixel_count, 0);
    img.at(50, 40) = 120;
    img.at(51, 40) = 80; // above (120 + 20) / 2 = 70
    img.at(52, 41) = 80; // only diagonally connected: left out
    m = kalibron::measure::measure_star(img.view(), c, 50, 40);
    EXPECT_EQ(m.pixel_sum, 100 + 60);
    EXPECT_EQ(m.pixel_count, 2);
    EXPECT_FALSE(m.saturated);
    // A star in the corner: the window stays inside the image, the region is clipped by it.
    Image corner(100, 80, 20);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) corner.at(x, y) = 200;
    m = kalibron::measure::measure_star(corner.view(), c, 1, 1);
    EXPECT_EQ(m.pixel_count, 16);
    EXPECT_EQ(m.pixel_sum, 16 * 180);
}

TEST(StarMeasurement, SumAboveTheFileRangeIsCappedAndSaturated) {
    // A window full of 255 with most ring points dark: background 0 and a region of over 400
    // pixels, a sum above what the reference star readers accept.
    Image img(100, 80, 255);
    const kalibron::measure::RingOffsets& ring = kalibron::measure::ring_offsets();
    for (int k = 0; k < 28; ++k) img.at(50 + ring.dx[k], 40 + ring.dy[k]) = 0;
    const auto m = kalibron::measure::measure_star(img.view(), circle(50, 40, 200), 50, 40);
    EXPECT_TRUE(m.saturated);
    EXPECT_EQ(m.pixel_sum, kalibron::measure::max_pixel_sum);
    EXPECT_GT(m.pixel_count, 392);
    EXPECT_EQ(kalibron::measure::recorded_pixel_sum(m), 0);
}

TEST(PlateCircleFromMask, FarthestBorderPairOrImageCentre) {
    Image mask(384, 288, 255);
    auto c = kalibron::measure::plate_circle_from_mask(mask.view());
    EXPECT_EQ(c.x_px, 192.0f);
    EXPECT_EQ(c.y_px, 144.0f);
    EXPECT_NEAR(c.radius_px, std::sqrt(384.0 * 384 + 288.0 * 288) / 2, 1e-3);
    // A circular field of radius 100 around (190, 140).
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 384; ++x)
            mask.at(x, y) = (x - 190) * (x - 190) + (y - 140) * (y - 140) < 100 * 100 ? 255 : 0;
    c = kalibron::measure::plate_circle_from_mask(mask.view());
    EXPECT_NEAR(c.x_px, 190.0f, 1.0f);
    EXPECT_NEAR(c.y_px, 140.0f, 1.0f);
    EXPECT_NEAR(c.radius_px, 100.0f, 1.5f);
    EXPECT_FLOAT_EQ(c.radius2_px2, c.radius_px * c.radius_px);
    // A single masked pixel has no pair of distinct border points: the image centre.
    Image one(384, 288, 255);
    one.at(10, 10) = 0;
    c = kalibron::measure::plate_circle_from_mask(one.view());
    EXPECT_EQ(c.x_px, 192.0f);
}

} // namespace
