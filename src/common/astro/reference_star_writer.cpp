/*
 * Turns plate and run values into the text of a reference star file and picks the name for a new
 * one. The format functions fill the caller's buffer through TextBuffer. The write functions call
 * them on a local buffer and pass the text to fputs only when all of it fitted, so a cut header or
 * star line never reaches the file.
 */
#include "common/astro/reference_star_writer.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

namespace astro {
namespace {

// Appends formatted text to a bounded buffer; remembers when it overflowed.
class TextBuffer {
  public:
    // The buffer stays the caller's and must outlive this object. It is terminated at once, so it
    // holds a valid empty string before the first add; a size of 0 leaves it untouched and makes
    // the first add fail.
    TextBuffer(char* text, std::size_t size) : text_(text), size_(size) {
        if (size_ > 0) text_[0] = '\0';
    }

    __attribute__((format(printf, 2, 3))) void add(const char* format, ...) {
        if (size_ == 0 || used_ >= size_) {
            ok_ = false;
            return;
        }
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(text_ + used_, size_ - used_, format, args);
        va_end(args);
        // vsnprintf returns the length the whole text needs without its terminator, so a result
        // equal to the remaining space is already a cut: with 10 bytes left, 9 characters fit and
        // 10 do not.
        if (n < 0 || static_cast<std::size_t>(n) >= size_ - used_) {
            ok_ = false;
            // Marking the buffer full makes every later add fail too, so a short line cannot be
            // appended after a cut one.
            used_ = size_;
            return;
        }
        used_ += static_cast<std::size_t>(n);
    }
    bool ok() const { return ok_; }

  private:
    char* text_;
    std::size_t size_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

const char* mode_word(OperationMode mode) {
    switch (mode) {
    case OperationMode::unguided:
        return "unguided";
    case OperationMode::drifting:
        return "drifting";
    // Guided leaves the switch and shares the final return, which also gives a value outside the
    // enumerators a word.
    case OperationMode::guided:
        break;
    }
    return "guided";
}

} // namespace

bool format_reference_header(const Plate& plate, const ReferenceHeader& header, char* text,
                             std::size_t size) {
    TextBuffer out(text, size);
    out.add("SiteCode %i\n", static_cast<int>(plate.site_code));
    out.add("Longitude %f\n", static_cast<double>(plate.longitude_deg));
    out.add("Latitude %f\n", static_cast<double>(plate.latitude_deg));
    out.add("Altitude %i\n", static_cast<int>(plate.altitude_m));
    out.add("OperationMode %s\n", mode_word(header.mode));
    // A guided header has no date or time lines, so those header fields are ignored in that mode.
    if (header.mode != OperationMode::guided) {
        out.add("ReferenceDate %i %i %i\n", header.year, header.month, header.day);
        out.add("ReferenceTime %i %i %i\n", header.hour, header.minute, header.second);
    }
    if (header.mode == OperationMode::drifting)
        out.add("DriftCorrection %.3f %.3f %.3f\n", static_cast<double>(header.drift_a_deg),
                static_cast<double>(header.drift_b_deg), static_cast<double>(header.drift_c));
    out.add("NoiseLevel %i\n", header.noise_level);
    out.add("MaxStarDiameter %.1f\n", static_cast<double>(header.max_star_diameter_px));
    out.add("MinStarDiameter %.1f\n", static_cast<double>(header.min_star_diameter_px));
    out.add("VideoBrightness %i\n", header.video_brightness);
    out.add("VideoContrast %i\n", header.video_contrast);
    // The centre is rounded to whole pixels and padded to four places: 383.6 is written as " 384".
    out.add("CenterOfPlate %4.0f %4.0f\n", static_cast<double>(plate.x0_px),
            static_cast<double>(plate.y0_px));
    out.add("OrderOfPlateConstants %i\n", static_cast<int>(plate.order));
    out.add("NumOfRefStars %i\n", header.star_count);
    return out.ok();
}

bool format_reference_star(int index, const ReferenceStar& star, bool dashes_for_position_only,
                           char* text, std::size_t size) {
    char sum[16];
    // The dashes fill five characters, the same width as %5i, so the columns after the sum stay
    // aligned.
    if (dashes_for_position_only && star.sum == 0)
        std::snprintf(sum, sizeof sum, "  ---");
    else
        std::snprintf(sum, sizeof sum, "%5i", static_cast<int>(star.sum));
    TextBuffer out(text, size);
    out.add("RefStar%i %4.1f %4.1f %s %8.4f %8.4f %6.2f %6.2f\n", index,
            static_cast<double>(star.mag), static_cast<double>(star.bv), sum,
            static_cast<double>(star.ra_hours), static_cast<double>(star.dec_deg),
            static_cast<double>(star.x), static_cast<double>(star.y));
    return out.ok();
}

bool write_reference_header(const Plate& plate, const ReferenceHeader& header, std::FILE* file) {
    char text[1024];
    if (!format_reference_header(plate, header, text, sizeof text)) return false;
    return std::fputs(text, file) >= 0;
}

bool write_reference_star(std::FILE* file, int index, const ReferenceStar& star) {
    char text[256];
    if (!format_reference_star(index, star, false, text, sizeof text)) return false;
    return std::fputs(text, file) >= 0;
}

void new_reference_file_name(int year, int month, int day, const char* configured_path, char* name,
                             std::size_t size) {
    if (size == 0) return;
    std::snprintf(name, size, "%04i%02i%02i.ref", year, month, day);
    const std::size_t length = std::strlen(name);
    const std::size_t path_length = configured_path != nullptr ? std::strlen(configured_path) : 0;
    // A path shorter than the name cannot end with it, and returning here also keeps the tail
    // pointer from starting before the path. A null path counts as length 0 and so keeps the .ref
    // name.
    if (path_length < length) return;
    // For "data/20240315.REF" the path has 17 characters and the name 12, so the tail starts at
    // index 5 and matches without regard to case; the .re2 name is then chosen.
    const char* tail = configured_path + path_length - length;
    for (std::size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) !=
            std::tolower(static_cast<unsigned char>(name[i])))
            return;
    std::snprintf(name, size, "%04i%02i%02i.re2", year, month, day);
}

} // namespace astro
