// The night's FTPdetectinfo file, the meteor exchange file of other networks' tools: its name,
// its header lines, the count line and one block per meteor with one line per measured point.
// Text only; the file is written by the output library. Every name in it (folders, files, the
// station, the program) stays on its line: a control byte is written as "\xHH" and a backslash as
// "\\".
#pragma once

#include <cstddef>

#include "common/core/civil_time.h"

namespace stelor::meteor {

// The first line: this prefix and the meteor count in six zero-padded digits.
inline constexpr const char* ftp_count_prefix = "Meteor Count = ";
inline constexpr int ftp_count_digits = 6;

// Room for one meteor block of the most points a track holds (301 lines of at most 90 bytes).
inline constexpr std::size_t ftp_block_size = 32768;

// One measured point of a meteor.
struct FtpPoint {
    double frame = 0.0;  // frame number within the meteor's saved frames (1 = the first)
    double column = 0.0; // x, pixels of the grab size from the left
    double row = 0.0;    // y, pixels of the grab size from the top
    double ra_deg = 0.0; // J2000
    double dec_deg = 0.0;
    double azimuth_deg = 0.0; // from north through east
    double elevation_deg = 0.0;
    int intensity = 0; // background-subtracted pixel sum
    double magnitude = 0.0;
};

struct FtpMeteor {
    const char* camera = "";           // the station code
    int number = 0;                    // the meteor's number in the night
    const char* frame_file = "";       // the sum image the meteor is in
    const char* calibration = nullptr; // the reference star file; null: uncalibrated
    double frames_per_second = 25.0;   // 25 (PAL) or 29.97 (NTSC)
    double pixels_per_frame = 0.0;     // grab pixels per frame
    double rho_px = 0.0;               // the trail's line: distance from the image centre
    double phi_deg = 0.0;              // and direction of its normal, see ftp_trail_line
    const FtpPoint* points = nullptr;
    int point_count = 0;
};

// What the header lines name.
struct FtpHeader {
    const char* program = "";       // "stelor 5.1"
    const char* processed_utc = ""; // "yyyy-mm-dd hh:mm:ss"
    const char* frame_folder = "";  // the night's folder
    const char* calibration_folder = "";
};

// The file name "FTPdetectinfo_<station>_<yyyymmdd>_<hhmmss>_<micro>.txt" of the night that
// started at the given UT date and time (micro: six digits of microseconds).
void ftp_file_name(char* name, std::size_t size, const char* station, const core::CivilDate& date,
                   int hour, int minute, int second, int microseconds);

// Room for a frame file name of ftp_frame_file_name.
inline constexpr std::size_t ftp_frame_name_size = 96;

// The name a meteor's block gives its frame file, in the layout other networks' tools take each
// point's time from: "FF_<station>_<yyyymmdd>_<hhmmss>_<mmm>_0000000.fits", the UT date and time
// to the millisecond of frame 0 of the block's frame numbers, so that a point of frame f lies
// `f / frames_per_second` later. `first_point_s` is the first point's time in seconds after 0 h UT
// of `date` (any value; whole days carry into the date) and `first_frame` its frame number. No
// file of that name exists: the meteor's sum image is named by its number (see the block's
// header line).
void ftp_frame_file_name(char* name, std::size_t size, const char* station,
                         const core::CivilDate& date, double first_point_s, double first_frame,
                         double frames_per_second);

// True when `name` is an FTPdetectinfo file name of `station`: "FTPdetectinfo_<station>_"
// followed by more and ending in ".txt" (not its temporary or backup copies).
bool is_ftp_file_name(const char* name, const char* station);

// "Meteor Count = %06d\n".
void format_ftp_count_line(char* text, std::size_t size, int count);

// Header lines 2 to 11 (after the count line). Returns the length, 0 when `size` is too small.
std::size_t format_ftp_header(char* text, std::size_t size, const FtpHeader& header);

// One meteor block: the separator of 55 dashes, the frame file, the calibration name (or
// "Uncalibrated"), the meteor's header line and one line per point. Returns the length, 0 when
// `size` is too small.
std::size_t format_ftp_meteor(char* text, std::size_t size, const FtpMeteor& meteor);

// The trail's straight line through its first and last point (grab pixels) in the normal form
// (x - cx) cos phi + (y - cy) sin phi = rho about the image centre (cx, cy) = ((w-1)/2, (h-1)/2),
// with rho >= 0 and phi in [0, 360) degrees counted from the +x axis towards +y (down).
// A trail of one point gives the line through it perpendicular to the direction to the centre.
void ftp_trail_line(double x0, double y0, double x1, double y1, int width, int height,
                    double& rho_px, double& phi_deg);

// The grab pixel of a working pixel at grab scale s: the reduction averages columns s x .. s x +
// s - 1 and rows s y and s y + 2 (s = 2), so a working position (x, y) lies at
// (s x + (s - 1)/2, s y + (s - 1)) of the grabbed picture.
double grab_column(double x, int scale);
double grab_row(double y, int scale);

} // namespace stelor::meteor
