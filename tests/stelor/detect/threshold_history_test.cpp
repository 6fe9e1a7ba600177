// The threshold history file and graph.
#include <gtest/gtest.h>

#include <string>

#include "common/image/recording_sink.h"
#include "stelor/detect/threshold_history.h"
#include "stelor/output/temp_dir.h"

namespace {

using namespace stelor::detect;
using image_testing::RecordingSink;
using testing_support::read_file;
using testing_support::TempDir;

TEST(ThresholdHistoryFile, OneLinePerUpdateAndSurvivesReopening) {
    TempDir dir;
    const std::string path = dir.file("threshold.his");
    ThresholdHistoryFile history;
    RecordingSink sink;
    ASSERT_TRUE(create_threshold_history(history, path.c_str(), sink));
    EXPECT_EQ(sink.all(), "Creating recognition threshold history file '" + path + "' ... ok!\n");
    EXPECT_TRUE(append_threshold_line(history, "20:15:00", 1.0f));
    ASSERT_TRUE(reopen_threshold_history(history));
    EXPECT_EQ(read_file(path), "20:15:00 1.00\n");
    EXPECT_TRUE(append_threshold_line(history, "20:25:12", 1.266666f));
    close_threshold_history(history);
    EXPECT_EQ(read_file(path), "20:15:00 1.00\n20:25:12 1.27\n");
    EXPECT_FALSE(append_threshold_line(history, "20:30:00", 2.0f));
}

TEST(ThresholdHistoryFile, CreationFailureIsReported) {
    ThresholdHistoryFile history;
    RecordingSink sink;
    EXPECT_FALSE(create_threshold_history(history, "/nonexistent/dir/t.his", sink));
    ASSERT_EQ(sink.texts.size(), 2u);
    EXPECT_EQ(sink.texts[1],
              "\nERROR: Could not open threshold history file '/nonexistent/dir/t.his' for "
              "write!\n");
}

class Graph : public ::testing::Test {
  protected:
    ThresholdGraph graph;
    void SetUp() override { ASSERT_TRUE(allocate_threshold_graph(graph, 4)); }
    int pixel(int column, int row) const { return graph.image[row * 4 + column]; }
    // The row q of a column: its last black row (-1 when none), ignoring the dotted lines.
    int last_black(int column, int skip1, int skip2) const {
        int q = -1;
        for (int r = 0; r < ThresholdGraph::rows; ++r)
            if (r != skip1 && r != skip2 && pixel(column, r) == 0) q = r;
        return q;
    }
};

TEST_F(Graph, NewestValueAtTheRightWithDottedLines) {
    add_threshold_value(graph, 2.0f);
    draw_threshold_graph(graph);
    EXPECT_EQ(graph.write_index, 1);
    EXPECT_EQ(graph.maximum, 2.0f);
    // Lines for n = 1 and 2 (up to floor(2 * 91 / 70) = 2): rows 91 - 35 = 56 and 91 - 70 = 21.
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(pixel(column, 56), column % 2 == 0 ? 0 : 255);
        EXPECT_EQ(pixel(column, 21), column % 2 == 0 ? 0 : 255);
    }
    EXPECT_EQ(last_black(3, 56, 21), 20); // value 2.0 at the right: rows 0..21 black
    EXPECT_EQ(pixel(3, 22), 255);
    EXPECT_EQ(last_black(0, 56, 21), 91); // empty ring positions are 0: all black

    add_threshold_value(graph, 1.0f);
    draw_threshold_graph(graph);
    EXPECT_EQ(graph.write_index, 2);
    EXPECT_EQ(graph.maximum, 2.0f);
    EXPECT_EQ(pixel(3, 57), 255); // value 1.0: q = 56
    EXPECT_EQ(pixel(3, 55), 0);
    EXPECT_EQ(last_black(2, 56, 21), 20); // the older 2.0 moved one column left
}

TEST_F(Graph, MaximumOnlyGrowsAndTheRingWraps) {
    for (float v : {1.0f, 4.0f, 2.0f, 3.0f, 1.0f}) add_threshold_value(graph, v);
    EXPECT_EQ(graph.maximum, 4.0f);
    EXPECT_EQ(graph.write_index, 1);
    EXPECT_EQ(graph.ring[0], 1.0f); // the fifth value overwrote the first
    draw_threshold_graph(graph);
    // Column 0 shows ring[1] = 4.0 (the maximum): q = 21.
    EXPECT_EQ(pixel(0, 22), 255);
    EXPECT_EQ(pixel(1, 20), 0);
}

} // namespace
