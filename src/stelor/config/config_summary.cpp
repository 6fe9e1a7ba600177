/*
 * Turns the settings of a Config into text lines and hands them to a message sink. print_summary
 * walks the settings in a fixed order and picks a form for each value: yes or no, a coded name, a
 * time, a number or plain text. Every value passes through line(), which formats it and lets
 * format_summary_line put the padded key in front. Settings that depend on another one are printed
 * just when that one calls for them, so the number of lines varies with the configuration.
 */
#include "stelor/config/config_summary.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/core/message_report.h"

namespace stelor::config {

namespace {

// Size of the value and line buffers, closing NUL included. format_summary_line writes up to this
// many bytes, so its caller must provide 260.
constexpr std::size_t line_size = 260;

// Prints one line whose value is formatted from fmt.
void line(core::MessageSink& sink, const char* name, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// The value is formatted first and the key put in front afterwards, so fmt describes the value
// alone. Text from the configuration must come in as an argument for "%s", as a percent sign in it
// would otherwise be read as a conversion.
void line(core::MessageSink& sink, const char* name, const char* fmt, ...) {
    char value[line_size];
    std::va_list args;
    va_start(args, fmt);
    std::vsnprintf(value, sizeof value, fmt, args);
    va_end(args);
    char text[line_size];
    format_summary_line(text, name, value);
    // text lives in this call's frame, so a sink that wants to keep the line has to copy it before
    // message returns.
    sink.message(text);
}

// Tests for exactly 1 and 0, so another number such as 2 prints as "not set" and not as "yes".
const char* yes_no(int value) {
    if (value == 1) return "yes";
    if (value == 0) return "no";
    return "not set";
}

// The name of a coded value from a list starting at code first, "not set" for other values.
const char* coded(int value, int first, const char* const* names, int count) {
    // Shifts the code to a list index: with first 1, code 2 gives index 1, the second name, while
    // code 0 gives -1 and prints as "not set". count must match the length of names.
    const int i = value - first;
    return i >= 0 && i < count ? names[i] : "not set";
}

void integer_line(core::MessageSink& sink, const char* name, int value, const char* suffix) {
    if (value == not_set)
        line(sink, name, "not set");
    else
        line(sink, name, "%i%s", value, suffix);
}

void time_line(core::MessageSink& sink, const char* name, const TimeOfDay& t) {
    line(sink, name, "%i h %i m %i s", t.hours, t.minutes, t.seconds);
}

void clock_line(core::MessageSink& sink, const char* name, const Config& c, bool x_axis) {
    char value[line_size];
    std::size_t n = 0;
    // snprintf returns the length the text needs, not what it wrote, so n can pass the buffer
    // size; the loop test then stops before sizeof value - n wraps round. Positions 12 and 130
    // give " 12 130".
    for (int i = 0; i < clock_digit_count && n < sizeof value; ++i) {
        const int v = x_axis ? c.VideoClockPosition[i].x : c.VideoClockPosition[i].y;
        n += static_cast<std::size_t>(
            std::snprintf(value + n, sizeof value - n, i == 0 ? "%3i" : " %3i", v));
    }
    line(sink, name, "%s", value);
}

// Any value but 0 counts as on, so "first only" (2) for single frames does too. Decides whether
// print_summary shows the pre and post frame counts, the base directory and the file name rule.
bool image_saving_on(const Config& c) {
    return c.SaveSumImage != 0 || c.SaveSingleFrames != 0 || c.SaveMeteorBand != 0;
}

} // namespace

// Builds the whole line in a wide buffer and cuts it afterwards, so that the cut can keep the
// newline. The dots align the colons: "Beep" gets 21 of them, "FrameGrabberDeviceNumber" one. A
// name over 25 characters loses its end.
void format_summary_line(char* text, const char* name, const char* value) {
    char head[32];
    std::size_t n = std::strlen(name);
    if (n > 25) n = 25;
    std::memcpy(head, name, n);
    while (n < 25) head[n++] = '.';
    head[n] = '\0';
    char wide[1024];
    std::snprintf(wide, sizeof wide, "%s: %s\n", head, value);
    const std::size_t len = std::strlen(wide);
    // A value of up to 231 characters fits whole: 25 + 2 + 231 + 1 = 259, plus the NUL.
    if (len < line_size) {
        std::memcpy(text, wide, len + 1);
        return;
    }
    // The first 258 bytes stay and the last two places take the newline and the NUL, so the next
    // message still starts on a new line.
    std::memcpy(text, wide, line_size - 2);
    text[line_size - 2] = '\n';
    text[line_size - 1] = '\0';
}

// The order of the calls is the order of the printed lines. A setting may be tested before its own
// line is printed, as EquatorialCoordinates is.
void print_summary(const Config& c, core::MessageSink& sink) {
    // In these lists the position is the code, counted from the first code given to coded(); a new
    // name goes at the end and needs the count in its call raised.
    static const char* const grabbers[] = {"Grabber I", "Grabber II"};
    static const char* const time_bases[] = {"current time", "video clock", "video tape time"};
    static const char* const date_bases[] = {"current date", "video clock", "video tape date"};
    static const char* const quits[] = {"quit with confirmation", "quit without confirmation",
                                        "quit and shutdown without confirmation"};
    // Code 0 is symmetric, and 1 to 8 go clockwise from up in steps of 45 degrees, so 3 is right.
    static const char* const directions[] = {"symmetric", "up",         "up right",
                                             "right",     "down right", "down",
                                             "down left", "left",       "up left"};
    static const char* const stamps[] = {"none", "time only", "date and time"};
    static const char* const frames[] = {"no", "yes", "first only"};
    static const char* const rules[] = {"mennn_ff.bmp", "hhmmssff.bmp"};
    static const char* const clocks[] = {"DCF Receiver I", "DCF Receiver II"};

    sink.message("\nStelor Parameters\n");
    sink.message("=================\n");
    line(sink, "AutoConfiguration", "%s", yes_no(c.AutoConfiguration));
    line(sink, "FrameGrabberType", "%s", coded(c.FrameGrabberType, 1, grabbers, 2));
    line(sink, "FrameGrabberDeviceNumber", "%i", c.FrameGrabberDeviceNumber);
    // A two-way choice without "not set": whatever is not signal_ntsc prints as PAL.
    // InternalResolution, PCClockTime and LogEncoding below work the same way.
    line(sink, "VideoSignalType", "%s", c.VideoSignalType == signal_ntsc ? "NTSC" : "PAL");
    line(sink, "InterlacedVideo", "%s", yes_no(c.InterlacedVideo));
    line(sink, "TimeBase", "%s", coded(c.TimeBase, 1, time_bases, 3));
    // In the time and the date list alike, 2 is the video clock and 3 the tape.
    if (c.TimeBase == 2) time_line(sink, "VideoClockOffset", c.VideoClockOffset);
    if (c.TimeBase == 3) time_line(sink, "VideoTapeStartTime", c.VideoTapeStartTime);
    line(sink, "TimeDriftCorrection", "%.1f s/h", static_cast<double>(c.TimeDriftCorrection));
    line(sink, "TimeZoneCorrection", "%i h", c.TimeZoneCorrection);
    line(sink, "DSTCorrection", "%s", yes_no(c.DSTCorrection));
    line(sink, "DateBase", "%s", coded(c.DateBase, 1, date_bases, 3));
    line(sink, "DateCorrection", "%s", yes_no(c.DateCorrection));
    if (c.DateBase == 3) line(sink, "VideoTapeStartDate", "%s", c.date_text_dots);
    // The digit positions matter as soon as either the time or the date comes from the video
    // clock, so one test covers both and prints them once.
    if (c.TimeBase == 2 || c.DateBase == 2) {
        clock_line(sink, "VideoClockXPosition", c, true);
        clock_line(sink, "VideoClockYPosition", c, false);
    }
    time_line(sink, "RecognitionEndTime", c.RecognitionEndTime);
    line(sink, "AutoRestart", "%s", yes_no(c.AutoRestart));
    // Just 1 takes the restart branch; any other value shows QuitBehaviour instead.
    if (c.AutoRestart == 1) {
        time_line(sink, "RecognitionRestartTime", c.RecognitionRestartTime);
        line(sink, "AutoRenameLogfile", "%s", yes_no(c.AutoRenameLogfile));
    } else {
        line(sink, "QuitBehaviour", "%s", coded(c.QuitBehaviour, 0, quits, 3));
    }
    line(sink, "WaitForDusk", "%s", yes_no(c.WaitForDusk));
    if (c.EquatorialCoordinates == 1) {
        // 0xF8 is the degree sign in code page 437. A hex escape takes in every hex digit that
        // follows, so text after it must not start with 0 to 9 or a to f; the slash of "/s"
        // further down ends it.
        line(sink, "MaximumSolarAltitude", "%i \xF8", c.MaximumSolarAltitude);
        line(sink, "MinimumLunarDistance", "%i \xF8", c.MinimumLunarDistance);
    }
    line(sink, "FrameBufferCount", "%i frame(s)", c.FrameBufferCount);
    line(sink, "DelayTime", "%i ms", c.DelayTime);
    line(sink, "DisplayRefreshRate", "%i", c.DisplayRefreshRate);
    line(sink, "InternalResolution", "%s", c.InternalResolution == resolution_max ? "max" : "full");
    line(sink, "MeteorElongation", "%i", c.MeteorElongation);
    line(sink, "StartThreshold", "%.2f", static_cast<double>(c.StartThreshold));
    line(sink, "ConstantThreshold", "%s", yes_no(c.ConstantThreshold));
    if (c.ConstantThreshold == 0) {
        line(sink, "RecognitionThreshold", "%.2f", static_cast<double>(c.RecognitionThreshold));
        line(sink, "FloorThreshold", "%.2f", static_cast<double>(c.FloorThreshold));
    }
    line(sink, "ThresholdHistory", "%s", c.ThresholdHistory);
    line(sink, "FlashThreshold", "%i", c.FlashThreshold);
    line(sink, "FlashRecoveryFrameCount", "%i frame(s)", c.FlashRecoveryFrameCount);
    line(sink, "SaveFlashImage", "%s", yes_no(c.SaveFlashImage));
    if (c.SaveBackgroundRate == 0)
        line(sink, "SaveBackgroundRate", "never");
    else
        line(sink, "SaveBackgroundRate", "%i minute(s)", c.SaveBackgroundRate);
    line(sink, "MinimumFrameCount", "%i frame(s)", c.MinimumFrameCount);
    line(sink, "Beep", "%s", yes_no(c.Beep));
    line(sink, "SendSerialPing", "%s", yes_no(c.SendSerialPing));
    if (c.SendSerialPing == 1) {
        line(sink, "SerialPingPort", "%i", c.SerialPingPort);
        line(sink, "SerialPingType", "%s", c.SerialPingType);
    }
    // The counterpart of the lines that need EquatorialCoordinates to be 1; a value that is
    // neither 0 nor 1 prints neither group.
    if (c.EquatorialCoordinates == 0) line(sink, "FrameSize", "%i \xF8", c.FrameSize);
    line(sink, "MinimumMeteorVelocity", "%.1f \xF8/s",
         static_cast<double>(c.MinimumMeteorVelocity));
    line(sink, "MaximumMeteorVelocity", "%.1f \xF8/s",
         static_cast<double>(c.MaximumMeteorVelocity));
    line(sink, "PositionAngleOffset", "%i \xF8", c.PositionAngleOffset);
    line(sink, "UseInputMask", "%s", yes_no(c.UseInputMask));
    if (c.UseInputMask == 1) line(sink, "InputMask", "%s", c.InputMask);
    line(sink, "DarkField", "%s", c.DarkField[0] == '\0' ? "none" : c.DarkField);
    line(sink, "UseOldFlatField", "%s", yes_no(c.UseOldFlatField));
    if (c.UseOldFlatField == 1) line(sink, "OldFlatField", "%s", c.OldFlatField);
    line(sink, "NewFlatField", "%s", c.NewFlatField);
    line(sink, "FlatFieldSmooth", "%i", c.FlatFieldSmooth);
    if (c.FlatFieldSmooth > 0) {
        // Without a direction the smoothing is symmetric.
        const int direction =
            c.FlatFieldSmoothDirection == not_set ? 0 : c.FlatFieldSmoothDirection;
        line(sink, "FlatFieldSmoothDir", "%s", coded(direction, 0, directions, 9));
    }
    line(sink, "SensitivityImage", "%s", c.SensitivityImage);
    if (c.EquatorialCoordinates == 1) line(sink, "TracingImage", "%s", c.TracingImage);
    line(sink, "TimeStamp", "%s", coded(c.TimeStamp, 0, stamps, 3));
    // The positions go through integer_line because each may be unset while the stamp itself is
    // on.
    if (c.TimeStamp != 0) {
        integer_line(sink, "TimeStampXPosition", c.TimeStampXPosition, "");
        integer_line(sink, "TimeStampYPosition", c.TimeStampYPosition, "");
    }
    line(sink, "SaveSingleFrames", "%s", coded(c.SaveSingleFrames, 0, frames, 3));
    line(sink, "SaveMeteorBand", "%s", yes_no(c.SaveMeteorBand));
    line(sink, "SaveSumImage", "%s", yes_no(c.SaveSumImage));
    line(sink, "SaveMeteorData", "%s", yes_no(c.SaveMeteorData));
    // Worked out once for two groups, as the flux upload lines stand between them.
    const bool saving = image_saving_on(c);
    if (saving) {
        line(sink, "SavePreFrameCount", "%i frame(s)", c.SavePreFrameCount);
        line(sink, "SavePostFrameCount", "%i frame(s)", c.SavePostFrameCount);
    }
    line(sink, "RealTimeFluxUpload", "%s", yes_no(c.RealTimeFluxUpload));
    if (c.RealTimeFluxUpload == 1) line(sink, "CameraName", "%s", c.CameraName);
    if (saving) {
        line(sink, "BaseDirectory", "%s", c.BaseDirectory);
        line(sink, "FileNameRule", "%s", coded(c.FileNameRule, 1, rules, 2));
    }
    line(sink, "ClockSync", "%s", yes_no(c.ClockSync));
    if (c.ClockSync == 1) {
        line(sink, "ClockType", "%s", coded(c.ClockType, 1, clocks, 2));
        line(sink, "ClockSyncRate", "%i minute(s)", c.ClockSyncRate);
        line(sink, "ClockSyncPort", "%i", c.ClockSyncPort);
    }
    line(sink, "EquatorialCoordinates", "%s", yes_no(c.EquatorialCoordinates));
    if (c.EquatorialCoordinates == 1) {
        line(sink, "ReferenceStars", "%s", c.ReferenceStars);
        line(sink, "MaximumMeteorTilt", "%i \xF8", c.MaximumMeteorTilt);
        line(sink, "MaximumMeteorShift", "%i \xF8", c.MaximumMeteorShift);
        line(sink, "CreatePosDatEntry", "%s", yes_no(c.CreatePosDatEntry));
    }
    line(sink, "VideoInput", "%s", c.VideoInput);
    line(sink, "DisplayWindow", "%s", yes_no(c.DisplayWindow));
    line(sink, "SaveMeteorClip", "%s", yes_no(c.SaveMeteorClip));
    if (c.SaveMeteorClip == 1) line(sink, "MeteorClipQuality", "%i", c.MeteorClipQuality);
    line(sink, "MinimumFreeDiskMB", "%i MB", c.MinimumFreeDiskMB);
    line(sink, "DeleteOldNights", "%s", yes_no(c.DeleteOldNights));
    line(sink, "SelfTest", "%s", yes_no(c.SelfTest));
    if (c.SelfTest == 1) line(sink, "SelfTestRate", "%i", c.SelfTestRate);
    line(sink, "SerialDevice1", "%s", c.SerialDevice1);
    line(sink, "SerialDevice2", "%s", c.SerialDevice2);
    line(sink, "SerialDevice3", "%s", c.SerialDevice3);
    line(sink, "SerialDevice4", "%s", c.SerialDevice4);
    line(sink, "StationCode", "%s", c.StationCode[0] != '\0' ? c.StationCode : "none");
    line(sink, "PCClockTime", "%s", c.PCClockTime == pc_clock_local ? "local" : "UT");
    line(sink, "WebServer", "%s", yes_no(c.WebServer));
    if (c.WebServer == 1) {
        line(sink, "WebAddress", "%s", c.WebAddress);
        line(sink, "WebPort", "%i", c.WebPort);
        // The token itself never goes into the log.
        line(sink, "WebToken", "%s", c.WebToken[0] != '\0' ? "set" : "none");
    }
    line(sink, "StatusInterval", "%i min", c.StatusInterval);
    line(sink, "LogEncoding", "%s", c.LogEncoding == log_encoding_cp437 ? "CP437" : "UTF-8");
}

} // namespace stelor::config
