// Reading scenario files: the shipped scenarios, every event kind, and rejected lines.
#include "skysim/scenario.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace skysim;

// Feeds scenario text to the reader and checks the Scenario it fills or the error it gives.
// load_scenario takes a file path, parse_scenario a buffer with an explicit length, and both
// return false on failure with a message in the caller's error buffer. Accepted input is checked
// for stored values and for defaults of attributes left out. Rejected input is checked for a
// fragment of its message. Scenarios live on the heap, and the table tests make a new one per case
// so that nothing carries over.
TEST(Scenario, ShippedScenariosLoad) {
    for (const char* name : {"tiny.scn", "demo.scn"}) {
        auto sc = std::make_unique<Scenario>();
        char error[256] = {};
        const std::string path = std::string(STELOR_SOURCE_DIR) + "/data/scenarios/" + name;
        EXPECT_TRUE(load_scenario(path.c_str(), *sc, error, sizeof error)) << name << ": " << error;
    }
}

TEST(Scenario, TinyScenarioHasItsEvents) {
    auto sc = std::make_unique<Scenario>();
    char error[256] = {};
    ASSERT_TRUE(load_scenario(skysim_test::tiny_scenario().c_str(), *sc, error, sizeof error));
    EXPECT_EQ(sc->standard, VideoStandard::Pal);
    EXPECT_EQ(sc->grab_scale, 2);
    // Two seconds at the 25 frames per second of PAL.
    EXPECT_EQ(frame_count(*sc), 50);
    EXPECT_TRUE(sc->centre_is_radec);
    EXPECT_DOUBLE_EQ(sc->centre_a, 3.5);
    ASSERT_EQ(sc->meteor_count, 2);
    EXPECT_TRUE(sc->meteors[0].from.is_pixel);
    EXPECT_FALSE(sc->meteors[1].from.is_pixel);
    EXPECT_STREQ(sc->meteors[1].shower, "PER");
    EXPECT_EQ(sc->meteors[1].shape, LightCurve::Early);
    // Asserted, not just expected, because the lines below index the flashes.
    ASSERT_EQ(sc->flash_count, 2);
    EXPECT_FALSE(sc->flashes[0].partial);
    EXPECT_TRUE(sc->flashes[1].partial);
    // Half of the 384 pixel working width, so the region ends at the middle of the picture.
    EXPECT_DOUBLE_EQ(sc->flashes[1].x1_px, 192);
    ASSERT_EQ(sc->frozen_count, 1);
    EXPECT_TRUE(sc->timestamp);
    // The last of the 14 digit cells, which shows that the whole list of positions was read.
    EXPECT_EQ(sc->stamp_x[13], 316);
}

TEST(Scenario, NtscRunsAt30000Over1001) {
    auto sc = std::make_unique<Scenario>();
    char error[256] = {};
    const char text[] = "standard = NTSC\nduration = 10\n";
    // The length leaves out the terminating zero of the literal, since the reader rejects a NUL
    // byte in the text.
    ASSERT_TRUE(parse_scenario(text, sizeof text - 1, *sc, error, sizeof error)) << error;
    int num = 0, den = 0;
    frame_rate(sc->standard, num, den);
    EXPECT_EQ(num, 30000);
    EXPECT_EQ(den, 1001);
    // 10 * 30000 / 1001 is 299.7, and the unfinished last frame is dropped instead of rounded up.
    EXPECT_EQ(frame_count(*sc), 299);
    EXPECT_EQ(working_width(sc->standard), 320);
}

TEST(Scenario, FrameSizeAndLossyOutputAreRead) {
    struct Case {
        const char* text;
        int width, height;
        double bitrate_bps;
        int grab_scale;
    };
    // The bitrate may carry a suffix, M for 1e6 or k for 1e3, so 4500k is 4.5e6, or be a plain
    // number such as 2e6. The last case gives neither size nor bitrate and shows the defaults: a
    // size of 0 by 0 and 8e6 bits per second.
    const Case cases[] = {
        {"output = h264-lossy\nframe_size = 1280 720\nbitrate = 8M\n", 1280, 720, 8e6, 2},
        {"output = h264-lossy\nframe_size = 1920 1080\nbitrate = 4500k\n", 1920, 1080, 4.5e6, 2},
        {"output = h264-lossy\nframe_size = 854 480\nbitrate = 2e6\n", 854, 480, 2e6, 2},
        {"output = h264-lossy\ngrab_scale = 1\n", 0, 0, 8e6, 1},
    };
    for (const Case& c : cases) {
        auto sc = std::make_unique<Scenario>();
        char error[256] = {};
        ASSERT_TRUE(parse_scenario(c.text, std::strlen(c.text), *sc, error, sizeof error))
            << c.text << error;
        EXPECT_EQ(sc->format, OutputFormat::H264Lossy) << c.text;
        EXPECT_EQ(sc->frame_width, c.width) << c.text;
        EXPECT_EQ(sc->frame_height, c.height) << c.text;
        EXPECT_DOUBLE_EQ(sc->bitrate_bps, c.bitrate_bps) << c.text;
        // With a frame size and no grab_scale line the effective scale is 2, while the last case
        // keeps the 1 it asks for.
        EXPECT_EQ(effective_grab_scale(*sc), c.grab_scale) << c.text;
    }
}

TEST(Scenario, ConfigLinesAreKept) {
    auto sc = std::make_unique<Scenario>();
    char error[256] = {};
    const char text[] = "config.MinimumFrameCount = 3\nconfig.Beep = yes\n";
    ASSERT_TRUE(parse_scenario(text, sizeof text - 1, *sc, error, sizeof error)) << error;
    ASSERT_EQ(sc->override_count, 2);
    // The "config." prefix is cut off and the order of the lines is kept. Values stay text, so 3
    // is compared as a string.
    EXPECT_STREQ(sc->overrides[0].key, "MinimumFrameCount");
    EXPECT_STREQ(sc->overrides[0].value, "3");
}

TEST(Scenario, FalseAlarmEventsKeepTheirAttributesAndDefaults) {
    auto sc = std::make_unique<Scenario>();
    char error[256] = {};
    // One line per event kind, with some attributes left out on purpose to bring out their
    // defaults. Pixel positions may be negative or beyond the picture, which lets an event enter
    // from outside.
    const char text[] =
        "twinkle = 0.25\n"
        "aircraft start=1 duration=30 from=pixel:-5,40 to=pixel:390,120 strobe_mag=-2 blink=1.5\n"
        "satellite start=2 duration=20 from=pixel:0,0 to=pixel:100,200 mag=4 flare_at=5\n"
        "cloud start=0 duration=60 from=pixel:-80,100 to=pixel:460,140 radius=70 glow=12\n"
        "glare at=pixel:390,-10 mag=-12 halo=80 halo_radius=60\n"
        "bird start=3 duration=0.2 from=pixel:10,300 to=pixel:60,-10 level=-25\n"
        "headlight start=9 duration=1 level=70 direction=180\n";
    ASSERT_TRUE(parse_scenario(text, sizeof text - 1, *sc, error, sizeof error)) << error;
    EXPECT_DOUBLE_EQ(sc->twinkle, 0.25);
    // Seven lines give six events, because twinkle is a setting of the whole scenario and not an
    // event.
    ASSERT_EQ(sc->nuisance_count, 6);
    // Events stand in the order of their lines: aircraft, satellite, cloud, glare, bird,
    // headlight. All kinds share one struct, so a field such as size_px holds the cloud's radius
    // in e[2] and the bird's size in e[4].
    const NuisanceEvent* e = sc->nuisances;
    EXPECT_EQ(e[0].kind, NuisanceKind::Aircraft);
    EXPECT_DOUBLE_EQ(e[0].mag, 2); // default
    EXPECT_DOUBLE_EQ(e[0].strobe_mag, -2);
    EXPECT_DOUBLE_EQ(e[0].blink_s, 1.5);
    EXPECT_DOUBLE_EQ(e[0].x0_px, -5);
    EXPECT_DOUBLE_EQ(e[1].flare_at_s, 5);
    EXPECT_DOUBLE_EQ(e[1].flare_mag, -2); // default
    EXPECT_DOUBLE_EQ(e[2].size_px, 70);
    EXPECT_DOUBLE_EQ(e[2].opacity, 0.7); // default
    EXPECT_EQ(e[3].kind, NuisanceKind::Glare);
    EXPECT_DOUBLE_EQ(e[3].y1_px, -10);
    // A glare line takes no start or duration. The reader fills in a time of more than 1e8 s, over
    // three years, so code that handles timed events can treat it like the others.
    EXPECT_GT(e[3].duration_s, 1e8); // the whole video
    // The sign must survive: a negative level is a bird darker than the sky.
    EXPECT_DOUBLE_EQ(e[4].level, -25);
    EXPECT_DOUBLE_EQ(e[4].size_px, 3); // default
    EXPECT_DOUBLE_EQ(e[5].direction_deg, 180);
    EXPECT_DOUBLE_EQ(e[5].width_px, 150); // default
    EXPECT_STREQ(nuisance_name(e[5].kind), "headlight");
}

TEST(Scenario, BadLinesAreRejectedWithTheirLineNumber) {
    const struct {
        const char* text;
        // A fragment to be found anywhere in the error, so a row may leave out the line number or
        // the end of the message.
        const char* message;
    } cases[] = {
        {"standard = PAL\ncolour = red\n", "line 2: unknown key"},
        {"grab_scale = 3\n", "line 1: bad value for: grab_scale"},
        {"start = 2020-02-30 01:00:00\n", "line 1: bad value for: start"},
        {"start = 2020-08-12 24:00:00\n", "line 1: bad value for: start"},
        {"fov = wide\n", "line 1: bad value for: fov"},
        {"site = 48 11\n", "line 1: bad value for: site"},
        {"\n\nmeteor start=1 duration=1 mag=2 from=pixel:1,2\n", "line 3: a meteor needs"},
        {"meteor start=1 duration=1 mag=2 from=pixel:1,2 to=radec:25,0\n", "bad event attribute"},
        {"meteor start=1 duration=1 mag=2 from=pixel:1,2 to=radec:2,0\n", "both be pixel or radec"},
        {"meteor start=1 duration=1 mag=2 from=pixel:1,2 to=pixel:3,4 shape=zigzag\n",
         "bad event attribute: shape"},
        {"flash start=1 level=30\n", "a flash needs"},
        {"flash start=1 duration=0.1 level=30 region=10,10,5,20\n", "bad event attribute"},
        {"frozen start=x duration=1\n", "bad event attribute"},
        {"dim start=1 duration=10\n", "a dim stretch needs"},
        {"dim start=1 duration=10 factor=1.5\n", "bad event attribute"},
        {"dim start=1 duration=10 factor=0.1 ramp=6\n", "the ramps of a dim stretch exceed it"},
        {"meteor\n", "event without attributes"},
        {"timestamp_x = 1 2 3\n", "bad value for: timestamp_x"},
        {"just words\n", "expected key = value"},
        {"aircraft start=1 duration=10 from=pixel:1,2\n", "aircraft needs start duration from to"},
        {"satellite start=1 duration=10 from=radec:1,2 to=radec:2,3\n", "bad event attribute"},
        {"cloud start=1 duration=10 from=pixel:1,2 to=pixel:3,4 radius=50 opacity=2\n",
         "bad event attribute: opacity"},
        {"glare at=pixel:1,2 start=3\n", "bad event attribute: start"},
        {"bird start=1 duration=0.2 from=pixel:1,2 to=pixel:3,4 mag=2 level=-9\n",
         "bad event attribute: mag"},
        {"headlight start=1 duration=1\n", "headlight needs"},
        {"twinkle = -0.1\n", "bad value for: twinkle"},
        {"frame_size = 1281 720\n", "bad value for: frame_size"},
        {"frame_size = 100 80\n", "bad value for: frame_size"},
        {"frame_size = 1280\n", "bad value for: frame_size"},
        {"bitrate = 8G\n", "bad value for: bitrate"},
        {"bitrate = 50k\n", "bad value for: bitrate"},
        {"output = h265\n", "bad value for: output"},
        {"frame_size = 1280 720\ntimestamp = yes\n", "a burnt-in time stamp needs the grab size"},
    };
    for (const auto& c : cases) {
        auto sc = std::make_unique<Scenario>();
        char error[256] = {};
        // EXPECT lets the remaining rows run after a failure, and the streamed text tells which
        // row it was.
        EXPECT_FALSE(parse_scenario(c.text, std::strlen(c.text), *sc, error, sizeof error))
            << c.text;
        EXPECT_NE(std::string(error).find(c.message), std::string::npos)
            << c.text << " gave: " << error;
    }
}

TEST(Scenario, OverlongLineAndNulByteAreRejected) {
    // The value consists of digits alone and the key is a known one, so the expected message can
    // come only from the length of about 2000 characters.
    std::string text = "background = " + std::string(2000, '1') + "\n";
    auto sc = std::make_unique<Scenario>();
    char error[256] = {};
    EXPECT_FALSE(parse_scenario(text.data(), text.size(), *sc, error, sizeof error));
    EXPECT_NE(std::string(error).find("line too long"), std::string::npos);
    // The space after \0 ends the escape; written as \02 it would be a single character of value
    // 2.
    const char nul[] = "seed = 1\0 2\n";
    // sizeof counts past the embedded zero, so the reader gets the whole line. strlen would stop
    // at "seed = 1" and hide the byte under test.
    EXPECT_FALSE(parse_scenario(nul, sizeof nul - 1, *sc, error, sizeof error));
    EXPECT_NE(std::string(error).find("NUL"), std::string::npos);
}

} // namespace
