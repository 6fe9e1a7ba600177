/*
 * Parses and checks variants of one example configuration and examines the parameter summary that
 * a successful check writes to the sink. The first test compares the whole text, which fixes the
 * order, the padding and the wording. The next two change keys with the helpers with and without,
 * then look for single lines that must appear or be missing, since some lines depend on other
 * settings. The last one tests the formatter of a single line and how it cuts long values.
 */
#include "stelor/config/config_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "stelor/config/config_support.h"

namespace {

using config_support::example_config;
using config_support::FakeHost;
using config_support::parse_and_check;
using config_support::RecordingSink;
using config_support::with;
using config_support::without;
using stelor::config::Config;

// A key that gains a summary line needs it added here at the right place, because the text is
// compared as a whole. Lines tied to settings that the example leaves off, such as
// VideoClockOffset or ClockType, are missing on purpose and are covered by the next test.
TEST(ConfigSummary, ExampleFileGivesEveryLineInOrder) {
    Config config;
    RecordingSink sink;
    FakeHost host;
    // ASSERT stops here when the example is refused and prints the messages, which say more than a
    // long text difference would.
    ASSERT_TRUE(parse_and_check(example_config(), config, sink, host)) << sink.all;
    // Names are filled up with dots to 25 characters, followed by a colon and a blank: "Beep" gets
    // 21 dots, "FrameGrabberDeviceNumber" gets one. The byte \xF8 is the degree sign in code page
    // 437, and the sink receives it in this form although LogEncoding is UTF-8 here.
    const std::string expected = "\nStelor Parameters\n"
                                 "=================\n"
                                 "AutoConfiguration........: no\n"
                                 "FrameGrabberType.........: Grabber I\n"
                                 "FrameGrabberDeviceNumber.: 0\n"
                                 "VideoSignalType..........: PAL\n"
                                 "InterlacedVideo..........: yes\n"
                                 "TimeBase.................: current time\n"
                                 "TimeDriftCorrection......: 0.0 s/h\n"
                                 "TimeZoneCorrection.......: 0 h\n"
                                 "DSTCorrection............: no\n"
                                 "DateBase.................: current date\n"
                                 "DateCorrection...........: yes\n"
                                 "RecognitionEndTime.......: 6 h 0 m 0 s\n"
                                 "AutoRestart..............: no\n"
                                 "QuitBehaviour............: quit with confirmation\n"
                                 "WaitForDusk..............: yes\n"
                                 "MaximumSolarAltitude.....: -12 \xF8\n"
                                 "MinimumLunarDistance.....: 20 \xF8\n"
                                 "FrameBufferCount.........: 100 frame(s)\n"
                                 "DelayTime................: 0 ms\n"
                                 "DisplayRefreshRate.......: 5\n"
                                 "InternalResolution.......: max\n"
                                 "MeteorElongation.........: 1\n"
                                 "StartThreshold...........: 2.50\n"
                                 "ConstantThreshold........: no\n"
                                 "RecognitionThreshold.....: 1.20\n"
                                 "FloorThreshold...........: 0.80\n"
                                 "ThresholdHistory.........: threshold.txt\n"
                                 "FlashThreshold...........: 10\n"
                                 "FlashRecoveryFrameCount..: 50 frame(s)\n"
                                 "SaveFlashImage...........: yes\n"
                                 "SaveBackgroundRate.......: 60 minute(s)\n"
                                 "MinimumFrameCount........: 4 frame(s)\n"
                                 "Beep.....................: no\n"
                                 "SendSerialPing...........: no\n"
                                 "MinimumMeteorVelocity....: 2.0 \xF8"
                                 "/s\n"
                                 "MaximumMeteorVelocity....: 45.0 \xF8"
                                 "/s\n"
                                 "PositionAngleOffset......: 0 \xF8\n"
                                 "UseInputMask.............: no\n"
                                 "DarkField................: dark.bmp\n"
                                 "UseOldFlatField..........: no\n"
                                 "NewFlatField.............: flat.raw\n"
                                 "FlatFieldSmooth..........: 0\n"
                                 "SensitivityImage.........: sensitivity.bmp\n"
                                 "TracingImage.............: tracing.bmp\n"
                                 "TimeStamp................: date and time\n"
                                 "TimeStampXPosition.......: 8\n"
                                 "TimeStampYPosition.......: 270\n"
                                 "SaveSingleFrames.........: no\n"
                                 "SaveMeteorBand...........: yes\n"
                                 "SaveSumImage.............: yes\n"
                                 "SaveMeteorData...........: yes\n"
                                 "SavePreFrameCount........: 3 frame(s)\n"
                                 "SavePostFrameCount.......: 3 frame(s)\n"
                                 "RealTimeFluxUpload.......: no\n"
                                 "BaseDirectory............: /abs/stelor-data/\n"
                                 "FileNameRule.............: hhmmssff.bmp\n"
                                 "ClockSync................: no\n"
                                 "EquatorialCoordinates....: yes\n"
                                 "ReferenceStars...........: station.ref\n"
                                 "MaximumMeteorTilt........: 5 \xF8\n"
                                 "MaximumMeteorShift.......: 5 \xF8\n"
                                 "CreatePosDatEntry........: no\n"
                                 "VideoInput...............: /dev/video0\n"
                                 "DisplayWindow............: yes\n"
                                 "SaveMeteorClip...........: no\n"
                                 "MinimumFreeDiskMB........: 300 MB\n"
                                 "DeleteOldNights..........: no\n"
                                 "SelfTest.................: no\n"
                                 "SerialDevice1............: /dev/ttyS0\n"
                                 "SerialDevice2............: /dev/ttyS1\n"
                                 "SerialDevice3............: /dev/ttyS2\n"
                                 "SerialDevice4............: /dev/ttyS3\n"
                                 "StationCode..............: XX0001\n"
                                 "PCClockTime..............: UT\n"
                                 "WebServer................: no\n"
                                 "StatusInterval...........: 10 min\n"
                                 "LogEncoding..............: UTF-8\n"
                                 "\nconfigfile ok!\n\n";
    EXPECT_EQ(sink.all, expected);
}

// Takes the host by value, so a test can pass a prepared one or rely on a new default, and changes
// made during the check do not reach the caller's copy.
std::string summary_of(const std::string& text, FakeHost host = FakeHost{}) {
    Config config;
    RecordingSink sink;
    // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns a string. After a failure the text is still returned, and the line
    // checks of the caller then fail as well.
    EXPECT_TRUE(parse_and_check(text, config, sink, host)) << sink.all;
    return sink.all;
}

// The newlines on both sides demand a whole line, so "DelayTime................: 0 ms" would not
// be found inside a line that continues after it. The summary starts with a newline, so its first
// line can be matched too.
bool has_line(const std::string& summary, const std::string& line) {
    return summary.find("\n" + line + "\n") != std::string::npos;
}

// Switches on as many dependent settings as fit into one valid configuration. Each call of with or
// without returns the changed text, which the next call builds on, so the example itself stays as
// it was.
TEST(ConfigSummary, ConditionalLinesAndValueNames) {
    // Value 2 selects the video clock, whose offset and character positions are then listed; the
    // example's own summary has none of these lines.
    std::string text = with(example_config(), "TimeBase", "2");
    text = with(text, "DateBase", "3");
    // 29 February is valid because 2004 is a leap year, and the summary prints it with two-digit
    // day and month as 29.02.2004.
    text = with(text, "VideoTapeStartDate", "29 2 2004");
    text = with(text, "VideoClockOffset", "0 0 2");
    // With the restart on, the summary gains RecognitionRestartTime and loses QuitBehaviour, which
    // the last check of this test confirms.
    text = with(text, "AutoRestart", "yes");
    text = with(text, "RecognitionRestartTime", "17 30 0");
    // Zero is shown as "never" instead of "0 minute(s)".
    text = with(text, "SaveBackgroundRate", "0");
    // This key may be left out: the check still succeeds and the summary says "none".
    text = without(text, "DarkField");
    text = with(text, "FlatFieldSmooth", "3");
    // Smoothing is on but its direction is missing, which is accepted and shown as "symmetric".
    text = without(text, "FlatFieldSmoothDirection");
    text = with(text, "SendSerialPing", "yes");
    text = with(text, "ClockSync", "yes");
    text = with(text, "ClockType", "2");
    text = with(text, "SerialPingType", "ABEFI");
    text = with(text, "RealTimeFluxUpload", "yes");
    // -1.25 is exact in binary and lies halfway between two one-digit results. The tie goes to the
    // even digit, so the line shows -1.2 and not -1.3.
    text = with(text, "TimeDriftCorrection", "-1.25");
    text = with(text, "FrameGrabberType", "2");
    // A missing position is no error either; its line stays and reads "not set".
    text = without(text, "TimeStampXPosition");
    FakeHost host;
    // Has to be set before summary_of is called, since that function works on its own copy of the
    // host.
    host.env["STELOR"] = "COM";
    const std::string s = summary_of(text, host);
    // Presence is checked, not order. The clock positions are right-aligned to three characters
    // with a blank between them, which is why 90 is followed by one blank and 10 by two. The
    // direction key appears under the shorter name FlatFieldSmoothDir, so a search for the full
    // key would find nothing.
    const char* const lines[] = {
        "FrameGrabberType.........: Grabber II",
        "TimeBase.................: video clock",
        "VideoClockOffset.........: 0 h 0 m 2 s",
        "TimeDriftCorrection......: -1.2 s/h",
        "DateBase.................: video tape date",
        "VideoTapeStartDate.......: 29.02.2004",
        "VideoClockXPosition......:  10  20  30  40  50  60  70  80  90 100 110 120 130 140",
        "VideoClockYPosition......: 250 250 250 250 250 250 250 250 250 250 250 250 250 250",
        "AutoRestart..............: yes",
        "RecognitionRestartTime...: 17 h 30 m 0 s",
        "AutoRenameLogfile........: yes",
        "SaveBackgroundRate.......: never",
        "SerialPingPort...........: 2",
        "SerialPingType...........: ABEFI",
        "DarkField................: none",
        "FlatFieldSmoothDir.......: symmetric",
        "TimeStampXPosition.......: not set",
        "RealTimeFluxUpload.......: yes",
        "CameraName...............: CAM1",
        "ClockType................: DCF Receiver II",
        "ClockSyncRate............: 60 minute(s)",
        "ClockSyncPort............: 1",
    };
    // The whole summary is printed with a missing line, so a changed wording can be told from a
    // line that was dropped.
    for (const char* line : lines) EXPECT_TRUE(has_line(s, line)) << line << "\n" << s;
    EXPECT_EQ(s.find("QuitBehaviour"), std::string::npos);
}

// The opposite of the test before: sky coordinates, waiting for dusk and the saving of images and
// data are turned off, and the lines that have no meaning without them must disappear.
TEST(ConfigSummary, LinesThatDependOnSkyCoordinatesAndImageSaving) {
    std::string text = with(example_config(), "EquatorialCoordinates", "no");
    // Nested calls work from the inside out, so WaitForDusk is changed first and the window letter
    // last. These keys are separate entries and do not overwrite one another.
    text =
        with(with(with(text, "WaitForDusk", "no"), "SaveMeteorData", "no"), "URWindowContent", "W");
    text = with(with(with(text, "SaveSumImage", "no"), "SaveMeteorBand", "no"), "LLWindowContent",
                "W");
    text = with(text, "FlatFieldSmooth", "1");
    // 8 is the highest direction number and is shown as "up left". The line appears because
    // smoothing is 1; the example has 0 and lists no direction.
    text = with(text, "FlatFieldSmoothDirection", "8");
    text = with(text, "QuitBehaviour", "1");
    const std::string s = summary_of(text);
    // FrameSize is not in the example's normal summary and shows up once the equatorial
    // coordinates are off. The 60 comes from the example text, as this test does not set it.
    EXPECT_TRUE(has_line(s, "FrameSize................: 60 \xF8"));
    EXPECT_TRUE(has_line(s, "FlatFieldSmoothDir.......: up left"));
    EXPECT_TRUE(has_line(s, "QuitBehaviour............: quit without confirmation"));
    EXPECT_TRUE(has_line(s, "EquatorialCoordinates....: no"));
    // The bare names are searched anywhere in the summary, so this would also fail if one of them
    // turned up inside another line.
    for (const char* absent : {"MaximumSolarAltitude", "TracingImage", "ReferenceStars",
                               "SavePreFrameCount", "BaseDirectory", "FileNameRule"})
        EXPECT_EQ(s.find(absent), std::string::npos) << absent;
}

TEST(ConfigSummary, LineFormat) {
    // The size matters for the cut-off checks below: 259 characters and the closing NUL fill it
    // exactly.
    char text[260];
    stelor::config::format_summary_line(text, "Beep", "yes");
    EXPECT_STREQ(text, "Beep.....................: yes\n");
    // Name, dots, colon and blank take 27 characters, so with 300 letters and a newline the line
    // would need 328. It is cut to 259, which leaves room for 231 letters of the value.
    stelor::config::format_summary_line(text, "BaseDirectory", std::string(300, 'd').c_str());
    EXPECT_EQ(std::string(text).size(), 259u);
    // The newline survives the cut as the last character, so the next summary line still starts on
    // its own line.
    EXPECT_EQ(text[258], '\n');
}

} // namespace
