/*
 * Holds the constant table that ties each configuration key to its value type, its accepted range
 * and the Config member it fills, so that the parser needs no code per key. Macros build most
 * entries from the key's name alone, giving both the text matched against the file and a pointer
 * to member that works on any Config passed in. The parser walks the table by index through
 * config_keys and config_key_count, while find_key looks up one name.
 */
#include "stelor/config/config_keys.h"

#include <cstring>

namespace stelor::config {

namespace {

// Each entry names its field by the key itself, so that key and field cannot drift apart.
#define STELOR_INTEGER(key, lo, hi)                                                                \
    KeyInfo {                                                                                      \
        .name = #key, .type = ValueType::integer, .min = lo, .max = hi, .int_field = &Config::key  \
    }
// With FlashThreshold's 2..20 the parser accepts 0 and 2 to 20 but refuses 1, and prints the range
// as [0,2..20].
#define STELOR_INTEGER_OR_ZERO(key, lo, hi)                                                        \
    KeyInfo {                                                                                      \
        .name = #key, .type = ValueType::integer, .min = lo, .max = hi, .zero_too = true,          \
        .int_field = &Config::key                                                                  \
    }
// The parser compares with lo and hi but prints text after a bad value, so the three must be
// changed together. The initializers must follow the member order of KeyInfo or the entry does not
// compile.
#define STELOR_REAL(key, lo, hi, text)                                                             \
    KeyInfo {                                                                                      \
        .name = #key, .type = ValueType::real, .real_min = lo, .real_max = hi, .expected = text,   \
        .real_field = &Config::key                                                                 \
    }
// No range is stored, because set_value accepts just the two words and stores 1 or 0.
#define STELOR_YES_NO(key)                                                                         \
    KeyInfo {                                                                                      \
        .name = #key, .type = ValueType::yes_no, .int_field = &Config::key                         \
    }
// kind selects the case in set_value that compares the words and stores the matching code, so a
// new set of words needs its own ValueType and case.
#define STELOR_WORD(key, kind)                                                                     \
    KeyInfo {                                                                                      \
        .name = #key, .type = kind, .int_field = &Config::key                                      \
    }
// expected_text is only printed when the value is empty and is not compared with it:
// SerialPingType takes words other than ABEFI at this stage.
#define STELOR_TEXT(key, expected_text)                                                            \
    KeyInfo {                                                                                      \
        .name = #key, .type = ValueType::text, .expected = expected_text,                          \
        .text_field = &Config::key                                                                 \
    }
// The limits of the three parts are fixed in set_time, so the entry carries none.
#define STELOR_TIME(key)                                                                           \
    KeyInfo {                                                                                      \
        .name = #key, .type = ValueType::time_of_day, .time_field = &Config::key                   \
    }
// As with times, the limits are in code: set_date leaves them to valid_date.
#define STELOR_DATE(key)                                                                           \
    KeyInfo {                                                                                      \
        .name = #key, .type = ValueType::date, .date_field = &Config::key                          \
    }
// position goes beside the pointer because a pointer to member does not tell which corner it
// belongs to; both must name the same corner.
#define STELOR_WINDOW(key, position)                                                               \
    KeyInfo {                                                                                      \
        .name = #key, .type = ValueType::window, .window_field = &Config::key, .window = position  \
    }

// The parser follows the member pointer that belongs to the entry's type without testing it, so
// type and field must match. The two clock entries have no pointer, because set_clock fills one
// coordinate of all VideoClockPosition points. An entry's index is also its slot in
// ReadState::seen, which limits the table to 128 keys. Names may begin alike, such as TimeStamp
// and TimeStampXPosition, because the parser wants a blank straight after the name.
const KeyInfo keys[] = {
    STELOR_YES_NO(AutoConfiguration),
    STELOR_INTEGER(FrameGrabberType, 1, 2),
    STELOR_INTEGER_OR_ZERO(FrameGrabberDeviceNumber, 1, 4),
    STELOR_WORD(VideoSignalType, ValueType::signal_type),
    STELOR_YES_NO(InterlacedVideo),
    STELOR_INTEGER(TimeBase, 1, 3),
    STELOR_TIME(VideoClockOffset),
    STELOR_TIME(VideoTapeStartTime),
    STELOR_REAL(TimeDriftCorrection, -60.0f, 60.0f, "-60..60"),
    STELOR_INTEGER(TimeZoneCorrection, -11, 12),
    STELOR_YES_NO(DSTCorrection),
    STELOR_WORD(PCClockTime, ValueType::pc_clock_time),
    STELOR_INTEGER(DateBase, 1, 3),
    STELOR_YES_NO(DateCorrection),
    STELOR_DATE(VideoTapeStartDate),
    KeyInfo{.name = "VideoClockXPosition", .type = ValueType::clock_x},
    KeyInfo{.name = "VideoClockYPosition", .type = ValueType::clock_y},
    STELOR_TIME(RecognitionEndTime),
    STELOR_YES_NO(AutoRestart),
    STELOR_TIME(RecognitionRestartTime),
    STELOR_YES_NO(AutoRenameLogfile),
    STELOR_INTEGER(QuitBehaviour, 0, 2),
    STELOR_YES_NO(WaitForDusk),
    STELOR_INTEGER(MaximumSolarAltitude, -18, 0),
    STELOR_INTEGER(MinimumLunarDistance, 0, 90),
    STELOR_INTEGER(FrameBufferCount, 25, 300),
    STELOR_INTEGER(DelayTime, 0, 999),
    STELOR_INTEGER(DisplayRefreshRate, 1, 100),
    STELOR_WORD(InternalResolution, ValueType::resolution),
    STELOR_INTEGER(MeteorElongation, 0, 2),
    STELOR_REAL(StartThreshold, 0.1f, 10.0f, "0.1..10"),
    STELOR_YES_NO(ConstantThreshold),
    STELOR_REAL(RecognitionThreshold, 0.1f, 10.0f, "0.1..10"),
    STELOR_REAL(FloorThreshold, 0.1f, 10.0f, "0.1..10"),
    STELOR_TEXT(ThresholdHistory, "<filename>"),
    STELOR_INTEGER_OR_ZERO(FlashThreshold, 2, 20),
    STELOR_INTEGER(FlashRecoveryFrameCount, 0, 300),
    STELOR_YES_NO(SaveFlashImage),
    STELOR_INTEGER(SaveBackgroundRate, 0, 1439),
    STELOR_INTEGER(MinimumFrameCount, 1, 5),
    STELOR_YES_NO(Beep),
    STELOR_YES_NO(SendSerialPing),
    STELOR_INTEGER(SerialPingPort, 1, 4),
    STELOR_TEXT(SerialPingType, "ABEFI"),
    STELOR_INTEGER(FrameSize, 3, 180),
    STELOR_REAL(MinimumMeteorVelocity, 1.0f, 5.0f, "1..5"),
    STELOR_REAL(MaximumMeteorVelocity, 35.0f, 50.0f, "35..50"),
    STELOR_INTEGER(PositionAngleOffset, 0, 359),
    STELOR_YES_NO(UseInputMask),
    STELOR_TEXT(InputMask, "<filename>"),
    STELOR_TEXT(DarkField, "<filename>"),
    STELOR_YES_NO(UseOldFlatField),
    STELOR_TEXT(OldFlatField, "<filename>"),
    STELOR_TEXT(NewFlatField, "<filename>"),
    STELOR_INTEGER(FlatFieldSmooth, 0, 5),
    STELOR_INTEGER(FlatFieldSmoothDirection, 0, 8),
    STELOR_TEXT(SensitivityImage, "<filename>"),
    STELOR_TEXT(TracingImage, "<filename>"),
    STELOR_INTEGER(TimeStamp, 0, 2),
    STELOR_INTEGER(TimeStampXPosition, 0, 384),
    STELOR_INTEGER(TimeStampYPosition, 0, 288),
    STELOR_WORD(SaveSingleFrames, ValueType::single_frames),
    STELOR_YES_NO(SaveMeteorBand),
    STELOR_YES_NO(SaveSumImage),
    STELOR_YES_NO(SaveMeteorData),
    STELOR_INTEGER(SavePreFrameCount, 0, 10),
    STELOR_INTEGER(SavePostFrameCount, 0, 10),
    STELOR_INTEGER(FileNameRule, 1, 2),
    STELOR_TEXT(BaseDirectory, "<dirname>"),
    STELOR_YES_NO(RealTimeFluxUpload),
    STELOR_TEXT(CameraName, "<filename>"),
    STELOR_YES_NO(ClockSync),
    STELOR_INTEGER(ClockType, 1, 2),
    STELOR_INTEGER(ClockSyncRate, 0, 1439),
    STELOR_INTEGER(ClockSyncPort, 1, 4),
    STELOR_YES_NO(EquatorialCoordinates),
    STELOR_TEXT(ReferenceStars, "<filename>"),
    STELOR_INTEGER(MaximumMeteorTilt, 0, 10),
    STELOR_INTEGER(MaximumMeteorShift, 0, 10),
    STELOR_YES_NO(CreatePosDatEntry),
    STELOR_WINDOW(ULWindowContent, window_upper_left),
    STELOR_WINDOW(URWindowContent, window_upper_right),
    STELOR_WINDOW(LLWindowContent, window_lower_left),
    STELOR_WINDOW(LRWindowContent, window_lower_right),
    STELOR_TEXT(VideoInput, "<filename>"),
    STELOR_YES_NO(DisplayWindow),
    STELOR_YES_NO(SaveMeteorClip),
    STELOR_INTEGER(MeteorClipQuality, 0, 51),
    STELOR_INTEGER(MinimumFreeDiskMB, 1, 1000000),
    STELOR_YES_NO(DeleteOldNights),
    STELOR_YES_NO(SelfTest),
    STELOR_INTEGER(SelfTestRate, 1, 3600),
    STELOR_TEXT(SerialDevice1, "<filename>"),
    STELOR_TEXT(SerialDevice2, "<filename>"),
    STELOR_TEXT(SerialDevice3, "<filename>"),
    STELOR_TEXT(SerialDevice4, "<filename>"),
    STELOR_TEXT(StationCode, "<letters, digits and '-'>"),
    STELOR_YES_NO(WebServer),
    STELOR_TEXT(WebAddress, "<numeric IPv4 or IPv6 address>"),
    STELOR_INTEGER(WebPort, 1, 65535),
    STELOR_TEXT(WebToken, "<at least 16 characters>"),
    STELOR_INTEGER(StatusInterval, 0, 1440),
    STELOR_WORD(LogEncoding, ValueType::log_encoding),
};

#undef STELOR_INTEGER
#undef STELOR_INTEGER_OR_ZERO
#undef STELOR_REAL
#undef STELOR_YES_NO
#undef STELOR_WORD
#undef STELOR_TEXT
#undef STELOR_TIME
#undef STELOR_DATE
#undef STELOR_WINDOW

} // namespace

// Gives the first entry of one contiguous array that lasts for the whole run. No end marker
// follows the last entry, so an index must stay below config_key_count.
const KeyInfo* config_keys() {
    return keys;
}

// Computed from the array, so a new entry needs no change here. It works only where keys is still
// an array: on the pointer from config_keys, sizeof would give the pointer's size.
int config_key_count() {
    return static_cast<int>(sizeof keys / sizeof keys[0]);
}

// Linear search that respects case, so "beep" does not find Beep, while the parser's own match
// ignores case. name must not be null, since strcmp reads it. The result points into the table and
// needs no release.
const KeyInfo* find_key(const char* name) {
    for (const KeyInfo& key : keys)
        if (std::strcmp(key.name, name) == 0) return &key;
    return nullptr;
}

} // namespace stelor::config
