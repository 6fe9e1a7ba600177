/*
 * Turns meteor results into the text of an exchange file, written into buffers the caller
 * supplies; nothing here touches the disk. Each block formatter hands one write position through a
 * chain of appends, so the first text that does not fit stops the rest and the result is 0.
 * ftp_trail_line computes the rho and phi that format_ftp_meteor prints, and grab_column and
 * grab_row give positions in the pixels its points use. The count line is formatted apart from the
 * header and has to stand before it in the file.
 */
#include "stelor/meteor/ftp_detect_info.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/astro/astro_constants.h"
#include "stelor/meteor/meteor_list_csv.h"

namespace stelor::meteor {

namespace {

// Shorter than block_separator on purpose of reading back: ftp_file_blocks compares whole lines
// with 55 dashes, so a rule of that length would open a false block inside the header.
constexpr const char* header_rule = "-----------------------------------------------------\n";
constexpr const char* block_separator = "-------------------------------------------------------\n";

// Appends formatted text at `used`; false (and nothing counted) when it does not fit.
bool append(char* text, std::size_t size, std::size_t& used, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

bool append(char* text, std::size_t size, std::size_t& used, const char* fmt, ...) {
    // Also keeps `size - used` below from wrapping round, as both are unsigned.
    if (used >= size) return false;
    std::va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(text + used, size - used, fmt, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs without its terminator, so equality is a
    // failure too: with 5 bytes left, 4 characters fit and 5 do not.
    if (n < 0 || static_cast<std::size_t>(n) >= size - used) {
        // Cuts off the partial text, so the buffer ends where the last successful append ended.
        text[used] = '\0';
        return false;
    }
    used += static_cast<std::size_t>(n);
    return true;
}

// Appends a name (folder, file, station, program) as one line's part: a control byte would end
// the line or start another one in every reader, so it is written as "\xHH", and a backslash as
// "\\" so that the escape stays unambiguous. False when it does not fit.
bool append_name(char* text, std::size_t size, std::size_t& used, const char* name) {
    bool ok = true;
    for (const char* c = name; ok && *c != '\0'; ++c) {
        // As a signed char, a byte above 0x7F (part of a UTF-8 letter) would be negative, pass the
        // `< 0x20` test and be escaped.
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F)
            ok = append(text, size, used, "\\x%02X", byte);
        else if (byte == '\\')
            ok = append(text, size, used, "\\\\");
        else
            ok = append(text, size, used, "%c", *c);
    }
    return ok;
}

} // namespace

void ftp_file_name(char* name, std::size_t size, const char* station, const core::CivilDate& date,
                   int hour, int minute, int second, int microseconds) {
    std::snprintf(name, size, "FTPdetectinfo_%s_%04i%02i%02i_%02i%02i%02i_%06i.txt", station,
                  date.year, date.month, date.day, hour, minute, second, microseconds);
}

void ftp_frame_file_name(char* name, std::size_t size, const char* station,
                         const core::CivilDate& date, double first_point_s, double first_frame,
                         double frames_per_second) {
    // The first point's millisecond as the data file and the meteor list give it, then back to
    // frame 0, so that a file rebuilt from the data file names the frame file alike.
    const long long first_ms = std::llround(first_point_s * 1000.0);
    // A rate of zero or less counts as 25, which also keeps the division below defined.
    const double fps = frames_per_second > 0.0 ? frames_per_second : 25.0;
    core::CivilDate day;
    long long ms = 0;
    // The result may be negative: a first point at 0.1 s with frame number 5 at 25 frames per
    // second gives 100 - 200 = -100 ms, which is 23:59:59.900 of the day before.
    utc_of_milliseconds(date, first_ms - std::llround(first_frame * 1000.0 / fps), day, ms);
    std::snprintf(name, size, "FF_%s_%04d%02d%02d_%02lld%02lld%02lld_%03lld_%07d.fits", station,
                  day.year, day.month, day.day, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000, 0);
}

bool is_ftp_file_name(const char* name, const char* station) {
    char prefix[96];
    const int n = std::snprintf(prefix, sizeof prefix, "FTPdetectinfo_%s_", station);
    // A prefix cut to the buffer would also match the files of other stations with the same
    // beginning, so it matches nothing.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof prefix) return false;
    const std::size_t length = std::strlen(name);
    // The length test has to come before the last comparison: it makes sure that `name + length -
    // 4` lies behind the prefix and that at least one character stands between prefix and ending.
    return std::strncmp(name, prefix, static_cast<std::size_t>(n)) == 0 &&
           length > static_cast<std::size_t>(n) + 4 && std::strcmp(name + length - 4, ".txt") == 0;
}

void format_ftp_count_line(char* text, std::size_t size, int count) {
    // The `*` takes its width from ftp_count_digits: 42 becomes 000042. A count of more than six
    // digits makes the line longer instead of being cut.
    std::snprintf(text, size, "%s%0*d\n", ftp_count_prefix, ftp_count_digits, count);
}

std::size_t format_ftp_header(char* text, std::size_t size, const FtpHeader& h) {
    std::size_t used = 0;
    // The order of the operands is the order of the text. After a failure the buffer still holds
    // the beginning of the header, so only the returned length tells whether it may be used.
    const bool ok =
        append(text, size, used, "%s", header_rule) &&
        append(text, size, used, "Processed with ") && append_name(text, size, used, h.program) &&
        append(text, size, used, " on %s UTC\n", h.processed_utc) &&
        append(text, size, used, "%s", header_rule) && append(text, size, used, "FF  folder = ") &&
        append_name(text, size, used, h.frame_folder) && append(text, size, used, "\n") &&
        append(text, size, used, "CAL folder = ") &&
        append_name(text, size, used, h.calibration_folder) && append(text, size, used, "\n") &&
        append(text, size, used, "%s", header_rule) &&
        append(text, size, used, "FF  file processed\nCAL file processed\n") &&
        append(text, size, used,
               "Cam# Meteor# #Segments fps hnr mle bin Pix/fm Rho "
               "Phi\n") &&
        append(text, size, used,
               "Per segment:  Frame# Col Row RA Dec Azim Elev "
               "Inten Mag\n");
    return ok ? used : 0;
}

std::size_t format_ftp_meteor(char* text, std::size_t size, const FtpMeteor& m) {
    std::size_t used = 0;
    const bool calibrated = m.calibration != nullptr;
    // The escaped code is built apart because `%4s` has to pad it as one piece. A code that needs
    // more than 63 characters makes the whole block fail.
    char camera[64] = {};
    std::size_t camera_used = 0;
    // ftp_block_meteor reads these four lines back by position, with the point count as the third
    // field of the last one. The speed is rounded before printing so that halves go away from
    // zero: 0.25 becomes 0.3, where printf alone would usually give 0.2.
    bool ok =
        append(text, size, used, "%s", block_separator) &&
        append_name(text, size, used, m.frame_file) && append(text, size, used, "\n") &&
        append_name(text, size, used, calibrated ? m.calibration : "Uncalibrated") &&
        append(text, size, used, "\n") &&
        append_name(camera, sizeof camera, camera_used, m.camera) &&
        append(text, size, used, "%4s %04d %04d %07.2f 000.0 000.0  00.0 %05.1f %06.1f %06.1f\n",
               camera, m.number, m.point_count, m.frames_per_second,
               std::round(m.pixels_per_frame * 10.0) / 10.0, m.rho_px, m.phi_deg);
    for (int i = 0; ok && i < m.point_count; ++i) {
        // Both layouts have nine fields, so a reader can split them alike. Without a calibration
        // the sky position and magnitude are zeros, whatever the point holds; pixel position and
        // intensity are still real.
        const FtpPoint& p = m.points[i];
        if (calibrated)
            ok = append(text, size, used,
                        "%06.4f %07.2f %07.2f %08.4f %+08.4f %08.4f %+08.4f %06d %.2f\n", p.frame,
                        p.column, p.row, p.ra_deg, p.dec_deg, p.azimuth_deg, p.elevation_deg,
                        p.intensity, p.magnitude);
        else
            ok = append(text, size, used,
                        "%06.4f %07.2f %07.2f 000.00 000.00 000.00 000.00 %06d 0.00\n", p.frame,
                        p.column, p.row, p.intensity);
    }
    return ok ? used : 0;
}

void ftp_trail_line(double x0, double y0, double x1, double y1, int width, int height,
                    double& rho_px, double& phi_deg) {
    // Pixel centres have whole coordinates, so the middle of 768 columns is 383.5.
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    const double ax = x0 - cx, ay = y0 - cy;
    double dx = x1 - x0, dy = y1 - y0;
    const double length = std::hypot(dx, dy);
    double nx = 0.0, ny = 0.0;
    if (length > 0.0) {
        // The unit direction of the trail turned by 90 degrees. On a 768 x 576 picture, (100, 200)
        // to (200, 200) gives the normal (0, 1) and rho = 200 - 287.5 = -87.5; the sign change
        // below makes that 87.5 with phi 270.
        nx = -dy / length;
        ny = dx / length;
    } else {
        // No direction exists here, so the normal runs from the centre to the point and rho is
        // their distance. A point exactly at the centre gets rho 0 and phi 0.
        const double r = std::hypot(ax, ay);
        nx = r > 0.0 ? ax / r : 1.0;
        ny = r > 0.0 ? ay / r : 0.0;
    }
    double rho = ax * nx + ay * ny;
    // Reversing both the normal and the distance describes the same line.
    if (rho < 0.0) {
        rho = -rho;
        nx = -nx;
        ny = -ny;
    }
    double phi = std::atan2(ny, nx) * astro::degrees_per_radian;
    if (phi < 0.0) phi += 360.0;
    // Needed after the addition: a tiny negative angle plus 360 can round to exactly 360, which is
    // outside the range.
    if (phi >= 360.0) phi -= 360.0;
    rho_px = rho;
    phi_deg = phi;
}

double grab_column(double x, int scale) {
    // At scale 2, x = 10 covers columns 20 and 21 and gives 20.5.
    return scale * x + (scale - 1) / 2.0;
}

double grab_row(double y, int scale) {
    // At scale 2, y = 10 averages rows 20 and 22 and gives 21, hence no halving as for columns. At
    // scale 1 both functions return their input.
    return scale * y + (scale - 1);
}

} // namespace stelor::meteor
