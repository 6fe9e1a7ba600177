// Static or moving candidates and the static object list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "detection_fixture.h"
#include "stelor/detect/static_split.h"

namespace {

using namespace stelor::detect;
using detection_testing::candidate_at;

constexpr int W = 64;

struct Splitter {
    StaticMemory memory;
    ScaleGrid scale;
    SplitSettings settings;
    Splitter() {
        allocate_scale_grid(scale, W, 48);
        settings.minimum_velocity_px_s = 30.0f; // 1.2 pixels per frame
        settings.newest_interval_s = 0.04f;
        settings.frame_rate = 10; // lifetime 5 frames
    }
    SplitCounts run(std::vector<Candidate>& list) {
        return split_static(list.data(), static_cast<int>(list.size()), memory, settings, scale);
    }
};

// A candidate where the previous frame had one is static; a moving point 3 pixels per frame
// stays moving; the list is reordered moving first, each group in its old order.
TEST(StaticSplit, StarsStayPutMeteorsMove) {
    Splitter s;
    std::vector<Candidate> first = {candidate_at(10, 10, W), candidate_at(40, 20, W)};
    SplitCounts c = s.run(first);
    EXPECT_EQ(c.moving, 2) << "nothing to compare with in the first frame";

    std::vector<Candidate> second = {candidate_at(10, 10, W), candidate_at(20, 30, W),
                                     candidate_at(43, 20, W), candidate_at(11, 10, W)};
    c = s.run(second);
    EXPECT_EQ(c.moving, 2);
    EXPECT_EQ(c.static_count, 2);
    EXPECT_EQ(second[0].pixel, 30 * W + 20);
    EXPECT_EQ(second[1].pixel, 20 * W + 43);
    EXPECT_EQ(second[2].pixel, 10 * W + 10);
    EXPECT_EQ(second[3].pixel, 10 * W + 11);
    EXPECT_EQ(second[2].moving, 0);
    EXPECT_EQ(s.memory.previous_count, 4);
    EXPECT_EQ(s.memory.object_count, 2);
    EXPECT_EQ(s.memory.objects[0].lifetime, 5);
}

// Without a minimum step (no frame interval yet) only the static list makes a candidate static.
TEST(StaticSplit, NoMinimumStepWithoutAnInterval) {
    Splitter s;
    s.settings.newest_interval_s = 0.0f;
    std::vector<Candidate> a = {candidate_at(10, 10, W)};
    s.run(a);
    std::vector<Candidate> b = {candidate_at(10, 10, W)};
    EXPECT_EQ(s.run(b).moving, 1);
}

// The local scale enlarges distances: with a factor of 0.2 a 3-pixel step counts as 0.6 pixels,
// below the 1.2-pixel minimum step.
TEST(StaticSplit, DistancesAreScaledLocally) {
    Splitter s;
    for (int i = 0; i < s.scale.cells_x * s.scale.cells_y; ++i) s.scale.factors[i] = 0.2f;
    std::vector<Candidate> a = {candidate_at(10, 10, W)};
    s.run(a);
    std::vector<Candidate> b = {candidate_at(13, 10, W)};
    EXPECT_EQ(s.run(b).static_count, 1);
}

struct BlinkCase {
    int dark_frames;
    bool stays_static;
};

class Blink : public ::testing::TestWithParam<BlinkCase> {};

// A star that drops below the candidate threshold for a few frames stays static while its entry
// (lifetime L / 2 = 5 frames) lasts.
TEST_P(Blink, StarStaysStaticWhileItsEntryLasts) {
    const BlinkCase p = GetParam();
    Splitter s;
    std::vector<Candidate> star = {candidate_at(30, 30, W)};
    s.run(star);
    star = {candidate_at(30, 30, W)};
    ASSERT_EQ(s.run(star).static_count, 1);
    std::vector<Candidate> none;
    for (int k = 0; k < p.dark_frames; ++k) s.run(none);
    std::vector<Candidate> back = {candidate_at(31, 31, W)}; // within sqrt 2 of the entry
    EXPECT_EQ(s.run(back).static_count == 1, p.stays_static);
}

INSTANTIATE_TEST_SUITE_P(Cases, Blink,
                         ::testing::Values(BlinkCase{1, true}, BlinkCase{4, true},
                                           BlinkCase{5, false}, BlinkCase{8, false}));

// The list keeps at most 99 static objects; the 100th is not recorded, a known pixel only
// renews its lifetime.
TEST(StaticSplit, ListHoldsAtMost99Objects) {
    Splitter s;
    std::vector<Candidate> stars;
    for (int i = 0; i < 100; ++i) stars.push_back(candidate_at(i % W, 2 * (i / W) + 1, W));
    s.run(stars);
    stars.clear();
    for (int i = 0; i < 100; ++i) stars.push_back(candidate_at(i % W, 2 * (i / W) + 1, W));
    EXPECT_EQ(s.run(stars).static_count, 100);
    EXPECT_EQ(s.memory.object_count, max_static_objects);
    stars.clear();
    for (int i = 0; i < 100; ++i) stars.push_back(candidate_at(i % W, 2 * (i / W) + 1, W));
    s.run(stars);
    EXPECT_EQ(s.memory.object_count, max_static_objects);
    for (int i = 0; i < s.memory.object_count; ++i) EXPECT_EQ(s.memory.objects[i].lifetime, 5);
}

// An entry that expires is replaced by the last one, which is aged in the same frame.
TEST(StaticSplit, ExpiredEntriesAreReplacedByTheLast) {
    Splitter s;
    s.memory.object_count = 3;
    s.memory.objects[0] = {1, 1.0f, 1.0f, 1};
    s.memory.objects[1] = {2, 2.0f, 1.0f, 3};
    s.memory.objects[2] = {3, 3.0f, 1.0f, 2};
    std::vector<Candidate> none;
    s.run(none);
    ASSERT_EQ(s.memory.object_count, 2);
    EXPECT_EQ(s.memory.objects[0].pixel, 3);
    EXPECT_EQ(s.memory.objects[0].lifetime, 1);
    EXPECT_EQ(s.memory.objects[1].lifetime, 2);
}

TEST(StaticSplit, PanelText) {
    char text[32];
    format_split_text(SplitCounts{7, 12}, text, sizeof text);
    EXPECT_STREQ(text, "  7 dyn / 12 st");
}

} // namespace
