// The star monitoring of the detection run: the star row of every frame, the minute rules and
// the collection area of a minute, the limiting magnitude history file and graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/image/recording_sink.h"
#include "stelor/detect/lm_graph.h"
#include "stelor/detect/lm_history.h"
#include "stelor/detect/lm_minute.h"
#include "stelor/detect/row_background.h"
#include "stelor/detect/star_row.h"
#include "stelor/output/temp_dir.h"

namespace {

using namespace stelor::detect;
using image_testing::RecordingSink;
using testing_support::read_file;
using testing_support::TempDir;

constexpr int W = 384;
constexpr int H = 288;

struct StarRowFixture : ::testing::Test {
    StarImages images;
    std::vector<std::uint8_t> background = std::vector<std::uint8_t>(W * H, 30);
    std::vector<std::uint8_t> mask = std::vector<std::uint8_t>(W * H, 255);
    BackgroundRing ring = make_background_ring(5.0f);

    void SetUp() override { ASSERT_TRUE(allocate_star_images(images, W, H)); }
    std::uint8_t star(int x, int y) const { return images.star[y * W + x]; }
    std::uint8_t segmented(int x, int y) const { return images.segmented[y * W + x]; }
    // Builds rows next_row..last for frames next_row + 1..last + 1.
    void build_to(int last, int noise_level) {
        for (int row = images.next_row; row <= last; ++row) {
            EXPECT_EQ(
                build_star_row(images, background.data(), mask.data(), ring, noise_level, row + 1),
                row);
        }
    }
};

TEST_F(StarRowFixture, AStarPixelHoldsItsBrightnessAboveTheLocalBackground) {
    background[10 * W + 100] = 50; // 20 above its ring
    background[10 * W + 200] = 40; // exactly 10 above: not a star pixel at NoiseLevel 10
    background[10 * W + 300] = 90;
    mask[10 * W + 300] = 0; // masked
    build_to(10, 10);
    EXPECT_EQ(star(100, 10), 20);
    EXPECT_EQ(segmented(100, 10), 255);
    EXPECT_EQ(star(200, 10), 0);
    EXPECT_EQ(star(300, 10), 0);
    EXPECT_EQ(segmented(300, 10), 0);
    EXPECT_EQ(star(101, 10), 0);
    EXPECT_EQ(images.row_frames[10], 11);
    EXPECT_EQ(images.next_row, 11);
}

TEST_F(StarRowFixture, AnOddRowTakesTheBackgroundOfTheEvenRowBeforeIt) {
    for (int x = 0; x < W; ++x) background[11 * W + x] = 40; // the whole odd row is brighter
    build_to(11, 9);
    for (int x : {20, 191, 363}) {
        EXPECT_EQ(star(x, 11), 10) << x; // 40 against the 30 of row 10's ring
        EXPECT_EQ(star(x, 10), 0) << x;
    }
    // Near the edges the ring is cut off and the background extrapolated upwards: 36 offsets of
    // which about half fall outside at column 0.
    EXPECT_EQ(star(0, 11), 0);
}

TEST_F(StarRowFixture, TheRowsCycleAndARebuiltRowForgetsItsOldStars) {
    background[100 * W + 50] = 80;
    build_to(H - 1, 10);
    EXPECT_EQ(images.next_row, 0);
    EXPECT_EQ(star(50, 100), 50);
    background[100 * W + 50] = 30; // the star has gone
    for (int row = 0; row <= 100; ++row)
        build_star_row(images, background.data(), mask.data(), ring, 10, H + row + 1);
    EXPECT_EQ(star(50, 100), 0);
    EXPECT_EQ(images.row_frames[100], H + 101);
    EXPECT_EQ(images.row_frames[101], 102);
    reset_star_images(images);
    EXPECT_EQ(images.next_row, 0);
    EXPECT_EQ(images.row_frames[101], 0);
}

TEST(StarRow, EveryPixelOfRandomSkiesIsItsExcessOverThePlainBackground) {
    // Random skies with stars, with a mask of mixed bytes and without one, at the working size and
    // at an odd width: every pixel of every row against point_background of its even row (the
    // last column of an odd width takes the column before it), the noise level and the mask.
    std::uint32_t state = 11u;
    auto next = [&state] { return (state = state * 1664525u + 1013904223u) >> 8; };
    const BackgroundRing ring = make_background_ring(5.0f);
    const std::uint8_t mask_bytes[] = {0, 255, 128, 0x0f};
    for (const auto& [w, h] : {std::pair{W, H}, std::pair{101, 40}}) {
        std::vector<std::uint8_t> sky(w * h), mask(w * h);
        for (std::uint8_t& p : sky)
            p = static_cast<std::uint8_t>(30 + next() % 12 + (next() % 40 == 0 ? next() % 200 : 0));
        for (std::uint8_t& m : mask) m = mask_bytes[next() % 4];
        for (const bool masked : {true, false}) {
            StarImages images;
            ASSERT_TRUE(allocate_star_images(images, w, h));
            for (int row = 0; row < h; ++row)
                build_star_row(images, sky.data(), masked ? mask.data() : nullptr, ring, 7,
                               row + 1);
            int stars = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const int column = 2 * std::min(x / 2, w / 2 - 1);
                    const int v = sky[y * w + x] -
                                  point_background(sky.data(), w, h, ring, column, y - y % 2, true);
                    const int m = v > 7 ? (masked ? mask[y * w + x] : 255) : 0;
                    ASSERT_EQ(images.star[y * w + x], m & v) << w << " " << x << "," << y;
                    ASSERT_EQ(images.segmented[y * w + x], m) << w << " " << x << "," << y;
                    stars += m != 0;
                }
            }
            EXPECT_GT(stars, w * h / 100) << w;
        }
    }
}

TEST(RowBackground, TheSortingNetworkGivesThePlainBackgroundOfEveryColumn) {
    // Random skies (a wide and a narrow spread of values) and every ring size of the star
    // diameters 2 to 10, on every row: edges, corners and the blocks of the network alike.
    std::uint32_t state = 7u;
    auto next = [&state] { return (state = state * 1664525u + 1013904223u) >> 8; };
    for (float diameter : {2.0f, 3.0f, 5.0f, 8.0f, 10.0f}) {
        const BackgroundRing ring = make_background_ring(diameter);
        const RingSortNetwork network = make_ring_sort_network(ring);
        for (int spread : {256, 12}) {
            std::vector<std::uint8_t> frame(W * H);
            for (std::uint8_t& p : frame) p = static_cast<std::uint8_t>(30 + next() % spread);
            std::vector<int> out(W / 2);
            for (int row = 0; row < H; ++row) {
                row_background(frame.data(), W, H, ring, network, row, out.data());
                for (int i = 0; i < W / 2; ++i)
                    ASSERT_EQ(out[i], point_background(frame.data(), W, H, ring, 2.0f * i,
                                                       static_cast<float>(row), true))
                        << diameter << " " << spread << " row " << row << " column " << 2 * i;
            }
        }
    }
}

TEST(MinuteRules, PreviousAndNextMinute) {
    struct Case {
        int h, m, ph, pm;
    };
    const Case cases[] = {{0, 0, 23, 59}, {10, 0, 9, 59}, {10, 5, 10, 4}, {23, 59, 23, 58}};
    for (const Case& c : cases) {
        const ClockMinute p = previous_minute(c.h, c.m);
        EXPECT_EQ(p.hour, c.ph) << c.h << ":" << c.m;
        EXPECT_EQ(p.minute, c.pm) << c.h << ":" << c.m;
        const ClockMinute n = next_minute(p.hour, p.minute);
        EXPECT_EQ(n.hour, c.h);
        EXPECT_EQ(n.minute, c.m);
    }
}

TEST(MinuteRules, WhenTheMinuteHasAdvanced) {
    struct Case {
        int minute, last;
        bool advanced;
    };
    const Case cases[] = {{5, 4, true},   {4, 4, false}, {3, 4, false}, {0, 59, true},
                          {59, 0, false}, {10, 4, true}, {58, 0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(minute_advanced(c.minute, c.last), c.advanced) << c.minute << " " << c.last;
}

LmMinuteLine sample_line() {
    LmMinuteLine line;
    line.hour = 22;
    line.minute = 5;
    line.teff_min = 0.75f;
    line.noise_level = 12;
    line.detected = 48;
    line.faintest = 6.54f;
    line.listed = 270;
    line.matched = 41;
    line.lm_rounded = 4.97f;
    line.eca_km2h = 123.456;
    return line;
}

TEST(LmHistory, ANewFileGetsItsHeaderAndOneLinePerMinute) {
    TempDir dir;
    LmHistoryFile history;
    RecordingSink sink;
    ASSERT_TRUE(create_lm_history(history, (dir.path() + "/").c_str(), 2020, 8, 2, sink));
    EXPECT_EQ(sink.all(), "Creating limiting magnitude history file '20200802.mag' ... ok!\n");
    EXPECT_FALSE(history.appending);
    EXPECT_TRUE(write_lm_header(history, "02.08.2020"));
    EXPECT_TRUE(append_lm_line(history, sample_line()));
    LmMinuteLine none;
    none.hour = 0;
    none.minute = 0;
    none.teff_min = 1.0f;
    none.noise_level = 5;
    EXPECT_TRUE(append_lm_line(history, none));
    // Every minute is on the disk as soon as it is written: a kill loses none of them.
    const std::string written = "Date: 02.08.2020\n"
                                "Time  Teff  NL #DS RLM #RS #IS LM     ECA\n"
                                "22:05 0.750 12  48 6.5 270  41 4.97 123.5\n"
                                "00:00 1.000  5   0 0.0   0   0 0.00   0.0\n";
    EXPECT_EQ(read_file(dir.file("20200802.mag")), written);
    close_lm_history(history);
    EXPECT_EQ(read_file(dir.file("20200802.mag")), written);
}

TEST(LmHistory, TheSameNightGoesOnWithoutASecondHeader) {
    TempDir dir;
    dir.write("20200802.mag", "Date: 02.08.2020\nold line\n");
    dir.write("20200803.mag", ""); // empty: made anew
    LmHistoryFile history;
    RecordingSink sink;
    ASSERT_TRUE(create_lm_history(history, (dir.path() + "/").c_str(), 2020, 8, 2, sink));
    EXPECT_TRUE(history.appending);
    EXPECT_FALSE(write_lm_header(history, "02.08.2020"));
    EXPECT_TRUE(append_lm_line(history, sample_line()));
    close_lm_history(history);
    EXPECT_EQ(read_file(dir.file("20200802.mag")),
              "Date: 02.08.2020\nold line\n22:05 0.750 12  48 6.5 270  41 4.97 123.5\n");
    LmHistoryFile fresh;
    ASSERT_TRUE(create_lm_history(fresh, (dir.path() + "/").c_str(), 2020, 8, 3, sink));
    EXPECT_FALSE(fresh.appending);
    EXPECT_TRUE(write_lm_header(fresh, "03.08.2020"));
    close_lm_history(fresh);
    EXPECT_EQ(read_file(dir.file("20200803.mag")).substr(0, 17), "Date: 03.08.2020\n");
}

TEST(LmHistory, FailuresToOpenAndToReopen) {
    TempDir dir;
    LmHistoryFile history;
    RecordingSink sink;
    EXPECT_FALSE(create_lm_history(history, (dir.path() + "/missing/").c_str(), 2020, 8, 2, sink));
    EXPECT_EQ(sink.all(), "Creating limiting magnitude history file '20200802.mag' ... \n"
                          "ERROR: Could not open lm history file '20200802.mag' for write!\n");
    // A file that cannot be opened again after a meteor stays closed: the minutes are skipped.
    ASSERT_TRUE(create_lm_history(history, (dir.path() + "/").c_str(), 2020, 8, 2, sink));
    EXPECT_TRUE(append_lm_line(history, sample_line()));
    EXPECT_TRUE(reopen_lm_history(history));
    std::filesystem::rename(dir.file("20200802.mag"), dir.file("kept.mag"));
    std::filesystem::create_directory(dir.file("20200802.mag"));
    EXPECT_FALSE(reopen_lm_history(history));
    EXPECT_EQ(history.file, nullptr);
    EXPECT_FALSE(append_lm_line(history, sample_line()));
    close_lm_history(history);
    EXPECT_EQ(read_file(dir.file("kept.mag")), "22:05 0.750 12  48 6.5 270  41 4.97 123.5\n");
}

TEST(LmGraph, TheFirstValueSetsTheMaximumToAtLeastOneAndRedrawAddsNothing) {
    ThresholdGraph graph;
    ASSERT_TRUE(allocate_threshold_graph(graph, W));
    EXPECT_FALSE(lm_graph(graph, 0.0f, LmGraphMode::add)); // no stars: 0, maximum 1
    EXPECT_FLOAT_EQ(graph.maximum, 1.0f);
    EXPECT_TRUE(lm_graph(graph, 5.0f, LmGraphMode::show));
    EXPECT_FLOAT_EQ(graph.maximum, 5.0f);
    EXPECT_EQ(graph.write_index, 2);
    EXPECT_TRUE(lm_graph(graph, 9.0f, LmGraphMode::redraw));
    EXPECT_EQ(graph.write_index, 2);
    EXPECT_FLOAT_EQ(graph.maximum, 5.0f);
    // The newest value 5.0 stands at the right: white from row floor(91 - 70) + 1 = 22 down, with
    // dotted lines at the whole magnitudes 1..6 (floor(5 * 91 / 70) = 6).
    const std::uint8_t* image = graph.image.get();
    EXPECT_EQ(image[20 * W + (W - 1)], 0); // (row 21 holds the dotted line of magnitude 5)
    EXPECT_EQ(image[22 * W + (W - 1)], 255);
    EXPECT_EQ(image[91 * W + (W - 2)], 0); // the value 0 of the first minute: black to the bottom
    const int line_row = 91 - 14;          // magnitude 1
    EXPECT_EQ(image[line_row * W + 0], 0);
    EXPECT_EQ(image[line_row * W + 1], 255);

    ThresholdGraph bright;
    ASSERT_TRUE(allocate_threshold_graph(bright, W));
    lm_graph(bright, 4.2f, LmGraphMode::add);
    EXPECT_FLOAT_EQ(bright.maximum, 4.2f);
}

} // namespace
