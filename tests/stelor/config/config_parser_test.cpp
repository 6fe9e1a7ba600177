/*
 * Feeds short configuration texts through parse and checks both results: the fields of the
 * returned Config and the exact message text gathered in a RecordingSink. The tests are largely
 * tables of cases, and each table loop that parses makes a new sink per case, so messages of one
 * case cannot leak into the next. A rejected value is expected to leave its field at not_set and
 * to warn with the line number and the accepted values. A few tests skip parse and call the
 * helpers below it directly: the key suggestion, the integer reader and the key table lookup.
 */
#include "stelor/config/config_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "stelor/config/config_keys.h"
#include "stelor/config/config_support.h"
#include "stelor/config/key_suggestion.h"

namespace {

using config_support::parse;
using config_support::RecordingSink;
using stelor::config::Config;
using stelor::config::not_set;

// Besides the warnings, the table fixes what counts as a key: case does not matter, a blank or a
// tab must come before the '=', and a last line without a newline is still read. Words between key
// and '=' are skipped, so "Beep yes = no" stores 0, the value after the '='.
TEST(ConfigLine, KeyInColumnOneFollowedByABlank) {
    // A line that sets no key says so with its number, and with the key it most likely means.
    struct Case {
        const char* text;
        // Expected field after parsing: 1 for yes, 0 for no, not_set when the line sets nothing.
        int beep;
        // The complete expected output, so an empty string demands silence, as for comments and
        // blank lines, including those ending in a carriage return.
        const char* warning;
    };
    // "Beeper" is two letters away from "Beep" and gets a suggestion, while the long moon key is
    // near no entry and its warning ends without one.
    const Case cases[] = {
        {"beep = YES\n", 1, ""},
        {"Beep = yes ! always\n", 1, ""},
        {"BEEP\t= no\n", 0, ""},
        {"Beep=yes\n", not_set,
         "WARNING: Ignoring line 1: 'Beep' needs a blank before its '=' (\"Beep = ...\")!\n"},
        {" Beep = yes\n", not_set,
         "WARNING: Ignoring line 1: 'Beep' must begin in the line's first column!\n"},
        {"Beeper = yes\n", not_set,
         "WARNING: Ignoring unknown entry 'Beeper' (line 1), did you mean 'Beep'?\n"},
        {"! Beep = yes\n", not_set, ""},
        {"\n", not_set, ""},
        {"  \t \r\n", not_set, ""},
        {"Beep = yes", 1, ""},
        {"Beep = no\r\n", 0, ""},
        {"Beep yes = no\n", 0, ""},
        {"= yes\n", not_set, "WARNING: Ignoring line 1: no entry name before its '='!\n"},
        {"Brightness_of_the_moon = 3\n", not_set,
         "WARNING: Ignoring unknown entry 'Brightness_of_the_moon' (line 1)!\n"},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        const Config config = parse(c.text, sink);
        EXPECT_EQ(config.Beep, c.beep) << c.text;
        EXPECT_EQ(sink.all, c.warning) << c.text;
    }
}

// nearest_key tolerates swapped, missing and wrongly cased letters, but returns nullptr when no
// key is close, so that a word such as "Colour" does not get a misleading hint.
TEST(ConfigLine, MisspeltKeysAreShownWithTheKeyTheyMostLikelyMean) {
    struct Case {
        const char* word;
        const char* key; // nullptr: none near enough
    } cases[] = {
        {"VidoeInput", "VideoInput"}, {"videoinput", "VideoInput"},
        {"VideoInpt", "VideoInput"},  {"RecognitionTreshold", "RecognitionThreshold"},
        {"FrameSiz", "FrameSize"},    {"Webtoken", "WebToken"},
        {"Colour", nullptr},          {"x", nullptr},
    };
    for (const Case& c : cases) {
        const char* near = stelor::config::nearest_key(c.word);
        // The text after << is built just when the check fails, and near is then a real string, so
        // printing it does no harm.
        if (c.key == nullptr) {
            EXPECT_EQ(near, nullptr) << c.word << " -> " << near;
        } else {
            // ASSERT leaves the test at the first word without a suggestion, so the words after it
            // are not tried in that run.
            ASSERT_NE(near, nullptr) << c.word;
            EXPECT_STREQ(near, c.key) << c.word;
        }
    }
    // Two neighbouring letters in the wrong order cost 1. Counted as two replaced letters they
    // would cost 2, which would make a common typing slip look farther away.
    EXPECT_EQ(stelor::config::key_distance("abcd", "abdc", 3), 1);  // a swap
    // The true distance is seven deletions, but with a limit of 2 the result is 3, limit plus one.
    // A caller can therefore tell that the limit was passed, not by how much.
    EXPECT_EQ(stelor::config::key_distance("abcdefgh", "a", 2), 3); // cut at the limit
    // In a file, the line number of the misspelt line and the key it means.
    RecordingSink sink;
    parse("Beep = no\n! comment\nVidoeInput = /dev/video1\n", sink);
    EXPECT_EQ(
        sink.all,
        "WARNING: Ignoring unknown entry 'VidoeInput' (line 3), did you mean 'VideoInput'?\n");
}

// Values follow the C prefixes: "010" is octal 8 and "0x10" is 16. The word ends at a blank, so
// "10 ms" gives 10, while "10abc" fails because letters cling to the digits. "08" fails because 8
// is no octal digit, and "0x" because no digit follows the prefix.
TEST(ConfigLine, IntegersAreCConstantsThatMakeUpTheWholeWord) {
    struct Case {
        const char* value;
        // not_set marks a value that must be refused, whether it is malformed, too large for an
        // int or outside 0 to 999.
        int delay;
    };
    const Case cases[] = {
        {"010", 8},         {"0x10", 16},     {"16", 16},      {"+5", 5},
        {"0", 0},           {"10 ms", 10},    {"999", 999},    {"08", not_set},
        {"10abc", not_set}, {"abc", not_set}, {"", not_set},   {"99999999999", not_set},
        {"1000", not_set},  {"-1", not_set},  {"0x", not_set},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        const Config config = parse(std::string("DelayTime = ") + c.value + "\n", sink);
        EXPECT_EQ(config.DelayTime, c.delay) << c.value;
        // The warning is the same for a malformed word, an empty value and a number out of range,
        // so it can be derived from the expected delay alone.
        const std::string warning = c.delay == not_set
                                        ? "WARNING: Ignoring incorrect value for 'DelayTime' (line "
                                          "1)!\n         Expected value: [0..999]\n"
                                        : "";
        EXPECT_EQ(sink.all, warning) << c.value;
    }
}

// Every value type with a bad value: the warning and its expected-value line.
TEST(ConfigLine, WarningsShowTheExpectedValues) {
    // One range for each of the fourteen clock positions. The warning repeats the whole list even
    // if just one number is wrong.
    const std::string x_list = "[0..363] [0..363] [0..363] [0..363] [0..363] [0..363] [0..363] "
                               "[0..363] [0..363] [0..363] [0..363] [0..363] [0..363] [0..363]";
    // The same fourteen entries for the vertical direction, where the upper bound is 267 instead
    // of 363.
    const std::string y_list = "[0..267] [0..267] [0..267] [0..267] [0..267] [0..267] [0..267] "
                               "[0..267] [0..267] [0..267] [0..267] [0..267] [0..267] [0..267]";
    struct Case {
        // Written without its newline, which the loop adds.
        std::string line;
        std::string key;
        std::string expected;
    };
    // "[0,2..20]" means that 0 is accepted apart from the range, so 1 is refused. "nan" needs its
    // own case because both value < min and value > max are false for it. "29 2 2001" has each
    // number within its printed range and still fails, since 2001 is no leap year. The last X
    // number, 364, is one too high, and the Y line has thirteen numbers instead of fourteen.
    const Case cases[] = {
        {"FlashThreshold = 1", "FlashThreshold", "[0,2..20]"},
        {"FlashThreshold = 21", "FlashThreshold", "[0,2..20]"},
        {"FrameGrabberType = 0", "FrameGrabberType", "[1..2]"},
        {"FrameGrabberDeviceNumber = 5", "FrameGrabberDeviceNumber", "[0,1..4]"},
        {"TimeZoneCorrection = 13", "TimeZoneCorrection", "[-11..12]"},
        {"MaximumSolarAltitude = 1", "MaximumSolarAltitude", "[-18..0]"},
        {"FrameBufferCount = 24", "FrameBufferCount", "[25..300]"},
        {"SaveBackgroundRate = 1440", "SaveBackgroundRate", "[0..1439]"},
        {"TimeStampXPosition = 385", "TimeStampXPosition", "[0..384]"},
        {"TimeDriftCorrection = 60.5", "TimeDriftCorrection", "[-60..60]"},
        {"StartThreshold = 0.05", "StartThreshold", "[0.1..10]"},
        {"FloorThreshold = ten", "FloorThreshold", "[0.1..10]"},
        {"RecognitionThreshold = nan", "RecognitionThreshold", "[0.1..10]"},
        {"MinimumMeteorVelocity = 6", "MinimumMeteorVelocity", "[1..5]"},
        {"MaximumMeteorVelocity = 30", "MaximumMeteorVelocity", "[35..50]"},
        {"Beep = maybe", "Beep", "[yes,no]"},
        {"InputMask =", "InputMask", "<filename>"},
        {"BaseDirectory = ", "BaseDirectory", "<dirname>"},
        {"SerialPingType =", "SerialPingType", "ABEFI"},
        {"RecognitionEndTime = 24 0 0", "RecognitionEndTime", "[0..23] [0..59] [0..59]"},
        {"VideoClockOffset = 1 60 0", "VideoClockOffset", "[0..23] [0..59] [0..59]"},
        {"RecognitionRestartTime = 18 0", "RecognitionRestartTime", "[0..23] [0..59] [0..59]"},
        {"VideoTapeStartTime = 1 x 0", "VideoTapeStartTime", "[0..23] [0..59] [0..59]"},
        {"VideoTapeStartDate = 29 2 2001", "VideoTapeStartDate", "[1..31] [1..12] [1951..2050]"},
        {"VideoSignalType = SECAM", "VideoSignalType", "[PAL,NTSC]"},
        {"InternalResolution = low", "InternalResolution", "[full,max]"},
        {"SaveSingleFrames = all", "SaveSingleFrames", "[yes,no,first]"},
        {"LRWindowContent = x", "LRWindowContent", "[W,P,L,B,F,S,M,I,R,C,G,A,1,2,3,4,5,6,7,8,9]"},
        {"ULWindowContent = ", "ULWindowContent", "[W,P,L,B,F,S,M,I,R,C,G,A,1,2,3,4,5,6,7,8,9]"},
        {"VideoClockXPosition = 0 1 2 3 4 5 6 7 8 9 10 11 12 364", "VideoClockXPosition", x_list},
        {"VideoClockYPosition = 0 1 2 3 4 5 6 7 8 9 10 11 12", "VideoClockYPosition", y_list},
        {"DisplayWindow = sometimes", "DisplayWindow", "[yes,no]"},
        {"LogEncoding = latin1", "LogEncoding", "[UTF-8,CP437]"},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        parse("! first line\n" + c.line + "\n", sink);
        EXPECT_EQ(sink.all, "WARNING: Ignoring incorrect value for '" + c.key +
                                "' (line 2)!\n         Expected value: " + c.expected + "\n")
            << c.line;
    }
}

// Every numeric key at its bounds and one step beyond them, from the key table of the
// configuration file's description (not from the program's own key table).
TEST(ConfigLine, EveryNumericKeyAtAndBeyondItsBounds) {
    // One row holds the bounds as the warning prints them. A key whose bounds change needs its row
    // changed as well, because nothing here is taken from config_keys.
    struct IntegerKey {
        const char* key;
        int min, max;
        bool zero_too; // 0 is accepted besides the range
    };
    const IntegerKey integers[] = {
        {"FrameGrabberType", 1, 2, false},
        {"FrameGrabberDeviceNumber", 1, 4, true},
        {"TimeBase", 1, 3, false},
        {"TimeZoneCorrection", -11, 12, false},
        {"DateBase", 1, 3, false},
        {"QuitBehaviour", 0, 2, false},
        {"MaximumSolarAltitude", -18, 0, false},
        {"MinimumLunarDistance", 0, 90, false},
        {"FrameBufferCount", 25, 300, false},
        {"DelayTime", 0, 999, false},
        {"DisplayRefreshRate", 1, 100, false},
        {"MeteorElongation", 0, 2, false},
        {"FlashThreshold", 2, 20, true},
        {"FlashRecoveryFrameCount", 0, 300, false},
        {"SaveBackgroundRate", 0, 1439, false},
        {"MinimumFrameCount", 1, 5, false},
        {"SerialPingPort", 1, 4, false},
        {"FrameSize", 3, 180, false},
        {"PositionAngleOffset", 0, 359, false},
        {"FlatFieldSmooth", 0, 5, false},
        {"FlatFieldSmoothDirection", 0, 8, false},
        {"TimeStamp", 0, 2, false},
        {"TimeStampXPosition", 0, 384, false},
        {"TimeStampYPosition", 0, 288, false},
        {"SavePreFrameCount", 0, 10, false},
        {"SavePostFrameCount", 0, 10, false},
        {"FileNameRule", 1, 2, false},
        {"ClockType", 1, 2, false},
        {"ClockSyncRate", 0, 1439, false},
        {"ClockSyncPort", 1, 4, false},
        {"MaximumMeteorTilt", 0, 10, false},
        {"MaximumMeteorShift", 0, 10, false},
    };
    auto warning = [](const std::string& key, const std::string& expected) {
        return "WARNING: Ignoring incorrect value for '" + key +
               "' (line 2)!\n         Expected value: " + expected + "\n";
    };
    // Returns just the messages. An empty result therefore stands for acceptance, and the stored
    // field is not compared here.
    auto parsed = [](const std::string& key, const std::string& value) {
        RecordingSink sink;
        parse("! first line\n" + key + " = " + value + "\n", sink);
        return sink.all;
    };
    for (const IntegerKey& k : integers) {
        // FlashThreshold gives "[0,2..20]", TimeZoneCorrection gives "[-11..12]".
        const std::string range = std::string(k.zero_too ? "[0," : "[") + std::to_string(k.min) +
                                  ".." + std::to_string(k.max) + "]";
        EXPECT_EQ(parsed(k.key, std::to_string(k.min)), "") << k.key;
        EXPECT_EQ(parsed(k.key, std::to_string(k.max)), "") << k.key;
        EXPECT_EQ(parsed(k.key, std::to_string(k.max + 1)), warning(k.key, range)) << k.key;
        // One below the minimum is usually refused, as -1 for DelayTime. It is accepted where it
        // happens to be the extra zero: FrameGrabberDeviceNumber has minimum 1, so 0 must pass
        // silently, while FlashThreshold has minimum 2, so 1 must warn although zero_too is set.
        const int below = k.min - 1;
        EXPECT_EQ(parsed(k.key, std::to_string(below)),
                  below == 0 && k.zero_too ? "" : warning(k.key, range))
            << k.key;
    }
    // The numbers are kept as text so that the parser sees exactly these digits, with no detour
    // through a binary value and back.
    struct RealKey {
        const char* key;
        const char* min;
        const char* max;
        const char* below;
        const char* above;
        const char* range;
    };
    const RealKey reals[] = {
        {"TimeDriftCorrection", "-60", "60", "-60.01", "60.01", "[-60..60]"},
        {"StartThreshold", "0.1", "10", "0.09", "10.01", "[0.1..10]"},
        {"RecognitionThreshold", "0.1", "10", "0.09", "10.01", "[0.1..10]"},
        {"FloorThreshold", "0.1", "10", "0.09", "10.01", "[0.1..10]"},
        {"MinimumMeteorVelocity", "1", "5", "0.99", "5.01", "[1..5]"},
        {"MaximumMeteorVelocity", "35", "50", "34.99", "50.01", "[35..50]"},
    };
    for (const RealKey& k : reals) {
        // 0.1 has no exact binary form. This check would fail if the value were read as a double
        // and compared with a limit stored as a float, because the float is slightly larger.
        EXPECT_EQ(parsed(k.key, k.min), "") << k.key;
        EXPECT_EQ(parsed(k.key, k.max), "") << k.key;
        EXPECT_EQ(parsed(k.key, k.below), warning(k.key, k.range)) << k.key;
        EXPECT_EQ(parsed(k.key, k.above), warning(k.key, k.range)) << k.key;
    }
}

TEST(ConfigLine, AcceptedValuesOfEveryType) {
    RecordingSink sink;
    // One text covers the value types together. Keywords match in any case, the window letter is
    // found behind several blanks, and a file name ends at its first blank.
    const Config c = parse("FlashThreshold = 0\n"
                           "FrameGrabberDeviceNumber = 0\n"
                           "TimeDriftCorrection = -12.5\n"
                           "VideoSignalType = ntsc\n"
                           "InternalResolution = MAX\n"
                           "SaveSingleFrames = First\n"
                           "RecognitionEndTime = 08 30 09\n"
                           "VideoTapeStartDate = 09 08 26\n"
                           "InputMask = my mask.bmp\n"
                           "VideoInput = rtsp://camera/stream\n"
                           "LLWindowContent =   r\n"
                           "LogEncoding = cp437\n",
                           sink);
    // Checked before the fields, so a refused line shows up by its warning and not just as a wrong
    // value further down.
    EXPECT_EQ(sink.all, "");
    EXPECT_EQ(c.FlashThreshold, 0);
    EXPECT_EQ(c.FrameGrabberDeviceNumber, 0);
    // -12.5 is exact in binary, so the comparison does not depend on how the text was rounded.
    EXPECT_FLOAT_EQ(c.TimeDriftCorrection, -12.5f);
    EXPECT_EQ(c.VideoSignalType, stelor::config::signal_ntsc);
    EXPECT_EQ(c.InternalResolution, stelor::config::resolution_max);
    EXPECT_EQ(c.SaveSingleFrames, stelor::config::single_frames_first);
    // Times are read as decimal numbers, so "08" and "09" are fine here, although "08" is refused
    // as the value of an integer key.
    EXPECT_EQ(c.RecognitionEndTime.hours, 8);
    EXPECT_EQ(c.RecognitionEndTime.minutes, 30);
    EXPECT_EQ(c.RecognitionEndTime.seconds, 9);
    EXPECT_EQ(c.VideoTapeStartDate.day, 9);
    EXPECT_EQ(c.VideoTapeStartDate.month, 8);
    // A two-digit year counts from 2000: 26 becomes 2026.
    EXPECT_EQ(c.VideoTapeStartDate.year, 2026);
    // The value "my mask.bmp" is cut at the blank without a warning.
    EXPECT_STREQ(c.InputMask, "my");
    EXPECT_STREQ(c.VideoInput, "rtsp://camera/stream");
    // The letter keeps the case in which it was written.
    EXPECT_EQ(c.LLWindowContent, 'r');
    EXPECT_EQ(c.LogEncoding, stelor::config::log_encoding_cp437);
    EXPECT_EQ(parse("LogEncoding = utf-8\n", sink).LogEncoding, stelor::config::log_encoding_utf8);
}

// The short years 4 and 50 become 2004 and 2050, while 51 is refused instead of falling back to
// 1951, which has to be written in full. Days are checked against the month and the leap year: 30
// April passes and 31 April does not, and 29 February passes in 2000 and 2004 but not in 2001.
TEST(ConfigLine, Dates) {
    struct Case {
        const char* value;
        bool valid;
        // Used for valid dates; for the others the loop expects not_set, so the 0 in those rows
        // has no effect.
        int year;
    };
    const Case cases[] = {
        {"29 2 4", true, 2004},   {"29 2 2001", false, 0},   {"1 1 51", false, 0},
        {"31 12 50", true, 2050}, {"1 1 1951", true, 1951},  {"31 12 2051", false, 0},
        {"31 4 2020", false, 0},  {"30 4 2020", true, 2020}, {"0 1 2020", false, 0},
        {"1 13 2020", false, 0},  {"29 2 2000", true, 2000}, {"1 1", false, 0},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        const Config config = parse(std::string("VideoTapeStartDate = ") + c.value + "\n", sink);
        EXPECT_EQ(config.VideoTapeStartDate.year, c.valid ? c.year : not_set) << c.value;
        // Just the presence of a message is compared here; the wording for a bad date belongs to
        // the table of expected values.
        EXPECT_EQ(sink.all.empty(), c.valid) << c.value;
    }
}

TEST(ConfigLine, RepeatedKeysWarnAndTheLaterLineDecides) {
    RecordingSink sink;
    const Config c = parse("Beep = yes\n"
                           "VideoSignalType = PAL\n"
                           "VideoClockXPosition = 1 2 3 4 5 6 7 8 9 10 11 12 13 14\n"
                           "Beep = no\n"
                           "VideoSignalType = NTSC\n"
                           "VideoClockXPosition = 9 9 9 9 9 9 9 9 9 9 9 9 9 9\n"
                           "DelayTime = 5\n"
                           "DelayTime = 5000\n",
                           sink);
    EXPECT_EQ(sink.all, "WARNING: Reconfiguration of 'Beep' (line 4)!\n"
                        "WARNING: Reconfiguration of 'VideoSignalType' (line 5)!\n"
                        "WARNING: Reconfiguration of VideoClockXPosition (line 6)!\n"
                        "WARNING: Reconfiguration of 'DelayTime' (line 8)!\n"
                        "WARNING: Ignoring incorrect value for 'DelayTime' (line 8)!\n"
                        "         Expected value: [0..999]\n");
    EXPECT_EQ(c.Beep, 0);
    EXPECT_EQ(c.VideoSignalType, stelor::config::signal_ntsc);
    EXPECT_EQ(c.VideoClockPosition[0].x, 9);
    EXPECT_EQ(c.DelayTime, not_set); // the valid first value is lost
}

// A clock line stores its numbers one after another over what is already there. Whether a short
// line is acceptable therefore depends on the lines before it.
TEST(ConfigLine, ShortClockLineKeepsEarlierPositionsAndABadOneClearsAll) {
    RecordingSink sink;
    Config c = parse("VideoClockXPosition = 1 2 3 4 5 6 7 8 9 10 11 12 13 14\n"
                     "VideoClockYPosition = 20 20 20 20 20 20 20 20 20 20 20 20 20 20\n"
                     "VideoClockXPosition = 100 101\n",
                     sink);
    EXPECT_EQ(c.VideoClockPosition[0].x, 100);
    EXPECT_EQ(c.VideoClockPosition[1].x, 101);
    // The third line replaced positions 0 and 1; the 14 still comes from the first line, so the
    // list stays complete.
    EXPECT_EQ(c.VideoClockPosition[13].x, 14);

    RecordingSink sink2;
    // Without an earlier X line, two numbers leave twelve positions without an x.
    c = parse("VideoClockYPosition = 20 20 20 20 20 20 20 20 20 20 20 20 20 20\n"
              "VideoClockXPosition = 100 101\n",
              sink2);
    for (const auto& p : c.VideoClockPosition) {
        EXPECT_EQ(p.x, not_set);
        // The y values are cleared too, although their own line was complete, so half a set of
        // positions does not survive.
        EXPECT_EQ(p.y, not_set);
    }
}

// The old value is understood rather than refused: the field ends as resolution_full, not not_set,
// and the warning still lists the values to use.
TEST(ConfigLine, HalfResolutionWarnsAndCountsAsFull) {
    RecordingSink sink;
    const Config c = parse("InternalResolution = half\n", sink);
    EXPECT_EQ(c.InternalResolution, stelor::config::resolution_full);
    EXPECT_EQ(sink.all, "WARNING: Half internal resolution is not supported anymore (line 1)!\n"
                        "         Expected value: [full,max]\n");
}

TEST(ConfigLine, WindowLettersAndTheMeteorImageFlag) {
    RecordingSink sink;
    Config c = parse("ULWindowContent = m\nURWindowContent = 9\n", sink);
    EXPECT_EQ(c.ULWindowContent, 'm');
    EXPECT_EQ(c.URWindowContent, '9');
    // A lower-case m raises the flag and an upper-case M lowers it. The '9' of the second line
    // leaves it alone.
    EXPECT_EQ(c.meteor_image_flag, 1);
    c = parse("ULWindowContent = m\nLRWindowContent = M\n", sink);
    EXPECT_EQ(c.meteor_image_flag, 0); // the last such line wins
    EXPECT_EQ(sink.all, "");
    // The "=" is searched from column 17: a short line has none.
    c = parse("LLWindowContent\t\n", sink);
    // An unset window letter is '\0', not not_set. The key has fifteen letters and the tab is the
    // sixteenth character, so the search starts at the newline and finds no '='.
    EXPECT_EQ(c.LLWindowContent, '\0');
    EXPECT_NE(sink.all.find("'LLWindowContent' (line 1)"), std::string::npos);
}

TEST(ConfigLine, LongLinesAreReadInPiecesAndKeepTheirNumber) {
    RecordingSink sink;
    const std::string text = "! " + std::string(600, 'c') + "\n" + "Beep = yes" +
                             std::string(400, ' ') + "trailing\n" + "DelayTime = -3\n";
    const Config c = parse(text, sink);
    EXPECT_EQ(c.Beep, 1);
    EXPECT_EQ(sink.all, "WARNING: Ignoring incorrect value for 'DelayTime' (line 3)!\n"
                        "         Expected value: [0..999]\n");
}

TEST(ConfigLine, BinaryBytesAndNulsDoNoHarm) {
    RecordingSink sink;
    // The lengths are given explicitly because a string built from a plain literal would stop at
    // the first NUL. The first line has 7 characters, 3 odd bytes and a newline, which makes 11.
    std::string text("Beep = \xFF\xFE\x01\n", 11);
    text += std::string("DelayTime = 5\0garbage\n", 22);
    text += std::string("\0\0\0\n", 4);
    text += "FrameBufferCount = 50\n";
    const Config c = parse(text, sink);
    EXPECT_EQ(c.Beep, not_set);
    // The line counts up to its NUL, so the value is 5 and the text behind it is dropped without a
    // message.
    EXPECT_EQ(c.DelayTime, 5);
    // This entry follows the line of NULs, so its value proves that reading went on to the end of
    // the text.
    EXPECT_EQ(c.FrameBufferCount, 50);
    EXPECT_EQ(sink.all, "WARNING: Ignoring incorrect value for 'Beep' (line 1)!\n"
                        "         Expected value: [yes,no]\n");
}

TEST(ConfigLine, CIntegerReader) {
    int v = 0;
    EXPECT_TRUE(stelor::config::parse_c_integer("-0x1F", v));
    EXPECT_EQ(v, -31);
    EXPECT_TRUE(stelor::config::parse_c_integer("2147483647", v));
    // One above the largest 32-bit int must fail rather than wrap round to a negative number.
    EXPECT_FALSE(stelor::config::parse_c_integer("2147483648", v));
    // Leading blanks are not skipped, so a caller has to pass the bare word.
    EXPECT_FALSE(stelor::config::parse_c_integer(" 1", v));
    EXPECT_FALSE(stelor::config::parse_c_integer("", v));
}

} // namespace

namespace {

TEST(ConfigKeys, EveryKeyHasOneEntryAndFitsTheReadState) {
    const stelor::config::KeyInfo* keys = stelor::config::config_keys();
    const int count = stelor::config::config_key_count();
    // A growing key table must stay within this constant, so adding keys may mean raising it.
    EXPECT_LE(count, stelor::config::ReadState::max_keys);
    for (int i = 0; i < count; ++i) {
        // Comparing addresses also reveals duplicates: with two entries of one name the lookup can
        // return just one of them, and the check fails for the other.
        EXPECT_EQ(stelor::config::find_key(keys[i].name), &keys[i]) << keys[i].name;
    }
}

} // namespace
