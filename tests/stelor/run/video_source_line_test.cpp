// The start-up line naming the video source: its size and rate, and the scaling when it differs.
#include "stelor/run/video_source_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using stelor::run::VideoSourceShape;

TEST(VideoSourceLine, SizeRateAndScalingInEitherEncoding) {
    struct Case {
        // The numbers are source width and height, the frame time as a fraction of a second, then
        // the size scaled to.
        VideoSourceShape shape;
        bool utf8;
        const char* text;
    };
    // The rate is the fraction turned over: 1001/30000 gives 29.97 and 2/25 gives 12.50, while a
    // whole rate prints no decimals. A source size of 0 x 0 prints the last two numbers as the
    // size, with no scaling part.
    const Case cases[] = {
        {{1280, 720, 1, 25, 768, 576},
         true,
         "Video source 1280 \xC3\x97 720 at 25 fps, scaled to 768 \xC3\x97 576\n"},
        {{1280, 720, 1, 25, 768, 576},
         false,
         "Video source 1280 x 720 at 25 fps, scaled to 768 x 576\n"},
        {{384, 288, 1, 25, 384, 288}, true, "Video source 384 \xC3\x97 288 at 25 fps\n"},
        {{720, 480, 1001, 30000, 352, 240},
         false,
         "Video source 720 x 480 at 29.97 fps, scaled to 352 x 240\n"},
        {{640, 480, 2, 25, 384, 288},
         false,
         "Video source 640 x 480 at 12.50 fps, scaled to 384 x 288\n"},
        {{0, 0, 1, 25, 384, 288}, false, "Video source 384 x 288 at 25 fps\n"},
    };
    for (const Case& c : cases) {
        char text[200];
        stelor::run::format_video_source_line(text, sizeof text, c.shape, c.utf8);
        EXPECT_EQ(std::string(text), c.text);
    }
    // Sixteen bytes hold 15 characters and the terminating null, so the line is cut inside "1280"
    // after "12".
    char small[16];
    stelor::run::format_video_source_line(small, sizeof small, cases[0].shape, true);
    EXPECT_EQ(std::string(small), "Video source 12");
}

} // namespace
