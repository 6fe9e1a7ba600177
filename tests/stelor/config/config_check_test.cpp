/*
 * Changes single entries of an example configuration text, parses and checks the result, and
 * compares the messages or the derived Config fields with exact expectations. The text goes
 * through parse_and_check, which fills a Config and sends messages to a RecordingSink, while a
 * FakeHost stands in for the surroundings; outcome() folds the three into one string for the table
 * tests. Tests of derived values keep their own Config instead. The BaseDirectory fixture works on
 * real directories through PosixConfigHost and relies on the working directory of the process,
 * which its SetUp has to set before enter() is called.
 */
#include "stelor/config/config_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "stelor/config/base_directory.h"
#include "stelor/config/config_support.h"

namespace {

using config_support::example_config;
using config_support::FakeHost;
using config_support::parse_and_check;
using config_support::RecordingSink;
using config_support::with;
using config_support::without;
using stelor::config::Config;

// The quotes and the line end belong to the expected text, because callers compare whole outputs:
// a further message before or after this one makes them fail.
std::string missing_message(const std::string& key) {
    return "ERROR: Missing valid entry '" + key + "' in configfile!\n";
}

// The number of the line that sets key.
long line_of(const std::string& text, const std::string& key) {
    // The leading line end and the trailing blank keep the key from matching inside a longer name
    // or a comment. The key must therefore be present, have a blank behind it and not stand on the
    // first line.
    const std::size_t at = text.find("\n" + key + " ");
    return std::count(text.begin(), text.begin() + static_cast<long>(at), '\n') + 2;
}

// Runs the check on a text; returns the messages, or "ok" when it passed.
std::string outcome(const std::string& text, int log_port = 0, FakeHost host = FakeHost{}) {
    // A passing run drops its messages, so warnings do not show up under "ok". A failing run
    // returns everything in the order it came, with the parser's warnings ahead of the error that
    // ended the check.
    Config config;
    RecordingSink sink;
    if (parse_and_check(text, config, sink, host, log_port)) return "ok";
    return sink.all;
}

// The tables below change a few entries of this text and put the result down to the change, which
// holds only as long as the unchanged text passes.
TEST(ConfigCheck, ExampleFilePasses) {
    EXPECT_EQ(outcome(example_config()), "ok");
}

// AutoConfiguration is the first key asked for, so a text without entries, even one of zero bytes,
// yields this single message and not a list of everything that is absent.
TEST(ConfigCheck, OnlyCommentsMissesAutoConfiguration) {
    EXPECT_EQ(outcome("! nothing but comments\n!\n"), missing_message("AutoConfiguration"));
    EXPECT_EQ(outcome(""), missing_message("AutoConfiguration"));
}

// With two neighbours of the order missing, the earlier one is reported.
TEST(ConfigCheck, MissingKeysAreReportedInTheirOrder) {
    // The names stand in the order in which the check asks for them, and each is required under
    // the example's values. A new required key belongs at the matching place.
    const std::vector<std::string> order = {
        "VideoSignalType",
        "InterlacedVideo",
        "TimeBase",
        "VideoClockOffset",
        "TimeDriftCorrection",
        "TimeZoneCorrection",
        "DateBase",
        "DateCorrection",
        "DSTCorrection",
        "RecognitionEndTime",
        "AutoRestart",
        "QuitBehaviour",
        "WaitForDusk",
        "MaximumSolarAltitude",
        "MinimumLunarDistance",
        "TracingImage",
        "SaveMeteorData",
        "ReferenceStars",
        "MaximumMeteorTilt",
        "MaximumMeteorShift",
        "CreatePosDatEntry",
        "FrameBufferCount",
        "DelayTime",
        "DisplayRefreshRate",
        "InternalResolution",
        "MeteorElongation",
        "StartThreshold",
        "ConstantThreshold",
        "RecognitionThreshold",
        "FloorThreshold",
        "FlashThreshold",
        "FlashRecoveryFrameCount",
        "SaveBackgroundRate",
        "SaveFlashImage",
        "Beep",
        "MinimumMeteorVelocity",
        "MaximumMeteorVelocity",
        "PositionAngleOffset",
        "UseInputMask",
        "UseOldFlatField",
        "NewFlatField",
        "FlatFieldSmooth",
        "SensitivityImage",
        "TimeStamp",
        "SendSerialPing",
        "SaveSingleFrames",
        "SaveMeteorBand",
        "SaveSumImage",
        "RealTimeFluxUpload",
        "MinimumFrameCount",
        "SavePreFrameCount",
        "SavePostFrameCount",
        "FileNameRule",
        "ClockSync",
        "EquatorialCoordinates",
    };
    const std::string base = example_config();
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::string text = without(base, order[i]);
        // Two absent keys show which is asked for first: with TimeBase and VideoClockOffset gone,
        // only TimeBase may be named. Trying each neighbouring pair fixes the whole sequence; the
        // last key has no successor and is removed alone.
        if (i + 1 < order.size()) text = without(text, order[i + 1]);
        EXPECT_EQ(outcome(text), missing_message(order[i])) << order[i];
    }
}

// Whether a key is required can depend on the value of another, so a case typically sets the
// deciding key and removes the dependent one. FlatFieldSmooth = 1 needs FlatFieldSmoothDirection
// but 2 does not, and TimeStamp = 1 needs TimeStampYPosition while 2 passes without
// TimeStampXPosition.
TEST(ConfigCheck, ConditionalKeys) {
    const std::string base = example_config();
    struct Case {
        std::string text;
        std::string result;
    };
    // Cases that remove several keys also show the order of the questions: VideoTapeStartTime is
    // named before VideoClockOffset, and without EquatorialCoordinates neither
    // MaximumSolarAltitude nor FrameSize is named ahead of it. The case with all four save options
    // off puts W into LLWindowContent, because a window with the last meteor image would demand a
    // sum image.
    const Case cases[] = {
        {without(with(base, "TimeBase", "2"), "VideoClockXPosition"),
         missing_message("VideoClockXPosition")},
        {without(with(base, "DateBase", "2"), "VideoClockYPosition"),
         missing_message("VideoClockYPosition")},
        {without(without(with(base, "TimeBase", "3"), "VideoTapeStartTime"), "VideoClockOffset"),
         missing_message("VideoTapeStartTime")},
        {without(with(base, "DateBase", "3"), "VideoTapeStartDate"),
         missing_message("VideoTapeStartDate")},
        {without(without(base, "VideoClockXPosition"), "VideoTapeStartDate"), "ok"},
        {without(with(base, "AutoRestart", "yes"), "RecognitionRestartTime"),
         missing_message("RecognitionRestartTime")},
        {without(with(base, "AutoRestart", "yes"), "AutoRenameLogfile"),
         missing_message("AutoRenameLogfile")},
        {without(with(base, "EquatorialCoordinates", "no"), "FrameSize"),
         missing_message("FrameSize")},
        {without(without(without(base, "EquatorialCoordinates"), "MaximumSolarAltitude"),
                 "FrameSize"),
         missing_message("EquatorialCoordinates")},
        {without(with(base, "UseInputMask", "yes"), "InputMask"), missing_message("InputMask")},
        {without(with(base, "UseOldFlatField", "yes"), "OldFlatField"),
         missing_message("OldFlatField")},
        {without(with(base, "FlatFieldSmooth", "1"), "FlatFieldSmoothDirection"),
         missing_message("FlatFieldSmoothDir")},
        {without(with(base, "FlatFieldSmooth", "2"), "FlatFieldSmoothDirection"), "ok"},
        {without(with(base, "TimeStamp", "1"), "TimeStampYPosition"),
         missing_message("TimeStampYPosition")},
        {without(with(base, "TimeStamp", "2"), "TimeStampXPosition"), "ok"},
        {without(with(base, "SendSerialPing", "yes"), "SerialPingType"),
         missing_message("SerialPingType")},
        {without(with(base, "RealTimeFluxUpload", "yes"), "CameraName"),
         missing_message("CameraName")},
        {without(with(base, "ClockSync", "yes"), "ClockSyncPort"),
         missing_message("ClockSyncPort")},
        {without(with(base, "ConstantThreshold", "yes"), "FloorThreshold"), "ok"},
        {without(
             without(with(with(with(with(with(base, "SaveSumImage", "no"), "SaveMeteorBand", "no"),
                                    "SaveMeteorData", "no"),
                               "LLWindowContent", "W"),
                          "SaveSingleFrames", "no"),
                     "FileNameRule"),
             "SavePreFrameCount"),
         "ok"},
        {without(with(base, "SaveSingleFrames", "first"), "SavePostFrameCount"),
         missing_message("SavePostFrameCount")},
        {without(base, "ReferenceStars"), missing_message("ReferenceStars")},
        {without(with(base, "EquatorialCoordinates", "no"), "ReferenceStars"),
         missing_message("ReferenceStars")},
        {without(base, "FrameGrabberDeviceNumber"), "ok"},
        {without(base, "ThresholdHistory"), "ok"},
        {without(base, "DarkField"), "ok"},
    };
    // The cases have no names, so a mismatch prints the whole text to tell which one it was.
    for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.result) << c.text;
}

// The override has to come before the missing-key and window checks. This text lacks
// EquatorialCoordinates and TracingImage, and its window letter M needs the sum image that
// SaveSumImage = no denies, so a later override would let the run fail.
TEST(ConfigCheck, AutoConfigurationOverridesTheFile) {
    std::string text = with(example_config(), "AutoConfiguration", "yes");
    text = with(text, "SaveSumImage", "no");
    text = with(text, "FileNameRule", "1");
    text = without(text, "EquatorialCoordinates");
    text = without(text, "TracingImage");
    text = with(text, "LLWindowContent", "M");
    Config config;
    RecordingSink sink;
    FakeHost host;
    ASSERT_TRUE(parse_and_check(text, config, sink, host)) << sink.all;
    // The expected values contradict the text on purpose: SaveSumImage was set to no and
    // FileNameRule to 1, yet 1 and 2 must come out.
    EXPECT_EQ(config.SaveSumImage, 1);
    EXPECT_EQ(config.SaveMeteorBand, 1);
    EXPECT_EQ(config.SaveMeteorData, 1);
    EXPECT_EQ(config.EquatorialCoordinates, 1);
    EXPECT_EQ(config.FileNameRule, 2);
    EXPECT_EQ(config.CreatePosDatEntry, 1);
    EXPECT_STREQ(config.TracingImage, "????????.bmp");
}

TEST(ConfigCheck, WindowContents) {
    const std::string base = example_config();
    std::string flat = with(base, "EquatorialCoordinates", "no");
    // Turning the coordinates off alone would not pass, since WaitForDusk and SaveMeteorData need
    // them too and have errors of their own. With both off and W in URWindowContent, flat is a
    // passing base, and an error below comes from the one letter changed.
    flat =
        with(with(with(flat, "WaitForDusk", "no"), "SaveMeteorData", "no"), "URWindowContent", "W");
    const std::string plot_error = "ERROR: Displaying the meteor plot requires the computation of "
                                   "equatorial coordinates!\n";
    const std::string tracing_error = "ERROR: Displaying backward tracing plots requires the "
                                      "computation of equatorial coordinates!\n";
    struct Case {
        std::string text;
        std::string result;
    };
    // An unknown letter gives two messages: the parser warns and leaves the entry unset, then the
    // check finds it missing. The line number taken from base also holds for the changed text, as
    // the entry stays on its line. Letters count in either case, so l and c bring their errors
    // like capitals. The digit 5 shares its error with B, while A needs no coordinates.
    const Case cases[] = {
        {without(base, "LRWindowContent"), missing_message("LRWindowContent")},
        {without(without(base, "LRWindowContent"), "URWindowContent"),
         missing_message("URWindowContent")},
        {with(base, "LRWindowContent", "x"),
         "WARNING: Ignoring incorrect value for 'LRWindowContent' (line " +
             std::to_string(line_of(base, "LRWindowContent")) +
             ")!\n"
             "         Expected value: [W,P,L,B,F,S,M,I,R,C,G,A,1,2,3,4,5,6,7,8,9]\n" +
             missing_message("LRWindowContent")},
        {with(with(with(base, "SaveSumImage", "no"), "SaveMeteorData", "no"), "LLWindowContent",
              "m"),
         "ERROR: Displaying the last meteor image requires saving of a sum image!\n"},
        {flat, "ok"},
        {with(flat, "ULWindowContent", "P"), plot_error},
        {with(flat, "ULWindowContent", "l"),
         "ERROR: Displaying the last meteor plot requires the computation of equatorial "
         "coordinates!\n"},
        {with(flat, "URWindowContent", "B"), tracing_error},
        {with(flat, "LRWindowContent", "5"), tracing_error},
        {with(flat, "LRWindowContent", "c"),
         "ERROR: Displaying the coordinate grid requires the computation of equatorial "
         "coordinates!\n"},
        {with(flat, "LRWindowContent", "A"), "ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.result) << c.text;
}

TEST(ConfigCheck, WindowLettersAndIndices) {
    std::string text = with(example_config(), "ULWindowContent", "m");
    text = with(text, "LRWindowContent", "9");
    text = with(text, "URWindowContent", "w");
    text = with(text, "LLWindowContent", "W");
    Config config;
    RecordingSink sink;
    FakeHost host;
    ASSERT_TRUE(parse_and_check(text, config, sink, host)) << sink.all;
    // UL goes to slot 0, UR to 1 and LR to 3. The letters are in upper case here although the
    // parser keeps them as typed. The index is the place in the list W,P,L,B,F,S,M,I,R,C,G,A,1..9
    // counted from 1, so W is 1, M is 7 and 9 is 21.
    EXPECT_EQ(config.window_letter[0], 'M');
    EXPECT_EQ(config.window_index[0], 7);
    EXPECT_EQ(config.window_letter[1], 'W');
    EXPECT_EQ(config.window_index[1], 1);
    EXPECT_EQ(config.window_letter[3], '9');
    EXPECT_EQ(config.window_index[3], 21);
    // Comes from the lower-case m in the text; window_letter no longer shows that difference.
    EXPECT_EQ(config.meteor_image_flag, 1);
    EXPECT_EQ(config.grab_scale, 2);
}

TEST(ConfigCheck, CrossChecks) {
    const std::string base = example_config();
    std::string flat = with(base, "EquatorialCoordinates", "no");
    // The same passing base without coordinates as in WindowContents. Here one switch at a time is
    // turned on again, so each of the four coordinate errors has a single cause.
    flat =
        with(with(with(flat, "WaitForDusk", "no"), "SaveMeteorData", "no"), "URWindowContent", "W");
    const std::string loader =
        "ERROR: Stelor Loader not installed! You need to run stelor-loader instead of\n"
        "       stelor for automatic shutdown or observation restart!\n";
    // The loader is recognised by the environment variable STELOR holding exactly COM. The
    // lower-case value must give the same error as an absent variable, so the comparison has to
    // mind the case.
    FakeHost loader_host;
    loader_host.env["STELOR"] = "COM";
    FakeHost wrong_loader;
    wrong_loader.env["STELOR"] = "com";
    struct Case {
        std::string text;
        int log_port;
        FakeHost host;
        std::string result;
    };
    // Port clashes count only between users that are switched on. SerialPingPort = 1 fails against
    // log port 1 but passes with log port 0, which lies outside the 1 to 4 a port entry can hold.
    // In the same way SerialPingType = zzz passes in the otherwise unchanged example, while with
    // the ping on BxE is refused at its first unknown letter.
    const Case cases[] = {
        {with(with(base, "DateBase", "1"), "TimeBase", "2"),
         0,
         {},
         "ERROR: 'Datebase = 1' requires 'TimeBase = 1'!\n"},
        {with(base, "AutoRestart", "yes"), 0, {}, loader},
        {with(base, "AutoRestart", "yes"), 0, wrong_loader, loader},
        {with(base, "AutoRestart", "yes"), 0, loader_host, "ok"},
        {with(base, "QuitBehaviour", "2"), 0, {}, loader},
        {with(base, "QuitBehaviour", "2"), 0, loader_host, "ok"},
        {with(flat, "WaitForDusk", "yes"),
         0,
         {},
         "ERROR: Computing the dusk time requires the computation of equatorial coordinates!\n"},
        {with(flat, "SaveMeteorData", "yes"),
         0,
         {},
         "ERROR: Saving meteor data files requires the computation of equatorial coordinates!\n"},
        {with(flat, "RealTimeFluxUpload", "yes"),
         0,
         {},
         "ERROR: Uploading flux data requires the computation of equatorial coordinates!\n"},
        {with(flat, "CreatePosDatEntry", "yes"),
         0,
         {},
         "ERROR: Saving PosDat files requires the computation of equatorial coordinates!\n"},
        {with(with(base, "SaveSumImage", "no"), "LLWindowContent", "W"),
         0,
         {},
         "ERROR: Saving meteor data requires saving of a sum image!\n"},
        {with(with(with(with(base, "SendSerialPing", "yes"), "ClockSync", "yes"), "SerialPingPort",
                   "3"),
              "ClockSyncPort", "3"),
         0,
         {},
         "ERROR: Cannot use the same port #3 for serial ping and time sync!\n"},
        {with(with(base, "SendSerialPing", "yes"), "SerialPingPort", "1"),
         1,
         {},
         "ERROR: Cannot use the same port #1 for serial ping and logfile output!\n"},
        {with(with(base, "ClockSync", "yes"), "ClockSyncPort", "2"),
         2,
         {},
         "ERROR: Cannot use the same port #2 for logfile output and time sync!\n"},
        {with(with(base, "SendSerialPing", "yes"), "SerialPingPort", "1"), 0, {}, "ok"},
        {with(base, "SendSerialPing", "yes"), 1, {}, "ok"},
        {with(with(base, "SendSerialPing", "yes"), "SerialPingType", "BxE"),
         0,
         {},
         "ERROR: Wrong ping type 'x'!\n"},
        {with(base, "SerialPingType", "zzz"), 0, {}, "ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(c.text, c.log_port, c.host), c.result) << c.text;
}

TEST(ConfigCheck, PingMask) {
    struct Case {
        const char* letters;
        int mask;
    };
    const Case cases[] = {{"bEf", 14}, {"ABEFI", 31}, {"I", 16}, {"AA", 1}};
    for (const Case& c : cases) {
        // A new Config for each case keeps the mask of the case before from hiding one that was
        // not set.
        Config config;
        RecordingSink sink;
        FakeHost host;
        const std::string text =
            with(with(example_config(), "SendSerialPing", "yes"), "SerialPingType", c.letters);
        ASSERT_TRUE(parse_and_check(text, config, sink, host)) << sink.all;
        EXPECT_EQ(config.ping_mask, c.mask) << c.letters;
    }
}

TEST(ConfigCheck, DateTexts) {
    Config config;
    RecordingSink sink;
    FakeHost host;
    // The entry is day, month, year. The two-digit 26 becomes 2026, and the one-digit day and
    // month are padded with a zero in the texts.
    std::string text =
        with(with(example_config(), "DateBase", "3"), "VideoTapeStartDate", "5 3 26");
    ASSERT_TRUE(parse_and_check(text, config, sink, host)) << sink.all;
    EXPECT_STREQ(config.date_text_slashes, "2026/03/05");
    EXPECT_STREQ(config.date_text_dots, "05.03.2026");
    EXPECT_STREQ(config.date_text_month, "2026-Mar-05");
    EXPECT_STREQ(config.date_text_digits, "20260305");

    // A separate Config keeps the date of the first run from showing through; the date field and
    // the text have to agree on the 18th.
    Config today;
    ASSERT_TRUE(parse_and_check(example_config(), today, sink, host));
    EXPECT_EQ(today.VideoTapeStartDate.day, 18);
    EXPECT_STREQ(today.date_text_month, "2026-Dec-18");

    // With DateBase = 2 the check asks for VideoClockYPosition, and this text stays empty.
    Config video;
    ASSERT_TRUE(parse_and_check(with(example_config(), "DateBase", "2"), video, sink, host));
    EXPECT_STREQ(video.date_text_digits, "");
}

TEST(ConfigCheck, StationDefaults) {
    struct Case {
        std::string text;
        const char* video;
    };
    // Both entries are taken out so that their defaults show. Grabber numbers count from 1 and
    // video devices from 0, so FrameGrabberDeviceNumber = 2 gives /dev/video1.
    const std::string base = without(without(example_config(), "VideoInput"), "DisplayWindow");
    const Case cases[] = {
        {base, "/dev/video0"},
        {with(base, "FrameGrabberDeviceNumber", "2"), "/dev/video1"},
        {with(base, "FrameGrabberDeviceNumber", "1"), "/dev/video0"},
        {example_config(), "/dev/video0"},
    };
    for (const Case& c : cases) {
        Config config;
        RecordingSink sink;
        FakeHost host;
        ASSERT_TRUE(parse_and_check(c.text, config, sink, host)) << sink.all;
        EXPECT_STREQ(config.VideoInput, c.video);
        EXPECT_EQ(config.DisplayWindow, 1);
    }
    // Serial ports are shifted by one as well: port 2 without an entry is /dev/ttyS1, while an
    // entry such as SerialDevice3 replaces the default. Port entries end at 4, and 5 yields a null
    // pointer, which callers have to expect.
    Config config;
    RecordingSink sink;
    FakeHost host;
    ASSERT_TRUE(parse_and_check(
        with(without(example_config(), "SerialDevice2"), "SerialDevice3", "/dev/ttyUSB0"), config,
        sink, host));
    EXPECT_STREQ(stelor::config::serial_device(config, 2), "/dev/ttyS1");
    EXPECT_STREQ(stelor::config::serial_device(config, 3), "/dev/ttyUSB0");
    EXPECT_EQ(stelor::config::serial_device(config, 5), nullptr);
}

TEST(ConfigCheck, TheWebPageNeedsANumericAddressAndATokenOffLoopback) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> keys;
        bool ok;
        const char* error; // the start of the error line
    };
    // Exactly 16 characters, the shortest token accepted; substr(1) leaves the 15 that just fail.
    const std::string token16 = "0123456789abcdef";
    const Case cases[] = {
        {{}, true, nullptr},
        {{{"WebServer", "no"}, {"WebAddress", "0.0.0.0"}}, true, nullptr},
        {{{"WebServer", "yes"}}, true, nullptr},
        {{{"WebServer", "yes"}, {"WebAddress", "127.0.0.2"}}, true, nullptr},
        {{{"WebServer", "yes"}, {"WebAddress", "::1"}}, true, nullptr},
        {{{"WebServer", "yes"}, {"WebAddress", "0.0.0.0"}, {"WebToken", token16}}, true, nullptr},
        {{{"WebServer", "yes"}, {"WebAddress", "fd00::5"}, {"WebToken", token16}}, true, nullptr},
        {{{"WebServer", "yes"}, {"WebAddress", "0.0.0.0"}},
         false,
         "ERROR: Invalid entry 'WebToken' in configfile: at least 16 characters are needed off "
         "the loopback address!"},
        {{{"WebServer", "yes"}, {"WebAddress", "192.168.1.20"}, {"WebToken", token16.substr(1)}},
         false,
         "ERROR: Invalid entry 'WebToken'"},
        {{{"WebServer", "yes"}, {"WebToken", "short"}},
         false,
         "ERROR: Invalid entry 'WebToken' in configfile: at least 16 characters are needed!"},
        {{{"WebServer", "yes"}, {"WebAddress", "localhost"}},
         false,
         "ERROR: Invalid entry 'WebAddress' in configfile: a numeric IPv4 or IPv6 address is "
         "needed!"},
        {{{"WebServer", "yes"}, {"WebAddress", "127.0.0.1:80"}},
         false,
         "ERROR: Invalid entry 'WebAddress'"},
        // A port out of range is ignored with a warning: the default stays.
        {{{"WebServer", "yes"}, {"WebPort", "0"}}, true, nullptr},
        {{{"WebServer", "yes"}, {"WebPort", "65536"}}, true, nullptr},
    };
    for (const Case& c : cases) {
        std::string text = example_config();
        // Appending is enough even for a key the example already sets, since the later line
        // decides. The example has to end with a line end for this.
        for (const auto& [key, value] : c.keys) text += key + " = " + value + "\n";
        Config config;
        RecordingSink sink;
        FakeHost host;
        EXPECT_EQ(parse_and_check(text, config, sink, host), c.ok) << text << sink.all;
        if (c.ok) {
            // No case sets a usable port, so each passing run must end with this default, and with
            // some address even where the text gives none.
            EXPECT_EQ(config.WebPort, 8080);
            EXPECT_NE(config.WebAddress[0], '\0');
            // The token never goes into the summary (the log).
            EXPECT_EQ(sink.all.find(token16), std::string::npos) << sink.all;
        } else {
            // Searched for and not compared as a whole, since some cases hold only the start of
            // the error.
            EXPECT_NE(sink.all.find(c.error), std::string::npos) << sink.all;
        }
    }
}

TEST(ConfigCheck, StationCodeNamesFilesSafely) {
    // The code goes into file names: letters, digits and '-' only, at most 16; none is fine.
    struct Case {
        std::string text;
        bool ok;
    };
    const std::string base = example_config();
    // The letters A to P make 16, the longest code allowed, and the Q after them is one too many.
    // The parser must not cut the code to 16 silently, or that case would pass.
    const Case cases[] = {
        {base, true},
        {without(base, "StationCode"), true},
        {with(base, "StationCode", "US-0001"), true},
        {with(base, "StationCode", "ABCDEFGHIJKLMNOP"), true},
        {with(base, "StationCode", "ABCDEFGHIJKLMNOPQ"), false},
        {with(base, "StationCode", "../evil"), false},
        {with(base, "StationCode", "XX_0001"), false},
    };
    for (const Case& c : cases) {
        Config config;
        RecordingSink sink;
        FakeHost host;
        EXPECT_EQ(parse_and_check(c.text, config, sink, host), c.ok) << c.text << sink.all;
        if (!c.ok) {
            EXPECT_NE(sink.all.find("ERROR: Invalid entry 'StationCode' in configfile: at most 16 "
                                    "letters, digits or '-'!\n"),
                      std::string::npos)
                << sink.all;
        }
    }
}

// BaseDirectory on the real file system, in a scratch directory that is the start directory.
struct BaseDirectoryTest : ::testing::Test {
    testing_support::TempDir dir;
    // The working directory as the system reports it, without a slash at the end. It is read back
    // after the change because the path of dir may lead through symbolic links, and the expected
    // names would then not match.
    std::string start;
    void SetUp() override {
        // The working directory belongs to the whole process. Only after this change does a
        // relative BaseDirectory land in the scratch directory.
        std::filesystem::current_path(dir.path());
        start = std::filesystem::current_path().string();
    }
    bool enter(const char* name, Config& config, RecordingSink& sink) {
        // Both names go into fixed arrays and are cut if too long. start_directory gets its slash
        // here, as check_config would have given it. Each call overwrites both, so one Config can
        // serve several calls.
        std::snprintf(config.BaseDirectory, sizeof config.BaseDirectory, "%s", name);
        std::snprintf(config.start_directory, sizeof config.start_directory, "%s/", start.c_str());
        stelor::config::PosixConfigHost host;
        return stelor::config::enter_base_directory(config, host, sink);
    }
};

TEST_F(BaseDirectoryTest, MissingDirectoryIsCreatedAndBecomesAbsolute) {
    Config config;
    RecordingSink sink;
    ASSERT_TRUE(enter("night/", config, sink)) << sink.all;
    EXPECT_EQ(std::string(config.BaseDirectory), start + "/night/");
    EXPECT_TRUE(std::filesystem::is_directory(start + "/night"));
    // The call must leave the process where it was, or later relative names would land in the new
    // directory.
    EXPECT_EQ(std::filesystem::current_path().string(), start);
    EXPECT_EQ(sink.all, "");
}

TEST_F(BaseDirectoryTest, ExistingAbsoluteDirectoryAndDriveLikeNames) {
    std::filesystem::create_directory(start + "/data");
    Config config;
    RecordingSink sink;
    ASSERT_TRUE(enter((start + "/data/").c_str(), config, sink));
    EXPECT_EQ(std::string(config.BaseDirectory), start + "/data/");
    // D: is an ordinary relative name here and is created below start. The root, tried next,
    // already ends with a slash and must not get a second one.
    ASSERT_TRUE(enter("D:", config, sink));
    EXPECT_EQ(std::string(config.BaseDirectory), start + "/D:/");
    ASSERT_TRUE(enter("/", config, sink));
    EXPECT_STREQ(config.BaseDirectory, "/");
    EXPECT_EQ(std::filesystem::current_path().string(), start);
}

TEST_F(BaseDirectoryTest, OnlyOneLevelIsCreated) {
    Config config;
    RecordingSink sink;
    // The parent a does not exist, so b cannot be made in one step; the call fails and leaves no a
    // behind. The message shows the name without its last slash.
    EXPECT_FALSE(enter("a/b/", config, sink));
    EXPECT_EQ(sink.all, "ERROR: Cannot create/access the BaseDirectory 'a/b'!\n");
    EXPECT_FALSE(std::filesystem::exists(start + "/a"));
    EXPECT_EQ(std::filesystem::current_path().string(), start);
}

TEST_F(BaseDirectoryTest, EmptyNameFails) {
    Config config;
    RecordingSink sink;
    // An empty name is an error, not another way to name the start directory.
    EXPECT_FALSE(enter("", config, sink));
    EXPECT_EQ(sink.all, "ERROR: Cannot create/access the BaseDirectory ''!\n");
}

TEST_F(BaseDirectoryTest, CheckGivesBothDirectoriesTheirSlash) {
    Config config;
    RecordingSink sink;
    // The steps are done by hand because this test needs its own start directory and the real file
    // system. Parsing comes first, as the check works on the Config that it fills.
    stelor::config::ReadState state;
    const std::string text = with(example_config(), "BaseDirectory", "out");
    stelor::config::parse_config_text(config, state, text.data(), text.size(), sink);
    stelor::config::CheckInputs inputs;
    // Handed over without a slash at the end, like the entry out in the text, so both slashes must
    // come from the check.
    inputs.start_directory = start.c_str();
    stelor::config::PosixConfigHost host;
    ASSERT_TRUE(stelor::config::check_config(config, inputs, sink, host));
    EXPECT_EQ(std::string(config.start_directory), start + "/");
    EXPECT_EQ(std::string(config.BaseDirectory), start + "/out/");
    // The summary has to show the full name and not out as written, so the directory must be
    // resolved before the summary is printed.
    EXPECT_NE(sink.all.find("BaseDirectory............: " + start + "/out/\n"), std::string::npos);
}

} // namespace
