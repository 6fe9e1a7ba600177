// The detection program's configuration record: one field per key of the configuration file and
// the fields the reader derives from them. One record per run, owned by the program's entry.
#pragma once

#include <cstddef>

namespace stelor::config {

// Marker of an integer or yes/no field that no valid line has set.
constexpr int not_set = -999;
// Marker of a real field that no valid line has set.
constexpr float real_not_set = -999.0f;
// Size of a text field: 255 characters and the NUL.
constexpr std::size_t text_size = 256;
// Longest StationCode: it goes into the exchange files' names and header lines.
constexpr std::size_t max_station_code_length = 16;
// Number of digit positions of the video time stamp.
constexpr int clock_digit_count = 14;

struct TimeOfDay {
    int hours = not_set;
    int minutes = not_set;
    int seconds = not_set;
};

struct DayMonthYear {
    int day = not_set;
    int month = not_set;
    int year = not_set; // four digits
};

// One digit position of the video time stamp, in pixels.
struct ClockPoint {
    int x = not_set;
    int y = not_set;
};

// Codes of the word keys.
enum VideoSignalCode : int { signal_pal = 0, signal_ntsc = 1 };
enum ResolutionCode : int { resolution_full = 1, resolution_max = 2 };
enum PcClockTimeCode : int { pc_clock_ut = 0, pc_clock_local = 1 };
// The text encoding of the log and the console messages.
enum LogEncodingCode : int { log_encoding_utf8 = 0, log_encoding_cp437 = 1 };
enum SingleFramesCode : int {
    single_frames_no = 0,
    single_frames_yes = 1,
    single_frames_first = 2
};

// Window positions on the screen, in the order of the window-content keys.
enum WindowPosition : int {
    window_upper_left = 0,
    window_upper_right = 1,
    window_lower_left = 2,
    window_lower_right = 3
};
constexpr int window_count = 4;

// The window-content letters; a letter's index in this list is its content number.
constexpr const char* window_letters = "XWPLBFSMIRCGA123456789";

// The local date and time of the program start.
struct LocalDateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// `QuitBehaviour`: how the night ends when there is no restart.
enum class Quit {
    with_confirmation = 0,    // wait for a key at the end time
    without_confirmation = 1, // end at once (also ESC and y during the night)
    and_shut_down = 2,        // end at once; the loader shuts the computer down
};

// Field names are the configuration keys. Yes/no fields hold 1 (yes) or 0 (no).
struct Config {
    int AutoConfiguration = not_set;
    int FrameGrabberType = not_set;
    int FrameGrabberDeviceNumber = not_set;
    int VideoSignalType = not_set; // VideoSignalCode
    int InterlacedVideo = not_set;
    int TimeBase = not_set; // 1 current time, 2 video clock, 3 video tape time
    TimeOfDay VideoClockOffset;
    TimeOfDay VideoTapeStartTime;
    float TimeDriftCorrection = real_not_set; // seconds per hour
    int TimeZoneCorrection = not_set;         // hours
    int DSTCorrection = not_set;
    int DateBase = not_set; // 1 current date, 2 video clock, 3 video tape date
    int DateCorrection = not_set;
    DayMonthYear VideoTapeStartDate;
    ClockPoint VideoClockPosition[clock_digit_count]; // VideoClockXPosition, VideoClockYPosition
    TimeOfDay RecognitionEndTime;
    int AutoRestart = not_set;
    TimeOfDay RecognitionRestartTime;
    int AutoRenameLogfile = not_set;
    int QuitBehaviour = not_set; // a Quit code
    int WaitForDusk = not_set;
    int MaximumSolarAltitude = not_set; // degrees
    int MinimumLunarDistance = not_set; // degrees
    int FrameBufferCount = not_set;
    int DelayTime = not_set; // milliseconds
    int DisplayRefreshRate = not_set;
    int InternalResolution = not_set; // ResolutionCode
    int MeteorElongation = not_set;
    float StartThreshold = real_not_set;
    int ConstantThreshold = not_set;
    float RecognitionThreshold = real_not_set;
    float FloorThreshold = real_not_set;
    char ThresholdHistory[text_size] = {};
    int FlashThreshold = not_set;
    int FlashRecoveryFrameCount = not_set;
    int SaveFlashImage = not_set;
    int SaveBackgroundRate = not_set; // minutes
    int MinimumFrameCount = not_set;
    int Beep = not_set;
    int SendSerialPing = not_set;
    int SerialPingPort = not_set;
    char SerialPingType[text_size] = {};
    int FrameSize = not_set;                    // degrees
    float MinimumMeteorVelocity = real_not_set; // degrees per second
    float MaximumMeteorVelocity = real_not_set; // degrees per second
    int PositionAngleOffset = not_set;          // degrees
    int UseInputMask = not_set;
    char InputMask[text_size] = {};
    char DarkField[text_size] = {};
    int UseOldFlatField = not_set;
    char OldFlatField[text_size] = {};
    char NewFlatField[text_size] = {};
    int FlatFieldSmooth = not_set;
    int FlatFieldSmoothDirection = not_set;
    char SensitivityImage[text_size] = {};
    char TracingImage[text_size] = {};
    int TimeStamp = not_set;
    int TimeStampXPosition = not_set;
    int TimeStampYPosition = not_set;
    int SaveSingleFrames = not_set; // SingleFramesCode
    int SaveMeteorBand = not_set;
    int SaveSumImage = not_set;
    int SaveMeteorData = not_set;
    int SavePreFrameCount = not_set;
    int SavePostFrameCount = not_set;
    int FileNameRule = not_set;
    char BaseDirectory[text_size] = {}; // after checking: absolute, ending in '/'
    int RealTimeFluxUpload = not_set;
    char CameraName[text_size] = {};
    int ClockSync = not_set;
    int ClockType = not_set;
    int ClockSyncRate = not_set; // minutes
    int ClockSyncPort = not_set;
    int EquatorialCoordinates = not_set;
    char ReferenceStars[text_size] = {};
    int MaximumMeteorTilt = not_set;  // degrees
    int MaximumMeteorShift = not_set; // degrees
    int CreatePosDatEntry = not_set;
    char ULWindowContent = '\0'; // letters as written
    char URWindowContent = '\0';
    char LLWindowContent = '\0';
    char LRWindowContent = '\0';

    // Keys of the Linux station.
    char VideoInput[text_size] = {};    // device, file or stream; default /dev/video<N-1>
    int DisplayWindow = not_set;        // show the display in a window; default yes
    int SaveMeteorClip = not_set;       // a video clip of each saved meteor; default no
    int MeteorClipQuality = not_set;    // the clip's 0 (lossless) .. 51; default 23
    int MinimumFreeDiskMB = not_set;    // free space kept on BaseDirectory's disk; default 300
    int DeleteOldNights = not_set;      // delete the oldest nights' folders below it; default no
    int SelfTest = not_set;             // synthetic meteors measure the detection; default no
    int SelfTestRate = not_set;         // synthetic meteors per hour 1..3600; default 60
    char SerialDevice1[text_size] = {}; // device of port n; default /dev/ttyS<n-1>
    char SerialDevice2[text_size] = {};
    char SerialDevice3[text_size] = {};
    char SerialDevice4[text_size] = {};
    char StationCode[text_size] = {}; // the station in the exchange files; none: no FTPdetectinfo
    int PCClockTime = not_set;        // what the system clock keeps: UT (default) or local time
    int WebServer = not_set;          // the built-in web page; default no
    char WebAddress[text_size] = {};  // the page's numeric address; default 127.0.0.1
    int WebPort = not_set;            // the page's TCP port; default 8080
    char WebToken[text_size] = {};    // the page's access token; needed off loopback
    int StatusInterval = not_set;     // minutes between status lines, 0 none; default 10
    int LogEncoding = not_set;        // the log's and the console's text: UTF-8 (default), CP437

    // Derived by the reader.
    int ping_mask = 0;                     // bits of PingBit from SerialPingType
    char window_letter[window_count] = {}; // content letters in upper case
    int window_index[window_count] = {};   // index of each letter in window_letters
    int meteor_image_flag = 0;             // 1 when a window content was written as "m"
    int grab_scale = 1;                    // 1 for "full", 2 for "max"
    char start_directory[text_size] = {};  // working directory at program start, ending in '/'
    char date_text_slashes[16] = {};       // observing date "%04i/%02i/%02i"
    char date_text_dots[16] = {};          // "%02i.%02i.%04i"
    char date_text_month[16] = {};         // "%04i-%s-%02i" with "Jan" .. "Dec"
    char date_text_digits[16] = {};        // "%04i%02i%02i"
};

// Copies value into a text field of text_size bytes; returns false and leaves the field as it was
// when the value does not fit.
bool set_text(char* field, const char* value);

// The device text of serial port n (1..4), or null for other numbers.
const char* serial_device(const Config& config, int port);

} // namespace stelor::config
