/*
 * Turns a copy of the run state into one JSON text, appended front to back to a single string.
 * state_json writes keys, commas and brackets itself and hands texts and numbers to the helpers,
 * which escape the texts and write null for a number that is absent or not finite. Nothing is kept
 * between calls.
 */
#include "stelor/web/state_json.h"

#include <cmath>
#include <cstdio>

namespace stelor::web {

namespace {

void append_number(std::string& out, double value, const char* format) {
    // JSON has no notation for NaN or infinity; a bare "nan" would make the whole text unparsable.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    out += text;
}

// A number, or null when there is none.
void append_optional_number(std::string& out, bool has_value, double value, const char* format) {
    if (has_value) {
        append_number(out, value, format);
    } else {
        out += "null";
    }
}

void append_int(std::string& out, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%i", value);
    out += text;
}

} // namespace

void append_json_string(std::string& out, const char* text) {
    out += '"';
    // Read as unsigned, so that 0xF8 compares as 248; as a signed char it would be negative and
    // pass for a control byte below.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        const unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c == 0xF8) {
            out += "\xC2\xB0"; // the degree sign of the log's code page
        } else if (c >= 0xC2 && c <= 0xDF && (p[1] & 0xC0) == 0x80) {
            out += static_cast<char>(c); // a two-byte UTF-8 character ("×") as it is
            // Steps over the continuation byte, so the loop does not meet it again. At the end of
            // the text p[1] is the NUL, which fails the test above, so nothing past it is read.
            out += static_cast<char>(*++p);
        } else if (c > 0x7F) {
            out += '?';
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

std::string state_json(const StateCopy& state) {
    const RunStatus& s = state.status;
    std::string out;
    // Only spares reallocations: 10 meteors reserve 6096 bytes, and a longer text still grows the
    // string.
    out.reserve(4096 + static_cast<std::size_t>(state.meteor_count) * 200);
    out += "{\"phase\":";
    append_json_string(out, phase_name(s.phase));
    out += ",\"date\":";
    append_json_string(out, s.date_text);
    out += ",\"time\":";
    append_json_string(out, s.time_text);
    out += ",\"frames\":";
    append_int(out, s.frame_counter);
    out += ",\"fps\":";
    append_int(out, s.frame_rate);
    out += ",\"meteor_count\":";
    append_int(out, s.meteor_count);
    out += ",\"threshold\":";
    append_number(out, s.threshold, "%.2f");
    out += ",\"limiting_magnitude\":";
    append_optional_number(out, s.has_magnitude, s.limiting_magnitude, "%.1f");
    out += ",\"log\":[";
    for (int i = 0; i < state.log_count; ++i) {
        if (i > 0) out += ',';
        append_json_string(out, state.log[i]);
    }
    out += "],\"meteors\":[";
    for (int i = state.meteor_count - 1; i >= 0; --i) {
        const MeteorRow& m = state.meteors[i];
        // The walk runs backwards, so the first row written is the last index and gets no comma: 3
        // meteors go out as 2, 1, 0. With none, the array is "[]".
        if (i < state.meteor_count - 1) out += ',';
        out += "{\"number\":";
        append_int(out, m.number);
        out += ",\"time\":";
        append_json_string(out, m.time_text);
        out += ",\"frames\":";
        append_int(out, m.frames);
        out += ",\"duration_s\":";
        append_number(out, m.duration_s, "%.2f");
        out += ",\"velocity_deg_s\":";
        append_number(out, m.velocity_deg_per_s, "%.1f");
        out += ",\"snr\":";
        append_number(out, m.snr, "%.1f");
        out += ",\"shower\":";
        append_json_string(out, m.shower);
        out += ",\"magnitude\":";
        append_optional_number(out, m.has_magnitude, m.magnitude, "%.1f");
        out += ",\"image\":";
        out += m.sum_image[0] != '\0' ? "true" : "false";
        out += '}';
    }
    out += "]}";
    return out;
}

} // namespace stelor::web
