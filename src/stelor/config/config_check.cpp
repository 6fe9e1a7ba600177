/*
 * Turns a freshly read configuration record into one a run can use, or refuses it with an error
 * message. check_config drives the work: it settles AutoConfiguration first, because that changes
 * which keys must be present, then runs the helper checks one after another and stops at the first
 * that returns false. The helpers share the one Config record, some only reading it and others
 * writing defaults and derived fields into it, so a refused record may be partly changed. The
 * missing-key test runs ahead of the cross checks, several of which rely on required keys being
 * set. Entering BaseDirectory is the last step that can fail; dates, station defaults and the
 * summary follow it.
 */
#include "stelor/config/config_check.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/core/message_report.h"
#include "stelor/config/base_directory.h"
#include "stelor/config/config_summary.h"
#include "stelor/config/web_address.h"
#include "stelor/output/serial_ping.h"

namespace stelor::config {

using core::report;

namespace {

// The overloads of missing() must stand ahead of MissingKeys: for plain types such as int and
// float, its template finds only functions declared before it. Each one tests for the "not set"
// marker of its type, so an ordinary value such as 0 is not mistaken for an absent key unless it
// equals that marker.
bool missing(int value) {
    return value == not_set;
}
// The comparison is exact on purpose: only the marker itself counts as missing, and a value merely
// close to it counts as given.
bool missing(float value) {
    return value == real_not_set;
}
bool missing(const char* text) {
    return text[0] == '\0';
}
// One unset part makes the whole time missing, so a half-given time is reported like an absent
// one.
bool missing(const TimeOfDay& t) {
    return t.hours == not_set || t.minutes == not_set || t.seconds == not_set;
}
bool missing(const DayMonthYear& d) {
    return d.day == not_set || d.month == not_set || d.year == not_set;
}
// Tests one axis at a time, so that the X and the Y positions can be reported under their own key
// names. A single unset point makes the whole axis missing.
bool missing_clock(const Config& c, bool x_axis) {
    for (const ClockPoint& p : c.VideoClockPosition)
        if ((x_axis ? p.x : p.y) == not_set) return true;
    return false;
}

// Walks the keys in the check's order and remembers the first that is missing.
class MissingKeys {
  public:
    // Once a name is stored, later calls change nothing, so the order of the calls alone decides
    // which key is reported. A char array passed here decays to a pointer and is tested as text.
    template <typename T> void need(const T& value, const char* name) {
        if (first_ == nullptr && missing(value)) first_ = name;
    }
    // For keys whose test needs more than one value, such as the clock positions; the caller works
    // out the result beforehand.
    void need_flag(bool is_missing, const char* name) {
        if (first_ == nullptr && is_missing) first_ = name;
    }
    const char* first() const { return first_; }

  private:
    // Null while nothing is missing. Only the pointer is kept, so the names passed in must outlive
    // this object; string literals do.
    const char* first_ = nullptr;
};

// SaveMeteorClip is compared with 1 because it may still be unset here: its default of 0 comes
// only later, in apply_station_defaults. The other three are required keys that check_missing_keys
// has already tested when it calls this.
bool image_saving_on(const Config& c) {
    return c.SaveSumImage != 0 || c.SaveSingleFrames != 0 || c.SaveMeteorBand != 0 ||
           c.SaveMeteorClip == 1;
}

const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Checks the four window letters against what the run computes and saves, and stores them in upper
// case. It stops at the first bad window, so the entries of the windows before it are already
// filled when it returns false.
bool check_windows(Config& c, core::MessageSink& sink) {
    const char letters[window_count] = {c.ULWindowContent, c.URWindowContent, c.LLWindowContent,
                                        c.LRWindowContent};
    static const char* const names[window_count] = {"UL", "UR", "LL", "LR"};
    for (int w = 0; w < window_count; ++w) {
        // Lower-case letters are accepted. The cast to unsigned char is needed because toupper is
        // undefined for negative values, which a plain char can hold.
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letters[w])));
        if (upper == '\0') {
            report(sink, "ERROR: Missing valid entry '%c%cWindowContent' in configfile!\n",
                   names[w][0], names[w][1]);
            return false;
        }
        // Each test below asks for a different letter, so at most one of them sets the message for
        // a window.
        const char* message = nullptr;
        if (upper == 'M' && c.SaveSumImage == 0)
            message = "ERROR: Displaying the last meteor image requires saving of a sum image!\n";
        if (c.EquatorialCoordinates == 0) {
            if (upper == 'P')
                message = "ERROR: Displaying the meteor plot requires the computation of "
                          "equatorial coordinates!\n";
            if (upper == 'L')
                message = "ERROR: Displaying the last meteor plot requires the computation of "
                          "equatorial coordinates!\n";
            if (upper == 'B' || (upper >= '1' && upper <= '9'))
                message = "ERROR: Displaying backward tracing plots requires the computation of "
                          "equatorial coordinates!\n";
            if (upper == 'C')
                message = "ERROR: Displaying the coordinate grid requires the computation of "
                          "equatorial coordinates!\n";
        }
        if (message != nullptr) {
            sink.message(message);
            return false;
        }
        c.window_letter[w] = upper;
        c.window_index[w] = static_cast<int>(std::strchr(window_letters, upper) - window_letters);
    }
    return true;
}

// Only the first conflict is reported. Keys such as SaveMeteorData are not required when
// EquatorialCoordinates is 0 and may be unset, so they are compared with 1 and an unset one
// passes.
bool check_equatorial_needs(const Config& c, core::MessageSink& sink) {
    const char* message = nullptr;
    if (c.EquatorialCoordinates == 0) {
        if (c.WaitForDusk == 1)
            message = "ERROR: Computing the dusk time requires the computation of equatorial "
                      "coordinates!\n";
        else if (c.SaveMeteorData == 1)
            message = "ERROR: Saving meteor data files requires the computation of equatorial "
                      "coordinates!\n";
        else if (c.RealTimeFluxUpload == 1)
            message = "ERROR: Uploading flux data requires the computation of equatorial "
                      "coordinates!\n";
        else if (c.CreatePosDatEntry == 1)
            message = "ERROR: Saving PosDat files requires the computation of equatorial "
                      "coordinates!\n";
    } else if (c.SaveMeteorData == 1 && c.SaveSumImage == 0) {
        message = "ERROR: Saving meteor data requires saving of a sum image!\n";
    }
    if (message == nullptr) return true;
    sink.message(message);
    return false;
}

// Compares ports only between functions that are switched on, since the port keys of the others
// need not be set. With the ping on port 1 and the log on port 1 the second test refuses; with
// log_port 0 there is no log port to collide with.
bool check_ports(const Config& c, int log_port, core::MessageSink& sink) {
    const bool ping = c.SendSerialPing == 1;
    const bool sync = c.ClockSync == 1;
    if (ping && sync && c.SerialPingPort == c.ClockSyncPort) {
        report(sink, "ERROR: Cannot use the same port #%i for serial ping and time sync!\n",
               c.SerialPingPort);
        return false;
    }
    if (ping && log_port != 0 && c.SerialPingPort == log_port) {
        report(sink, "ERROR: Cannot use the same port #%i for serial ping and logfile output!\n",
               log_port);
        return false;
    }
    if (sync && log_port != 0 && c.ClockSyncPort == log_port) {
        report(sink, "ERROR: Cannot use the same port #%i for logfile output and time sync!\n",
               log_port);
        return false;
    }
    return true;
}

// Turns the letters of SerialPingType into a bit set. The mask is cleared first, so it is 0 when
// the ping is off and holds no bits from an earlier check.
bool build_ping_mask(Config& c, core::MessageSink& sink) {
    c.ping_mask = 0;
    if (c.SendSerialPing != 1) return true;
    for (const char* p = c.SerialPingType; *p != '\0'; ++p) {
        const int bit = output::ping_bit(*p);
        // ping_bit gives 0 for a letter it does not know, which would otherwise vanish from the
        // mask without notice.
        if (bit == 0) {
            report(sink, "ERROR: Wrong ping type '%c'!\n", *p);
            return false;
        }
        // Bits are combined with OR, so a letter given twice has the same effect as once.
        c.ping_mask |= bit;
    }
    return true;
}

// StationCode names files: letters, digits and '-' only, at most max_station_code_length.
bool check_station_code(const Config& c, core::MessageSink& sink) {
    // An empty code passes: its length is 0 and the loop never runs. A code that is too long fails
    // before its characters are looked at.
    const std::size_t n = std::strlen(c.StationCode);
    bool ok = n <= max_station_code_length;
    for (const char* p = c.StationCode; ok && *p != '\0'; ++p)
        ok = std::isalnum(static_cast<unsigned char>(*p)) != 0 || *p == '-';
    if (!ok)
        report(sink,
               "ERROR: Invalid entry 'StationCode' in configfile: at most %i letters, digits or "
               "'-'!\n",
               static_cast<int>(max_station_code_length));
    return ok;
}

// What the system clock keeps (default UT, as a Linux system clock does). Only a clock that keeps
// local time is corrected by TimeZoneCorrection and DSTCorrection; with UT a correction that is
// set is not applied, and said so.
void check_pc_clock_time(Config& c, core::MessageSink& sink) {
    // The default has to be set before the next test, so that a file without PCClockTime is
    // treated as UT too. With a TimeZoneCorrection of 1 and no PCClockTime, the warning appears
    // and the correction becomes 0; the run still goes on.
    if (c.PCClockTime == not_set) c.PCClockTime = pc_clock_ut;
    if (c.PCClockTime == pc_clock_ut && (c.TimeZoneCorrection != 0 || c.DSTCorrection == 1)) {
        report(sink, "WARNING: TimeZoneCorrection and DSTCorrection are not applied: the PC "
                     "clock keeps UT (PCClockTime UT)!\n");
        c.TimeZoneCorrection = 0;
        c.DSTCorrection = 0;
    }
}

// The web page's keys: a numeric address; off loopback (and whenever one is given) a token of at
// least min_web_token_length characters. Applies the defaults (127.0.0.1, port 8080).
bool check_web_keys(Config& c, core::MessageSink& sink) {
    // The defaults are filled in before the test of WebServer, so address and port have values
    // even when the server is off.
    if (c.WebServer == not_set) c.WebServer = 0;
    if (c.WebAddress[0] == '\0') set_text(c.WebAddress, "127.0.0.1");
    if (c.WebPort == not_set) c.WebPort = 8080;
    if (c.WebServer != 1) return true;
    const WebAddressKind kind = classify_web_address(c.WebAddress);
    if (kind == WebAddressKind::invalid) {
        report(sink, "ERROR: Invalid entry 'WebAddress' in configfile: a numeric IPv4 or IPv6 "
                     "address is needed!\n");
        return false;
    }
    const std::size_t token = std::strlen(c.WebToken);
    // On a loopback address an empty token passes, but one of 1 to min_web_token_length - 1
    // characters is refused. On another address an empty token is refused as well, because its
    // length 0 is below the minimum.
    if ((kind == WebAddressKind::other || token > 0) && token < min_web_token_length) {
        report(sink,
               "ERROR: Invalid entry 'WebToken' in configfile: at least %i characters are "
               "needed%s!\n",
               static_cast<int>(min_web_token_length),
               kind == WebAddressKind::other ? " off the loopback address" : "");
        return false;
    }
    return true;
}

// Writes the same date in four forms. For 22 March 2012 they are "2012/03/22", "22.03.2012",
// "2012-Mar-22" and "20120322".
void build_date_texts(Config& c) {
    const DayMonthYear& d = c.VideoTapeStartDate;
    // The month is used as an index into month_names, so a value outside 1..12 must not get past
    // here. The date texts then stay as they were.
    if (missing(d) || d.month < 1 || d.month > 12) return;
    std::snprintf(c.date_text_slashes, sizeof c.date_text_slashes, "%04i/%02i/%02i", d.year,
                  d.month, d.day);
    std::snprintf(c.date_text_dots, sizeof c.date_text_dots, "%02i.%02i.%04i", d.day, d.month,
                  d.year);
    std::snprintf(c.date_text_month, sizeof c.date_text_month, "%04i-%s-%02i", d.year,
                  month_names[d.month - 1], d.day);
    std::snprintf(c.date_text_digits, sizeof c.date_text_digits, "%04i%02i%02i", d.year, d.month,
                  d.day);
}

// Defaults of the keys of the Linux station.
void apply_station_defaults(Config& c) {
    if (c.VideoInput[0] == '\0') {
        // Device numbers count from 1 and the video devices from 0: number 3 gives /dev/video2,
        // while 1 and 0 both give /dev/video0. check_config has already turned an unset number
        // into 0.
        const int board = c.FrameGrabberDeviceNumber >= 1 ? c.FrameGrabberDeviceNumber - 1 : 0;
        std::snprintf(c.VideoInput, sizeof c.VideoInput, "/dev/video%i", board);
    }
    if (c.DisplayWindow == not_set) c.DisplayWindow = 1;
    if (c.SaveMeteorClip == not_set) c.SaveMeteorClip = 0;
    if (c.MeteorClipQuality == not_set) c.MeteorClipQuality = 23;
    if (c.MinimumFreeDiskMB == not_set) c.MinimumFreeDiskMB = 300;
    if (c.DeleteOldNights == not_set) c.DeleteOldNights = 0;
    if (c.SelfTest == not_set) c.SelfTest = 0;
    if (c.SelfTestRate == not_set) c.SelfTestRate = 60;
    if (c.StatusInterval == not_set) c.StatusInterval = 10;
    if (c.LogEncoding == not_set) c.LogEncoding = log_encoding_utf8;
    // The array holds pointers, so sizeof on an element would give the size of a pointer;
    // text_size is passed to snprintf instead. Entries left empty become /dev/ttyS0 to /dev/ttyS3,
    // in order.
    char* devices[4] = {c.SerialDevice1, c.SerialDevice2, c.SerialDevice3, c.SerialDevice4};
    for (int i = 0; i < 4; ++i)
        if (devices[i][0] == '\0') std::snprintf(devices[i], text_size, "/dev/ttyS%i", i);
}

} // namespace

// Must run before check_missing_keys, so that the file may leave these keys out. Setting
// EquatorialCoordinates to 1 also makes the sky-coordinate keys required and FrameSize not. With
// SaveSumImage at 1 as well, check_equatorial_needs cannot fail afterwards.
void apply_auto_configuration(Config& c) {
    std::snprintf(c.TracingImage, sizeof c.TracingImage, "%s", "????????.bmp");
    c.SaveMeteorBand = 1;
    c.SaveSumImage = 1;
    c.SaveMeteorData = 1;
    c.EquatorialCoordinates = 1;
    c.FileNameRule = 2;
    c.CreatePosDatEntry = 1;
}

// A key that depends on another is asked for only when the other has the value that uses it.
// Moving a line changes which key is named when several are missing.
bool check_missing_keys(const Config& c, core::MessageSink& sink) {
    MissingKeys k;
    k.need(c.VideoSignalType, "VideoSignalType");
    k.need(c.InterlacedVideo, "InterlacedVideo");
    k.need(c.TimeBase, "TimeBase");
    // DateBase is read here before its own test further down. An unset DateBase does not match 2,
    // so it is still reported there.
    if (c.TimeBase == 2 || c.DateBase == 2) {
        k.need_flag(missing_clock(c, true), "VideoClockXPosition");
        k.need_flag(missing_clock(c, false), "VideoClockYPosition");
    }
    if (c.TimeBase == 3) k.need(c.VideoTapeStartTime, "VideoTapeStartTime");
    k.need(c.VideoClockOffset, "VideoClockOffset");
    k.need(c.TimeDriftCorrection, "TimeDriftCorrection");
    k.need(c.TimeZoneCorrection, "TimeZoneCorrection");
    k.need(c.DateBase, "DateBase");
    k.need(c.DateCorrection, "DateCorrection");
    k.need(c.DSTCorrection, "DSTCorrection");
    if (c.DateBase == 3) k.need(c.VideoTapeStartDate, "VideoTapeStartDate");
    k.need(c.RecognitionEndTime, "RecognitionEndTime");
    k.need(c.AutoRestart, "AutoRestart");
    if (c.AutoRestart == 0) k.need(c.QuitBehaviour, "QuitBehaviour");
    if (c.AutoRestart == 1) {
        k.need(c.RecognitionRestartTime, "RecognitionRestartTime");
        k.need(c.AutoRenameLogfile, "AutoRenameLogfile");
    }
    k.need(c.WaitForDusk, "WaitForDusk");
    // An unset EquatorialCoordinates enters neither this block nor the FrameSize test below; the
    // test near the end catches it.
    if (c.EquatorialCoordinates == 1) {
        k.need(c.MaximumSolarAltitude, "MaximumSolarAltitude");
        k.need(c.MinimumLunarDistance, "MinimumLunarDistance");
        k.need(c.TracingImage, "TracingImage");
        k.need(c.SaveMeteorData, "SaveMeteorData");
        k.need(c.ReferenceStars, "ReferenceStars");
        k.need(c.MaximumMeteorTilt, "MaximumMeteorTilt");
        k.need(c.MaximumMeteorShift, "MaximumMeteorShift");
        k.need(c.CreatePosDatEntry, "CreatePosDatEntry");
    }
    k.need(c.FrameBufferCount, "FrameBufferCount");
    k.need(c.DelayTime, "DelayTime");
    k.need(c.DisplayRefreshRate, "DisplayRefreshRate");
    k.need(c.InternalResolution, "InternalResolution");
    k.need(c.MeteorElongation, "MeteorElongation");
    k.need(c.StartThreshold, "StartThreshold");
    k.need(c.ConstantThreshold, "ConstantThreshold");
    if (c.ConstantThreshold == 0) {
        k.need(c.RecognitionThreshold, "RecognitionThreshold");
        k.need(c.FloorThreshold, "FloorThreshold");
    }
    k.need(c.FlashThreshold, "FlashThreshold");
    k.need(c.FlashRecoveryFrameCount, "FlashRecoveryFrameCount");
    k.need(c.SaveBackgroundRate, "SaveBackgroundRate");
    k.need(c.SaveFlashImage, "SaveFlashImage");
    k.need(c.Beep, "Beep");
    if (c.EquatorialCoordinates == 0) k.need(c.FrameSize, "FrameSize");
    k.need(c.MinimumMeteorVelocity, "MinimumMeteorVelocity");
    k.need(c.MaximumMeteorVelocity, "MaximumMeteorVelocity");
    k.need(c.PositionAngleOffset, "PositionAngleOffset");
    k.need(c.UseInputMask, "UseInputMask");
    if (c.UseInputMask == 1) k.need(c.InputMask, "InputMask");
    k.need(c.UseOldFlatField, "UseOldFlatField");
    if (c.UseOldFlatField == 1) k.need(c.OldFlatField, "OldFlatField");
    k.need(c.NewFlatField, "NewFlatField");
    k.need(c.FlatFieldSmooth, "FlatFieldSmooth");
    // The message names this key FlatFieldSmoothDir, which is shorter than the name of the field.
    if (c.FlatFieldSmooth == 1) k.need(c.FlatFieldSmoothDirection, "FlatFieldSmoothDir");
    k.need(c.SensitivityImage, "SensitivityImage");
    k.need(c.TimeStamp, "TimeStamp");
    if (c.TimeStamp == 1) {
        k.need(c.TimeStampXPosition, "TimeStampXPosition");
        k.need(c.TimeStampYPosition, "TimeStampYPosition");
    }
    k.need(c.SendSerialPing, "SendSerialPing");
    if (c.SendSerialPing == 1) {
        k.need(c.SerialPingPort, "SerialPingPort");
        k.need(c.SerialPingType, "SerialPingType");
    }
    k.need(c.SaveSingleFrames, "SaveSingleFrames");
    k.need(c.SaveMeteorBand, "SaveMeteorBand");
    k.need(c.SaveSumImage, "SaveSumImage");
    k.need(c.RealTimeFluxUpload, "RealTimeFluxUpload");
    if (c.RealTimeFluxUpload == 1) k.need(c.CameraName, "CameraName");
    k.need(c.MinimumFrameCount, "MinimumFrameCount");
    // Must follow the tests of SaveSingleFrames, SaveMeteorBand and SaveSumImage: an unset one
    // could count as on here, but its name is then already stored and is the one reported.
    if (image_saving_on(c)) {
        k.need(c.SavePreFrameCount, "SavePreFrameCount");
        k.need(c.SavePostFrameCount, "SavePostFrameCount");
        k.need(c.FileNameRule, "FileNameRule");
    }
    k.need(c.ClockSync, "ClockSync");
    if (c.ClockSync == 1) {
        k.need(c.ClockType, "ClockType");
        k.need(c.ClockSyncRate, "ClockSyncRate");
        k.need(c.ClockSyncPort, "ClockSyncPort");
    }
    k.need(c.EquatorialCoordinates, "EquatorialCoordinates");
    // Repeats the test made for sky coordinates so that ReferenceStars is required without them
    // too; in the other case it has no further effect.
    k.need(c.ReferenceStars, "ReferenceStars");
    if (k.first() == nullptr) return true;
    report(sink, "ERROR: Missing valid entry '%s' in configfile!\n", k.first());
    return false;
}

// The steps build on each other: defaults and overrides come before the tests that read them, and
// the directory is entered only after the other checks have passed, so a configuration refused by
// them creates no BaseDirectory.
bool check_config(Config& c, const CheckInputs& inputs, core::MessageSink& sink, ConfigHost& host) {
    // 1-2: AutoConfiguration decides which keys the file must hold.
    if (missing(c.AutoConfiguration)) {
        report(sink, "ERROR: Missing valid entry '%s' in configfile!\n", "AutoConfiguration");
        return false;
    }
    // This key is optional. The 0 set here later leads to /dev/video0 when VideoInput is empty.
    if (missing(c.FrameGrabberDeviceNumber)) c.FrameGrabberDeviceNumber = 0;
    if (c.AutoConfiguration == 1) apply_auto_configuration(c);

    // 3-4: every needed key, then the window contents.
    if (!check_missing_keys(c, sink)) return false;
    if (!check_windows(c, sink)) return false;
    c.grab_scale = c.InternalResolution == resolution_max ? 2 : 1;

    // 5: the date from the PC needs the time from the PC.
    if (c.DateBase == 1 && c.TimeBase != 1) {
        sink.message("ERROR: 'Datebase = 1' requires 'TimeBase = 1'!\n");
        return false;
    }

    // 6: restart and shutdown are done by the loader, which sets STELOR=COM.
    if (c.AutoRestart == 1 || c.QuitBehaviour == 2) {
        const char* loader = host.environment("STELOR");
        // The null test must come first, since the variable may be absent and strcmp needs a real
        // string.
        if (loader == nullptr || std::strcmp(loader, "COM") != 0) {
            sink.message("ERROR: Stelor Loader not installed! You need to run stelor-loader "
                         "instead of\n       stelor for automatic shutdown or observation "
                         "restart!\n");
            return false;
        }
    }

    // 7-9: what needs sky coordinates, the ports, the ping mask.
    if (!check_equatorial_needs(c, sink)) return false;
    if (!check_ports(c, inputs.log_port, sink)) return false;
    if (!build_ping_mask(c, sink)) return false;
    if (!check_station_code(c, sink)) return false;
    if (!check_web_keys(c, sink)) return false;
    check_pc_clock_time(c, sink);

    // 10: BaseDirectory and the start directory as absolute paths ending in '/'.
    char current[4096] = {};
    const char* start = inputs.start_directory;
    // start may point into the buffer above, which therefore has to live until the path has been
    // copied into the record.
    if (start == nullptr) start = host.current_directory(current, sizeof current) ? current : "";
    std::size_t start_length = std::strlen(start);
    // A closing '/' is left out of the count because end_with_slash adds no second one. The root
    // directory "/" keeps its single character.
    if (start_length > 1 && start[start_length - 1] == '/') --start_length;
    // Folder, '/' and the terminating zero must fit into text_size bytes, so the longest folder
    // allowed has text_size - 2 characters, the number given in the message.
    if (start_length + 1 >= text_size) { // the folder and its '/'
        report(sink, "ERROR: The working directory is longer than %i characters: '%s'!\n",
               static_cast<int>(text_size) - 2, start);
        return false;
    }
    set_text(c.start_directory, start);
    // The result can be ignored: the length test above has already made sure that the slash fits.
    end_with_slash(c.start_directory);
    if (!enter_base_directory(c, host, sink)) return false;

    // 11: the observing date, unless it comes from the video.
    if (c.DateBase == 1) {
        // Replaces whatever date the file gave. With DateBase 3 the file's own date is kept and
        // used for the texts.
        c.VideoTapeStartDate.day = inputs.now.day;
        c.VideoTapeStartDate.month = inputs.now.month;
        c.VideoTapeStartDate.year = inputs.now.year;
    }
    if (c.DateBase != 2) build_date_texts(c);

    // 12: the summary.
    apply_station_defaults(c);
    // Comes after the defaults and the date texts, so that the summary is made from the completed
    // record.
    print_summary(c, sink);
    sink.message("\nconfigfile ok!\n\n");
    return true;
}

} // namespace stelor::config
