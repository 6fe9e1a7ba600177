// The elongation test, region labelling, the region heads and the sub-pixel centroid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "detection_fixture.h"
#include "stelor/detect/region_centroid.h"
#include "stelor/detect/region_extraction.h"

namespace {

using namespace stelor::detect;
using detection_testing::candidate_at;
using detection_testing::RatioImage;

constexpr int W = 64, H = 48;
constexpr float T = 2.0f;

RegionInput input_of(const RatioImage& image, int elongation) {
    RegionInput in;
    in.snr = image.snr.data();
    in.width = image.width;
    in.height = image.height;
    in.threshold = T;
    in.elongation = elongation;
    return in;
}

struct SinglePixelCase {
    float ratio;
    int elongation;
    int regions;
    int rejected;
};

class SinglePixel : public ::testing::TestWithParam<SinglePixelCase> {};

// A lone bright pixel scores ratio / (3 T) with one pixel to each side, ratio / (5 T) with two:
// it passes only above 3 T (5 T); otherwise it is a rejected noise hit.
TEST_P(SinglePixel, PassesOnlyAboveTheLineMean) {
    const SinglePixelCase p = GetParam();
    RatioImage image(W, H);
    image.set(20, 20, p.ratio);
    Candidate list[1] = {candidate_at(20, 20, W)};
    RegionResult r = extract_regions(list, 1, 0, input_of(image, p.elongation));
    EXPECT_EQ(r.regions, p.regions);
    EXPECT_EQ(r.rejected, p.rejected);
    const float line = p.elongation == 0 ? 1.0f : 2.0f * p.elongation + 1.0f;
    EXPECT_FLOAT_EQ(list[0].score, p.ratio / (line * T));
    EXPECT_FLOAT_EQ(r.moving_peak, list[0].score * T);
    EXPECT_EQ(r.moving_peak_pixel, 20 * W + 20);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SinglePixel,
    ::testing::Values(SinglePixelCase{6.01f, 1, 1, 0}, SinglePixelCase{6.0f, 1, 0, 1},
                      SinglePixelCase{5.0f, 1, 0, 1}, SinglePixelCase{10.01f, 2, 1, 0},
                      SinglePixelCase{9.9f, 2, 0, 1}, SinglePixelCase{2.01f, 0, 1, 0},
                      SinglePixelCase{2.0f, 0, 0, 1}));

struct StreakCase {
    int dx, dy;
    float angle;
};

class Streak : public ::testing::TestWithParam<StreakCase> {};

// A faint line of five pixels (1.5 T each) passes along its own direction, while a single noise
// pixel of 2.5 T beside it fails.
TEST_P(Streak, PassesAlongItsDirectionWhileANoisePixelFails) {
    const StreakCase p = GetParam();
    RatioImage image(W, H);
    for (int s = -2; s <= 2; ++s) image.set(20 + s * p.dx, 20 + s * p.dy, 1.5f * T);
    image.set(40, 30, 2.5f * T);
    Candidate list[2] = {candidate_at(20, 20, W), candidate_at(40, 30, W)};
    RegionResult r = extract_regions(list, 2, 0, input_of(image, 2));
    ASSERT_EQ(r.regions, 1);
    EXPECT_EQ(r.rejected, 1);
    EXPECT_FLOAT_EQ(list[0].score, 1.5f);
    EXPECT_EQ(list[0].direction, p.angle);
    EXPECT_EQ(list[0].members, 1);
    EXPECT_EQ(list[1].pixel, 30 * W + 40);
    EXPECT_EQ(list[1].members, 0);
}

INSTANTIATE_TEST_SUITE_P(Directions, Streak,
                         ::testing::Values(StreakCase{1, 0, 0.0f}, StreakCase{0, 1, 90.0f},
                                           StreakCase{1, 1, 135.0f}, StreakCase{1, -1, 45.0f}));

// Pixels outside the image do not count in the line mean.
TEST(ElongationScore, CountsOnlyPixelsInsideTheImage) {
    RatioImage image(W, H);
    image.set(0, 10, 3.0f * T);
    image.set(1, 10, 3.0f * T);
    Candidate c = candidate_at(0, 10, W);
    score_candidate(c, input_of(image, 1));
    // Direction 4 (horizontal) sees (1, 10) and (0, 10) only: mean 3 T.
    EXPECT_FLOAT_EQ(c.score, 3.0f);
    EXPECT_EQ(c.direction, 0.0f);
}

struct JoinCase {
    float dx, dy;
    int regions;
};

class Join : public ::testing::TestWithParam<JoinCase> {};

// Two flagged candidates join one region when at most 3 pixels apart.
TEST_P(Join, JoinsWithinThreePixels) {
    const JoinCase p = GetParam();
    RatioImage image(W, H);
    Candidate list[2] = {candidate_at(20, 20, W), candidate_at(20, 20, W)};
    list[1].x += p.dx;
    list[1].y += p.dy;
    const int x1 = static_cast<int>(list[1].x), y1 = static_cast<int>(list[1].y);
    list[1].pixel = y1 * W + x1;
    image.set(20, 20, 3.0f * T);
    image.set(x1, y1, 4.0f * T);
    RegionResult r = extract_regions(list, 2, 0, input_of(image, 0));
    EXPECT_EQ(r.regions, p.regions);
    if (p.regions == 1) {
        EXPECT_EQ(list[0].members, 2);
        EXPECT_EQ(list[0].pixel, y1 * W + x1) << "the better member heads the region";
    } else {
        EXPECT_EQ(list[0].label, 0);
        EXPECT_EQ(list[1].label, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Distances, Join,
                         ::testing::Values(JoinCase{3.0f, 0.0f, 1}, JoinCase{3.01f, 0.0f, 2},
                                           JoinCase{2.0f, 2.0f, 1}, JoinCase{0.0f, 3.01f, 2}));

// A chain of candidates, each within 3 pixels of the next, is one region even when its ends lie
// far apart; the best one (a moving one) heads it and counts all members.
TEST(Regions, ChainsJoinAndTheBestMovingMemberHeadsThem) {
    RatioImage image(W, H);
    Candidate list[5];
    const int xs[5] = {10, 13, 16, 19, 40};
    const float ratios[5] = {3.0f, 3.5f, 5.0f, 4.0f, 6.0f};
    for (int i = 0; i < 5; ++i) {
        list[i] = candidate_at(xs[i], 20, W);
        image.set(xs[i], 20, ratios[i] * T);
    }
    list[4].moving = 0; // a star far away: its own region, without a moving member
    RegionResult r = extract_regions(list, 4, 1, input_of(image, 0));
    ASSERT_EQ(r.regions, 1);
    EXPECT_EQ(list[0].pixel, 20 * W + 16);
    EXPECT_EQ(list[0].members, 4);
    EXPECT_EQ(r.rejected, 0);
    EXPECT_FLOAT_EQ(r.moving_peak, 5.0f * T);
    // Behind the head: the other moving members, then the star, which lost its flag.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(list[i].moving, 1);
    EXPECT_EQ(list[4].moving, 0);
    EXPECT_EQ(list[4].members, 0);
}

// A streak's tail lies where the previous frame's light was: its pixels are static and can score
// higher than the head's. The head is the best moving member, wherever the static ones come in
// the list, and the centre is taken around it.
TEST(Regions, ABrighterStaticMemberNeverHeadsTheRegion) {
    RatioImage image(W, H);
    Candidate list[4] = {candidate_at(20, 20, W, 0), candidate_at(22, 20, W),
                         candidate_at(23, 20, W), candidate_at(21, 20, W, 0)};
    image.set(20, 20, 9.0f * T); // the tail, static
    image.set(21, 20, 8.0f * T); // static
    image.set(22, 20, 5.0f * T);
    image.set(23, 20, 6.0f * T); // the best moving member
    for (int order = 0; order < 2; ++order) {
        Candidate copy[4];
        for (int i = 0; i < 4; ++i) copy[i] = list[order == 0 ? i : 3 - i];
        // split_static leaves the moving candidates first.
        std::stable_partition(copy, copy + 4, [](const Candidate& c) { return c.moving != 0; });
        RegionResult r = extract_regions(copy, 2, 2, input_of(image, 0));
        ASSERT_EQ(r.regions, 1) << order;
        EXPECT_EQ(copy[0].moving, 1) << order;
        EXPECT_EQ(copy[0].pixel, 20 * W + 23) << order;
        EXPECT_EQ(copy[0].members, 4) << order;
    }
}

// Two separate regions come out as heads 0 and 1 in the order of their first member, the
// rejected noise pixels behind them.
TEST(Regions, HeadsComeFirstInLabelOrder) {
    RatioImage image(W, H);
    Candidate list[4] = {candidate_at(5, 5, W), candidate_at(30, 5, W), candidate_at(31, 5, W),
                         candidate_at(50, 40, W)};
    image.set(5, 5, 0.5f * T); // noise, rejected
    image.set(30, 5, 2.0f * T);
    image.set(31, 5, 3.0f * T);
    image.set(50, 40, 2.0f * T);
    RegionResult r = extract_regions(list, 4, 0, input_of(image, 0));
    ASSERT_EQ(r.regions, 2);
    EXPECT_EQ(r.rejected, 1);
    EXPECT_EQ(list[0].label, 0);
    EXPECT_EQ(static_cast<int>(list[0].y), 5);
    EXPECT_EQ(list[0].members, 2);
    EXPECT_EQ(list[1].label, 1);
    EXPECT_EQ(list[1].pixel, 40 * W + 50);
    EXPECT_EQ(list[3].pixel, 5 * W + 5);
}

// Only static candidates pass: no region, nothing rejected.
TEST(Regions, StaticOnlyRegionsAreDropped) {
    RatioImage image(W, H);
    Candidate list[2] = {candidate_at(10, 10, W, 1), candidate_at(30, 30, W, 0)};
    image.set(10, 10, 0.5f * T);
    image.set(30, 30, 4.0f * T);
    RegionResult r = extract_regions(list, 1, 1, input_of(image, 0));
    EXPECT_EQ(r.regions, 0);
    EXPECT_EQ(r.rejected, 1);
}

struct CentroidCase {
    float left, centre, right, up;
    float x, y;
};

class Centroid : public ::testing::TestWithParam<CentroidCase> {};

// The centre is the ratio-weighted mean of the connected pixels above 0.5 T.
TEST_P(Centroid, IsTheWeightedMeanOfTheConnectedPixels) {
    const CentroidCase p = GetParam();
    RatioImage image(W, H);
    image.set(19, 20, p.left * T);
    image.set(20, 20, p.centre * T);
    image.set(21, 20, p.right * T);
    image.set(20, 19, p.up * T);
    image.set(25, 20, 9.0f * T); // not connected
    float x = 20.0f, y = 20.0f;
    region_centroid(image.snr.data(), W, H, T, x, y);
    EXPECT_NEAR(x, p.x, 1e-5);
    EXPECT_NEAR(y, p.y, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, Centroid,
                         ::testing::Values(CentroidCase{0.0f, 3.0f, 1.0f, 0.0f, 20.25f, 20.0f},
                                           CentroidCase{1.0f, 2.0f, 1.0f, 0.0f, 20.0f, 20.0f},
                                           CentroidCase{0.0f, 2.0f, 2.0f, 0.0f, 20.5f, 20.0f},
                                           CentroidCase{0.0f, 2.0f, 0.0f, 2.0f, 20.0f, 19.5f},
                                           // 0.5 T exactly does not count
                                           CentroidCase{0.5f, 2.0f, 0.0f, 0.0f, 20.0f, 20.0f},
                                           CentroidCase{1.0f, 1.0f, 1.0f, 1.0f, 20.0f, 19.75f}));

// A head in the image corner: the window is cut at the border, the centre stays inside.
TEST(Centroid, StaysInsideAtTheBorder) {
    RatioImage image(W, H);
    image.set(0, 0, 2.0f * T);
    image.set(1, 0, 2.0f * T);
    image.set(0, 1, 2.0f * T);
    float x = 0.0f, y = 0.0f;
    region_centroid(image.snr.data(), W, H, T, x, y);
    EXPECT_NEAR(x, 1.0f / 3.0f, 1e-5);
    EXPECT_NEAR(y, 1.0f / 3.0f, 1e-5);
}

// A sub-pixel trail: a Gaussian spot at (30.3, 22.6) is found to a tenth of a pixel.
TEST(Centroid, FindsASpotToSubPixelAccuracy) {
    RatioImage image(W, H);
    const float sx = 30.3f, sy = 22.6f;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float d2 = (x - sx) * (x - sx) + (y - sy) * (y - sy);
            image.set(x, y, 6.0f * T * std::exp(-d2 / 2.0f));
        }
    Candidate list[1] = {candidate_at(30, 23, W)};
    RegionResult r = extract_regions(list, 1, 0, input_of(image, 1));
    ASSERT_EQ(r.regions, 1);
    EXPECT_NEAR(list[0].x, sx, 0.1);
    EXPECT_NEAR(list[0].y, sy, 0.1);
}

} // namespace
