/*
 * Handles the detection program's configuration as plain text: one function derives the file's
 * name, one rewrites a single entry, one reads a single value, and one compares that value with
 * the measured field height. No file is opened here; the caller passes the text in and gets the
 * new text or value back. The functions share no state and need no order among themselves.
 */
#include "kalibron/detection_config_update.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kalibron {

bool detection_config_name(const char* reference_name, char* config_name, std::size_t size) {
    // The dot is searched only after the last slash, so the dots of a folder such as "../" do not
    // cut the path. The length kept still counts from the start of the name: "../cal/night.v2.ref"
    // gives "../cal/night.cfg".
    const char* slash = std::strrchr(reference_name, '/');
    const char* file = slash != nullptr ? slash + 1 : reference_name;
    const char* dot = std::strchr(file, '.');
    const std::size_t keep = dot != nullptr ? static_cast<std::size_t>(dot - reference_name)
                                            : std::strlen(reference_name);
    const int n =
        std::snprintf(config_name, size, "%.*s.cfg", static_cast<int>(keep), reference_name);
    // snprintf returns the length it needed without the terminating null, so n equal to size
    // already means a cut name.
    return n >= 0 && static_cast<std::size_t>(n) < size;
}

std::string update_reference_entry(std::string_view text, const char* reference_name) {
    static constexpr std::string_view key = "ReferenceStars";
    std::string out;
    out.reserve(text.size() + std::strlen(reference_name) + 32);
    bool replaced = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The end lies one past the newline, so a copied line carries its own line end and stays
        // byte for byte the same.
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(start, end - start);
        start = end;
        if (replaced || line.substr(0, key.size()) != key) {
            out += line;
            continue;
        }
        replaced = true;
        std::string_view body = line, line_end;
        if (!body.empty() && body.back() == '\n') {
            body.remove_suffix(1);
            line_end = "\n";
            if (!body.empty() && body.back() == '\r') {
                body.remove_suffix(1);
                line_end = "\r\n";
            }
        }
        out += "ReferenceStars = ";
        out += reference_name;
        // The key has 14 characters, so the search starts behind it: "ReferenceStars = old.ref !
        // note" becomes "ReferenceStars = new.ref", a tab and "! note".
        const std::size_t bang = body.size() > 15 ? body.find('!', 15) : std::string_view::npos;
        if (bang != std::string_view::npos) {
            out += '\t';
            out += body.substr(bang);
        }
        // The replaced line keeps its line end; a last line without one gets "\n".
        out += line_end.empty() ? std::string_view("\n") : line_end;
    }
    if (!replaced) {
        // Without this newline the appended entry would join an unfinished last line; an empty
        // text gets the entry alone.
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += "ReferenceStars = ";
        out += reference_name;
        out += '\n';
    }
    return out;
}

bool frame_size_of(std::string_view config_text, double& frame_size_deg) {
    std::size_t start = 0;
    while (start < config_text.size()) {
        std::size_t end = config_text.find('\n', start);
        if (end == std::string_view::npos) end = config_text.size();
        const std::string line(config_text.substr(start, end - start));
        start = end + 1;
        // Character 9 must be a blank or a tab, so a longer key that merely begins with FrameSize
        // is passed over.
        if (line.rfind("FrameSize", 0) != 0 || line.size() < 10 ||
            (line[9] != ' ' && line[9] != '\t'))
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) return false;
        char* after = nullptr;
        const double value = std::strtod(line.c_str() + equals + 1, &after);
        // strtod stops at the first character that is no number, so a comment after the value does
        // no harm. Zero, negative and NaN values return false and leave frame_size_deg untouched.
        if (after == line.c_str() + equals + 1 || !(value > 0.0)) return false;
        frame_size_deg = value;
        return true;
    }
    return false;
}

bool frame_size_advice(double measured_height_deg, double frame_size_deg, const char* config_name,
                       char* text, std::size_t size) {
    // The tolerance is a tenth of the measured height: for 50 degrees measured, a FrameSize of 46
    // gives no advice and 44 does.
    if (!(measured_height_deg > 0.0) ||
        std::fabs(frame_size_deg - measured_height_deg) <= 0.1 * measured_height_deg)
        return false;
    std::snprintf(text, size,
                  "The field measured is %.1f degrees high; FrameSize in '%s' is %.1f: set "
                  "FrameSize = %.0f!",
                  measured_height_deg, config_name, frame_size_deg, measured_height_deg);
    return true;
}

} // namespace kalibron
