// The hand-over between the frame loop and the page's server: the screen's double buffer, the
// log lines assembled from message texts, the meteor list and the state text.
#include "stelor/web/page_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "stelor/web/state_json.h"

namespace {

using stelor::web::PageState;
using stelor::web::ScreenRead;

// A one-value grey picture that owns its pixels. The view points into the vector and members are
// initialised in the order they are declared, so pixels must stay ahead of view. A copied Screen
// would still view the pixels of the one it was copied from.
struct Screen {
    std::vector<std::uint8_t> pixels;
    core::GreyView view;
    explicit Screen(std::uint8_t value, int width = 8, int height = 4)
        : pixels(static_cast<std::size_t>(width) * height, value), view{pixels.data(), width,
                                                                        height, width} {}
};

TEST(WebPageState, TheFrameLoopNeverWaitsForAReaderOfTheScreen) {
    PageState state;
    // An 8 x 4 screen, the default size of Screen, and graphs of 4 columns by 2 rows, the size the
    // graph test reads back.
    ASSERT_TRUE(state.allocate(8, 4, 4, 2));
    EXPECT_EQ(state.read_screen().pixels, nullptr); // nothing yet
    EXPECT_FALSE(state.screen_wanted());
    state.want_screen(0, 0);
    EXPECT_TRUE(state.screen_wanted());

    // A published screen answers the pending wish, so the flag falls again. The temporary Screen
    // dies at the end of this statement, yet its value is read below: publishing has to copy the
    // pixels, not keep the view.
    ASSERT_TRUE(state.publish_screen(Screen(1).view));
    EXPECT_FALSE(state.screen_wanted());
    // The read holds its half of the double buffer until release_screen, so each successful read
    // needs its release before the writer can use that half again.
    ScreenRead first = state.read_screen();
    ASSERT_NE(first.pixels, nullptr);
    EXPECT_EQ(first.sequence, 1u);
    EXPECT_EQ(first.pixels[0], 1);
    // While the reader holds the newest half, the writer fills the other one once ...
    ASSERT_TRUE(state.publish_screen(Screen(2).view));
    EXPECT_EQ(first.pixels[31], 1); // ... the held half stays as it was ...
    // ... and the next copy would need the held half: skipped, without waiting.
    EXPECT_FALSE(state.publish_screen(Screen(3).view));
    // After the release the reader gets screen 2 with sequence 2. The skipped screen 3 was not
    // queued and does not turn up later.
    state.release_screen(first);
    ScreenRead second = state.read_screen();
    ASSERT_NE(second.pixels, nullptr);
    EXPECT_EQ(second.sequence, 2u);
    EXPECT_EQ(second.pixels[0], 2);
    state.release_screen(second);
    // With no half held the writer can go on. Index 31 below is the last pixel of 8 x 4, so the
    // copy is checked to its end.
    EXPECT_TRUE(state.publish_screen(Screen(4).view));
    ScreenRead third = state.read_screen();
    EXPECT_EQ(third.pixels[31], 4);
    state.release_screen(third);
    // A screen of another size is not taken.
    EXPECT_FALSE(state.publish_screen(Screen(5, 4, 4).view));
}

// A line counts once its newline has come. Pieces without one are joined to what follows, and the
// rest after the last newline is held back from the copy.
TEST(WebPageState, LogLinesFromPartsOfMessages) {
    PageState state;
    ASSERT_TRUE(state.allocate(8, 4, 4, 2));
    state.add_log_text("Initializing screen ... ");
    state.add_log_text("ok!\n");
    // Two lines end here: "\r\n" is one line end that leaves no "\r" in the text, and "unfinished"
    // is not yet counted, which makes three lines with the one above.
    state.add_log_text("22:00:13 Meteor #1\r\nsecond\nunfinished");
    auto copy = std::make_unique<stelor::web::StateCopy>();
    state.copy_state(*copy);
    ASSERT_EQ(copy->log_count, 3);
    EXPECT_STREQ(copy->log[0], "Initializing screen ... ok!");
    EXPECT_STREQ(copy->log[1], "22:00:13 Meteor #1");
    EXPECT_STREQ(copy->log[2], "second");

    // Only the newest lines are kept; an overlong line is cut.
    for (int i = 0; i < stelor::web::log_line_count + 5; ++i)
        state.add_log_text(("\nline " + std::to_string(i)).c_str());
    // In the loop each text begins with the newline that ends the line before it, so the last
    // "line N" is still open until the newline at the front of this text. The newline at its end
    // completes the long line, which makes it the newest.
    state.add_log_text(("\n" + std::string(1000, 'x') + "\n").c_str());
    state.copy_state(*copy);
    ASSERT_EQ(copy->log_count, stelor::web::log_line_count);
    EXPECT_EQ(std::string(copy->log[stelor::web::log_line_count - 2]),
              "line " + std::to_string(stelor::web::log_line_count + 4));
    // One byte of log_line_size goes to the terminating zero, so the 1000 characters are cut to
    // log_line_size - 1.
    EXPECT_EQ(std::strlen(copy->log[stelor::web::log_line_count - 1]),
              static_cast<std::size_t>(stelor::web::log_line_size - 1));
}

TEST(WebPageState, MeteorsWithTheirSumImagesNewestFirstInTheState) {
    PageState state;
    ASSERT_TRUE(state.allocate(8, 4, 4, 2));
    // The same row is changed and added twice. Both meteors must come out with their own values,
    // so add_meteor has to take a copy.
    stelor::web::MeteorRow row;
    row.number = 1;
    std::strcpy(row.time_text, "22:00:13");
    row.frames = 20;
    row.duration_s = 0.78f;
    std::strcpy(row.shower, "PER");
    row.has_magnitude = true;
    row.magnitude = -0.5f;
    state.add_meteor(row);
    row.number = 2;
    row.has_magnitude = false;
    std::strcpy(row.shower, "");
    state.add_meteor(row);
    char path[64];
    EXPECT_FALSE(state.meteor_image(1, path, sizeof path));
    // The image comes after the row and is matched by meteor number. Until then the lookup fails,
    // as it does for meteor 2, which has no image, and for number 3, which was never added.
    state.set_meteor_image(1, "/night/me001.bmp");
    ASSERT_TRUE(state.meteor_image(1, path, sizeof path));
    EXPECT_STREQ(path, "/night/me001.bmp");
    EXPECT_FALSE(state.meteor_image(2, path, sizeof path));
    EXPECT_FALSE(state.meteor_image(3, path, sizeof path));

    stelor::web::RunStatus status;
    status.phase = stelor::web::RunPhase::no_video_signal;
    std::strcpy(status.time_text, "22:00:14");
    status.meteor_count = 2;
    state.publish_status(status);
    state.add_log_text("Shw=PER rd=1.5\xF8 \"quoted\" back\\slash \x01 \xE9\n");
    auto copy = std::make_unique<stelor::web::StateCopy>();
    state.copy_state(*copy);
    const std::string json = stelor::web::state_json(*copy);
    EXPECT_NE(json.find("\"phase\":\"no video signal\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"log\":[\"Shw=PER rd=1.5\xC2\xB0 \\\"quoted\\\" back\\\\slash \\u0001 "
                        "?\"]"),
              std::string::npos)
        << json;
    // A two-byte UTF-8 character of a UTF-8 log stays; a byte that starts none becomes "?".
    state.add_log_text("Video source 1280 \xC3\x97 720 at 25 fps \xC3\n");
    state.copy_state(*copy);
    const std::string with_utf8 = stelor::web::state_json(*copy);
    EXPECT_NE(with_utf8.find("\"Video source 1280 \xC3\x97 720 at 25 fps ?\""), std::string::npos)
        << with_utf8;
    // This is still the text made before the second log line. Meteor 2 was added last and stands
    // first.
    EXPECT_NE(json.find("\"meteors\":[{\"number\":2,"), std::string::npos) << json;
    // The reused row still holds the magnitude -0.5 of meteor 1. The null shows that has_magnitude
    // decides, not the number.
    EXPECT_NE(json.find("\"shower\":\"\",\"magnitude\":null,\"image\":false},{\"number\":1,"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"shower\":\"PER\",\"magnitude\":-0.5,\"image\":true}]}"),
              std::string::npos)
        << json;
    EXPECT_EQ(json.find("/night/"), std::string::npos); // paths stay on the server
}

// The limit is inclusive: with the last request at 1000 and a span of 30000, 31000 is still active
// and 31001 is not. Before the first request nobody is active, even at time 0.
TEST(WebPageState, ClientsCountAsActiveForAWhileAfterTheirLastRequest) {
    PageState state;
    EXPECT_FALSE(state.clients_active(0, 30000));
    state.note_request(1000);
    EXPECT_TRUE(state.clients_active(1000, 30000));
    EXPECT_TRUE(state.clients_active(31000, 30000));
    EXPECT_FALSE(state.clients_active(31001, 30000));
}

TEST(WebPageState, GraphsOnlyOnceThereAreAny) {
    PageState state;
    ASSERT_TRUE(state.allocate(8, 4, 4, 2));
    std::uint8_t out[8] = {};
    int width = 0, rows = 0;
    EXPECT_FALSE(state.copy_graph(false, out, sizeof out, width, rows));
    const std::uint8_t threshold[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A null graph is left out: the first can be read with false, while asking for the second with
    // true still fails.
    state.publish_graphs(threshold, nullptr);
    ASSERT_TRUE(state.copy_graph(false, out, sizeof out, width, rows));
    EXPECT_EQ(width, 4);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(out[7], 8);
    EXPECT_FALSE(state.copy_graph(true, out, sizeof out, width, rows));
    // The graph needs 4 x 2 = 8 bytes. With room for 4 the copy is refused, not cut short.
    EXPECT_FALSE(state.copy_graph(false, out, 4, width, rows)); // too small a buffer
}

} // namespace
