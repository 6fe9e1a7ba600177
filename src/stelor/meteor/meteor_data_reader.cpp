/*
 * Reads a meteor data file strictly from top to bottom, with the header lines in their fixed order
 * and then as many frame lines as the header announces. Lines cuts the text into terminated
 * copies, value_of and number check the pieces, and fail reports the first fault and ends the
 * parse. The record is reset at the start and filled in place, so after a false result it may be
 * partly filled and must not be used.
 */
#include "stelor/meteor/meteor_data_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/message_report.h"

namespace stelor::meteor {

namespace {

// Walks the text line by line; a line longer than the buffer is a fault.
class Lines {
  public:
    // Keeps pointers into the caller's text, which must outlive the object but needs no
    // terminating NUL.
    Lines(const char* text, std::size_t length) : text_(text), end_(text + length) {}
    // Returns false both at the end of the text and for a line that does not fit with its
    // terminator; faulty() tells the two apart.
    bool next(char* line, std::size_t size) {
        if (text_ >= end_) return false;
        const char* stop = static_cast<const char*>(std::memchr(text_, '\n', end_ - text_));
        if (stop == nullptr) stop = end_;
        const std::size_t n = static_cast<std::size_t>(stop - text_);
        if (n >= size) {
            too_long_ = true;
            return false;
        }
        std::memcpy(line, text_, n);
        line[n] = '\0';
        // strlen stops at an embedded NUL and so comes out shorter than n. The line is still
        // handed out and only flagged. This check must come before the '\r' is cut off, or every
        // line ending in "\r\n" would be flagged.
        if (std::strlen(line) != n) binary_ = true; // a NUL byte inside the line
        if (n > 0 && line[n - 1] == '\r') line[n - 1] = '\0';
        // The last line may lack its newline.
        text_ = stop < end_ ? stop + 1 : end_;
        return true;
    }
    bool faulty() const { return too_long_ || binary_; }

  private:
    const char* text_;
    const char* end_;
    bool too_long_ = false;
    bool binary_ = false;
};

// A whole-word number within [lo, hi].
bool number(const char* word, double lo, double hi, double& v) {
    char* end = nullptr;
    v = std::strtod(word, &end);
    // The whole word must be consumed, so "1.5x" is refused. NaN fails the comparisons; both
    // bounds are allowed.
    return end != word && *end == '\0' && v >= lo && v <= hi;
}

// The value after "Key " on a header line.
const char* value_of(const char* line, const char* key) {
    const std::size_t n = std::strlen(key);
    // The space after the key is required, so that a longer key beginning with the same letters
    // does not match.
    if (std::strncmp(line, key, n) != 0 || line[n] != ' ') return nullptr;
    return line + n + 1;
}

// Its result is always false, which lets the parser report and leave in one statement.
bool fail(core::MessageSink& sink, const char* file_name, const char* why) {
    core::report(sink, "WARNING: Skipping meteor data file '%s': %s!\n", file_name, why);
    return false;
}

bool valid_date(const core::CivilDate& d) {
    // The month is checked before month_length is called with it.
    return d.year >= 1900 && d.year <= 2099 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= core::month_length(d.month, d.year);
}

} // namespace

bool parse_meteor_data(const char* text, std::size_t length, const char* file_name,
                       MeteorDataRecord& r, core::MessageSink& sink) {
    r = MeteorDataRecord{};
    Lines lines(text, length);
    char line[256];
    const char* v = nullptr;
    // Target of the closing %c in the sscanf formats. It matches only if text follows the last
    // field, which raises the conversion count and makes the line fail.
    char extra = 0;

    if (!lines.next(line, sizeof line) || (v = value_of(line, "AppearanceDate")) == nullptr ||
        std::sscanf(v, "%2d.%2d.%4d%c", &r.date.day, &r.date.month, &r.date.year, &extra) != 3 ||
        !valid_date(r.date))
        return fail(sink, file_name, "no valid AppearanceDate");
    if (!lines.next(line, sizeof line) || (v = value_of(line, "AppearanceTime")) == nullptr ||
        std::sscanf(v, "%2d:%2d:%2d%c", &r.hour, &r.minute, &r.second, &extra) != 3 || r.hour < 0 ||
        r.hour > 23 || r.minute < 0 || r.minute > 59 || r.second < 0 || r.second > 59)
        return fail(sink, file_name, "no valid AppearanceTime");
    // Built anew from the numbers, so "1:2:3" is stored as "01:02:03".
    std::snprintf(r.time_text, sizeof r.time_text, "%02i:%02i:%02i", r.hour, r.minute, r.second);
    if (!lines.next(line, sizeof line) || (v = value_of(line, "ReferenceStars")) == nullptr ||
        std::strlen(v) >= sizeof r.reference_stars)
        return fail(sink, file_name, "no valid ReferenceStars");
    std::snprintf(r.reference_stars, sizeof r.reference_stars, "%s", v);
    if (!lines.next(line, sizeof line) || (v = value_of(line, "FrameCount")) == nullptr ||
        std::sscanf(v, "%d%c", &r.frame_count, &extra) != 1 || r.frame_count < 1 ||
        r.frame_count > max_data_lines)
        return fail(sink, file_name, "no valid FrameCount");
    if (!lines.next(line, sizeof line) || line[0] != '#')
        return fail(sink, file_name, "no column line");

    for (int j = 1; j <= r.frame_count; ++j) {
        if (!lines.next(line, sizeof line))
            return fail(sink, file_name, lines.faulty() ? "line too long" : "frame lines missing");
        // Row 0 stays unused so that w[k] is the k-th word after the line number. 32 bytes hold
        // the 31 characters of %31s and the terminator.
        char w[12][32] = {};
        int index = 0;
        const int n = std::sscanf(line,
                                  "%d %31s %31s %31s %31s %31s %31s %31s %31s %31s %31s "
                                  "%31s %c",
                                  &index, w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9],
                                  w[10], w[11], &extra);
        // Twelve conversions are the line number and eleven words; a thirteenth means surplus
        // text. The numbers must run 1, 2, 3 without gaps.
        if (n != 12 || index != j) return fail(sink, file_name, "malformed frame line");
        // The other columns of such a line are not checked.
        if (std::strcmp(w[2], "----") == 0) continue; // a frame without a point
        // The entry counts only once point_count is raised below. The array cannot overflow,
        // because each line adds at most one point and frame_count is at most max_data_lines.
        MeteorDataPoint& p = r.points[r.point_count];
        p.line = j;
        const bool ok = number(w[1], 0.0, 60.0, p.seconds) &&
                        number(w[2], -30.0, 30.0, p.magnitude) && number(w[3], 0.0, 1.0, p.x) &&
                        number(w[4], 0.0, 1.0, p.y) && number(w[5], 0.0, 24.0, p.ra_hours) &&
                        number(w[6], -90.0, 90.0, p.dec_deg) &&
                        number(w[9], 0.0, 24.0, p.fitted_ra_hours) &&
                        number(w[10], -90.0, 90.0, p.fitted_dec_deg) &&
                        (std::strcmp(w[11], "yes") == 0 || std::strcmp(w[11], "no") == 0);
        if (!ok) return fail(sink, file_name, "value out of range in a frame line");
        p.used = std::strcmp(w[11], "yes") == 0;
        ++r.point_count;
    }
    // Catches the NUL bytes that next() flagged without stopping. Text after the last announced
    // frame line is not read.
    if (lines.faulty()) return fail(sink, file_name, "line too long or not text");
    if (r.point_count == 0) return fail(sink, file_name, "no measured point");
    return true;
}

} // namespace stelor::meteor
