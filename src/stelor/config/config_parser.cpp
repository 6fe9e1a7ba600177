/*
 * Turns configuration text into Config fields. parse_config_text cuts the text into pieces for
 * parse_config_piece, which counts lines, drops the comment, finds the key in the table and lets
 * set_value read, check and store the value. A refused value is reported and its field goes back
 * to the unset marker, so a later bad line also undoes an earlier good one. ReadState carries the
 * line number, the keys seen and an unfinished line from piece to piece, so one object must serve
 * a whole file, in order.
 */
#include "stelor/config/config_parser.h"

#include "common/core/civil_time.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/core/message_report.h"
#include "stelor/config/config_keys.h"
#include "stelor/config/key_suggestion.h"

namespace stelor::config {

using core::report;

namespace {

constexpr std::size_t word_size = max_line_length + 1;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The cast matters for bytes above 127, as in UTF-8 file names: isspace is undefined for a
// negative char.
bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Copies the first word (no white space inside) of text into word.
void first_word(const char* text, char* word) {
    while (is_space(*text)) ++text;
    std::size_t n = 0;
    // A value ends at its first white space, so a file name "my mask.bmp" is stored as "my". One
    // byte stays free for the NUL.
    while (text[n] != '\0' && !is_space(text[n]) && n + 1 < word_size) {
        word[n] = text[n];
        ++n;
    }
    word[n] = '\0';
}

// True when the line begins with the key name in any case, followed by a blank.
bool line_names_key(const char* line, const char* name) {
    const std::size_t n = std::strlen(name);
    // line[n] is read only after the first n characters matched, so it is at worst the NUL. The
    // blank test keeps TimeStamp from taking a TimeStampXPosition line.
    return ::strncasecmp(line, name, n) == 0 && is_blank(line[n]);
}

// Reads up to count decimal integers separated by blanks into values. Positions without a number
// keep their value. Returns false when a word is not a number.
bool read_numbers(const char* text, int* const* values, int count) {
    for (int i = 0; i < count; ++i) {
        while (is_space(*text)) ++text;
        // Too few numbers are no error here: after "12 30" the seconds of a fresh time still hold
        // -999, which the caller's range check refuses.
        if (*text == '\0') return true;
        const char* start = text;
        while (*text != '\0' && !is_space(*text)) ++text;
        const std::size_t len = static_cast<std::size_t>(text - start);
        char word[32];
        if (len >= sizeof word) return false;
        std::memcpy(word, start, len);
        word[len] = '\0';
        std::size_t digits = word[0] == '-' || word[0] == '+' ? 1 : 0;
        if (word[digits] == '\0') return false;
        for (std::size_t k = digits; word[k] != '\0'; ++k)
            if (!std::isdigit(static_cast<unsigned char>(word[k]))) return false;
        errno = 0;
        // Base 10 lets a time be written with leading zeros: "08" is 8, where parse_c_integer
        // would refuse it.
        const long v = std::strtol(word, nullptr, 10);
        // errno catches values beyond long, the comparisons those that a 64-bit long still holds.
        // Numbers stored before a bad word remain, so callers must reset all fields on false.
        if (errno != 0 || v < INT_MIN || v > INT_MAX) return false;
        *values[i] = static_cast<int>(v);
    }
    return true;
}

bool parse_real(const char* word, float& value) {
    if (word[0] == '\0') return false;
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(word, &end);
    // The whole word must be used up, so "1.5x" fails, and isfinite refuses "inf", "nan" and
    // values too large for a float. value changes only on success.
    if (end == word || *end != '\0' || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// 1 for "yes", 0 for "no" in any case, -1 otherwise.
int yes_no_value(const char* word) {
    if (::strcasecmp(word, "yes") == 0) return 1;
    if (::strcasecmp(word, "no") == 0) return 0;
    return -1;
}

void warn_incorrect(core::MessageSink& sink, const char* name, int line) {
    report(sink, "WARNING: Ignoring incorrect value for '%s' (line %i)!\n", name, line);
}

// Repeats the range for each of the 14 positions and sends one message. n grows by the length
// snprintf reports: 25 characters of introduction and 14 times 9 for "[0..363] " make 151 of 260.
// A longer text must stay below that size, or the remaining size would wrap around.
void clock_expected(core::MessageSink& sink, const char* range) {
    char text[260];
    std::size_t n =
        static_cast<std::size_t>(std::snprintf(text, sizeof text, "         Expected value: "));
    for (int i = 0; i < clock_digit_count; ++i)
        n += static_cast<std::size_t>(std::snprintf(
            text + n, sizeof text - n, i + 1 < clock_digit_count ? "%s " : "%s\n", range));
    sink.message(text);
}

// Takes the letters from window_letters, so the hint follows that list. With 21 letters it needs
// 26 characters of introduction, 20 times 2 and a last 3, together 69 of 260.
void window_expected(core::MessageSink& sink) {
    char text[260];
    std::size_t n =
        static_cast<std::size_t>(std::snprintf(text, sizeof text, "         Expected value: ["));
    const char* accepted = window_letters + 1; // X is chosen by key only
    const std::size_t count = std::strlen(accepted);
    for (std::size_t i = 0; i < count; ++i)
        n += static_cast<std::size_t>(
            std::snprintf(text + n, sizeof text - n, i + 1 < count ? "%c," : "%c]\n", accepted[i]));
    sink.message(text);
}

// The numbers go straight into the record before they are checked, so a failure puts all three
// back to not_set and no half-read time remains.
void set_time(TimeOfDay& t, const char* value, const KeyInfo& key, int line,
              core::MessageSink& sink) {
    int* const fields[] = {&t.hours, &t.minutes, &t.seconds};
    const bool numbers = read_numbers(value, fields, 3);
    if (numbers && t.hours >= 0 && t.hours <= 23 && t.minutes >= 0 && t.minutes <= 59 &&
        t.seconds >= 0 && t.seconds <= 59)
        return;
    warn_incorrect(sink, key.name, line);
    report(sink, "         Expected value: %s\n", "[0..23] [0..59] [0..59]");
    t = TimeOfDay{};
}

void set_date(DayMonthYear& d, const char* value, const KeyInfo& key, int line,
              core::MessageSink& sink) {
    int* const fields[] = {&d.day, &d.month, &d.year};
    const bool numbers = read_numbers(value, fields, 3);
    // Must run before valid_date: "1 3 24" becomes 1 March 2024, while a year such as 75 stays as
    // it is and is refused.
    if (d.year >= 0 && d.year <= 50) d.year += 2000;
    if (numbers && valid_date(d.day, d.month, d.year)) return;
    warn_incorrect(sink, key.name, line);
    report(sink, "         Expected value: %s\n", "[1..31] [1..12] [1951..2050]");
    d = DayMonthYear{};
}

// Fills one coordinate of the 14 points and leaves the other to the second key. In a fresh record
// a missing number stays -999 and fails the range check. A bad line resets both coordinates of
// every point, also those the other key has set.
void set_clock(Config& config, bool x_axis, const char* value, const KeyInfo& key, int line,
               core::MessageSink& sink) {
    int* fields[clock_digit_count];
    for (int i = 0; i < clock_digit_count; ++i)
        fields[i] = x_axis ? &config.VideoClockPosition[i].x : &config.VideoClockPosition[i].y;
    bool valid = read_numbers(value, fields, clock_digit_count);
    const int max = x_axis ? 363 : 267;
    for (int i = 0; valid && i < clock_digit_count; ++i)
        if (*fields[i] < 0 || *fields[i] > max) valid = false;
    if (valid) return;
    warn_incorrect(sink, key.name, line);
    clock_expected(sink, x_axis ? "[0..363]" : "[0..267]");
    for (ClockPoint& p : config.VideoClockPosition) p = ClockPoint{};
}

void set_window(Config& config, const KeyInfo& key, const char* line_text, int line,
                core::MessageSink& sink) {
    // The "=" of a window line is searched from column 17 on.
    const char* equals = std::strlen(line_text) > 16 ? std::strchr(line_text + 16, '=') : nullptr;
    char letter = '\0';
    // The key name has 15 characters and a blank follows, so column 17 is the first place where
    // the "=" can stand, as in "ULWindowContent = W".
    if (equals != nullptr) {
        const char* p = equals + 1;
        while (is_space(*p)) ++p;
        letter = *p;
    }
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    char& field = config.*key.window_field;
    // The NUL must be excluded by itself, because strchr finds the terminator of window_letters
    // and would accept a missing letter.
    if (upper != '\0' && upper != 'X' && std::strchr(window_letters, upper) != nullptr) {
        field = letter;
        // The four windows share this flag and only the letter m, in either case, touches it, so
        // the last m or M in the file decides.
        if (letter == 'm') config.meteor_image_flag = 1;
        if (letter == 'M') config.meteor_image_flag = 0;
        return;
    }
    warn_incorrect(sink, key.name, line);
    window_expected(sink);
    field = '\0';
}

void set_value(Config& config, const KeyInfo& key, const char* line_text, int line,
               core::MessageSink& sink) {
    if (key.type == ValueType::window) {
        set_window(config, key, line_text, line, sink);
        return;
    }
    const char* equals = std::strchr(line_text, '=');
    // Without a "=" the value is empty, so "Beep yes" is warned about and not read as yes.
    const char* value = equals == nullptr ? "" : equals + 1;
    char word[word_size];
    first_word(value, word);

    switch (key.type) {
    case ValueType::integer: {
        int v = 0;
        int& field = config.*key.int_field;
        // "010" counts as octal 8 and "0x10" as 16 before the range is checked.
        if (parse_c_integer(word, v) &&
            ((v >= key.min && v <= key.max) || (key.zero_too && v == 0))) {
            field = v;
            return;
        }
        warn_incorrect(sink, key.name, line);
        report(sink, "         Expected value: [%s%i..%i]\n", key.zero_too ? "0," : "", key.min,
               key.max);
        field = not_set;
        return;
    }
    case ValueType::real: {
        float v = 0.0f;
        float& field = config.*key.real_field;
        // Both sides are floats, so "0.1" meets the limit 0.1f exactly; read as a double it would
        // be slightly smaller and be refused.
        if (parse_real(word, v) && v >= key.real_min && v <= key.real_max) {
            field = v;
            return;
        }
        warn_incorrect(sink, key.name, line);
        report(sink, "         Expected value: [%s]\n", key.expected);
        field = real_not_set;
        return;
    }
    case ValueType::yes_no: {
        const int v = yes_no_value(word);
        int& field = config.*key.int_field;
        if (v >= 0) {
            field = v;
            return;
        }
        warn_incorrect(sink, key.name, line);
        report(sink, "         Expected value: [yes,no]\n");
        field = not_set;
        return;
    }
    case ValueType::text: {
        char* field = config.*key.text_field;
        // Stored before the test so that an empty value clears the field. Going through "%s" keeps
        // a percent sign in a file name from being taken as a format.
        std::snprintf(field, text_size, "%s", word);
        if (word[0] != '\0') return;
        warn_incorrect(sink, key.name, line);
        report(sink, "         Expected value: %s\n", key.expected);
        return;
    }
    case ValueType::time_of_day:
        set_time(config.*key.time_field, value, key, line, sink);
        return;
    case ValueType::date:
        set_date(config.*key.date_field, value, key, line, sink);
        return;
    case ValueType::clock_x:
        set_clock(config, true, value, key, line, sink);
        return;
    case ValueType::clock_y:
        set_clock(config, false, value, key, line, sink);
        return;
    case ValueType::signal_type: {
        int& field = config.*key.int_field;
        if (::strcasecmp(word, "PAL") == 0) {
            field = signal_pal;
        } else if (::strcasecmp(word, "NTSC") == 0) {
            field = signal_ntsc;
        } else {
            warn_incorrect(sink, key.name, line);
            report(sink, "         Expected value: [PAL,NTSC]\n");
            field = not_set;
        }
        return;
    }
    case ValueType::resolution: {
        int& field = config.*key.int_field;
        if (::strcasecmp(word, "full") == 0) {
            field = resolution_full;
        } else if (::strcasecmp(word, "max") == 0) {
            field = resolution_max;
        } else if (::strcasecmp(word, "half") == 0) {
            report(sink, "WARNING: Half internal resolution is not supported anymore (line %i)!\n",
                   line);
            report(sink, "         Expected value: [full,max]\n");
            // A file with "half" still gets a usable value, where other wrong words leave the
            // field unset.
            field = resolution_full;
        } else {
            warn_incorrect(sink, key.name, line);
            report(sink, "         Expected value: [full,max]\n");
            field = not_set;
        }
        return;
    }
    case ValueType::pc_clock_time: {
        int& field = config.*key.int_field;
        if (::strcasecmp(word, "UT") == 0) {
            field = pc_clock_ut;
        } else if (::strcasecmp(word, "local") == 0) {
            field = pc_clock_local;
        } else {
            warn_incorrect(sink, key.name, line);
            report(sink, "         Expected value: [UT,local]\n");
            field = not_set;
        }
        return;
    }
    case ValueType::log_encoding: {
        int& field = config.*key.int_field;
        if (::strcasecmp(word, "UTF-8") == 0) {
            field = log_encoding_utf8;
        } else if (::strcasecmp(word, "CP437") == 0) {
            field = log_encoding_cp437;
        } else {
            warn_incorrect(sink, key.name, line);
            report(sink, "         Expected value: [UTF-8,CP437]\n");
            field = not_set;
        }
        return;
    }
    case ValueType::single_frames: {
        int& field = config.*key.int_field;
        if (::strcasecmp(word, "yes") == 0) {
            field = single_frames_yes;
        } else if (::strcasecmp(word, "no") == 0) {
            field = single_frames_no;
        } else if (::strcasecmp(word, "first") == 0) {
            field = single_frames_first;
        } else {
            warn_incorrect(sink, key.name, line);
            report(sink, "         Expected value: [yes,no,first]\n");
            field = not_set;
        }
        return;
    }
    case ValueType::window:
        return;
    }
}

// A line that sets no key and is not blank: a misspelt key, or a key without the blank after it
// ("RecognitionThreshold=1.5"), would else be ignored without a word and the night would fail
// later on a missing key, pointing away from the line.
void warn_unknown_line(const char* line, int line_number, core::MessageSink& sink) {
    char word[word_size];
    first_word(line, word);
    if (word[0] == '\0') return;
    if (char* equals = std::strchr(word, '=')) {
        *equals = '\0';
        // With the "=" cut off, "Beep=yes" becomes Beep and matches; line_names_key had refused it
        // because no blank follows. A name that matches nothing goes on, cut, to the checks below.
        for (int i = 0; i < config_key_count(); ++i) {
            if (::strcasecmp(word, config_keys()[i].name) != 0) continue;
            report(sink,
                   "WARNING: Ignoring line %i: '%s' needs a blank before its '=' (\"%s = "
                   "...\")!\n",
                   line_number, config_keys()[i].name, config_keys()[i].name);
            return;
        }
        if (word[0] == '\0') {
            report(sink, "WARNING: Ignoring line %i: no entry name before its '='!\n", line_number);
            return;
        }
    }
    // An indented " Beep = yes" gets here, because line_names_key compares from the first column
    // while first_word skips the white space.
    for (int i = 0; i < config_key_count(); ++i) {
        if (::strcasecmp(word, config_keys()[i].name) != 0) continue;
        report(sink, "WARNING: Ignoring line %i: '%s' must begin in the line's first column!\n",
               line_number, config_keys()[i].name);
        return;
    }
    if (const char* near = nearest_key(word)) {
        report(sink, "WARNING: Ignoring unknown entry '%s' (line %i), did you mean '%s'?\n", word,
               line_number, near);
    } else {
        report(sink, "WARNING: Ignoring unknown entry '%s' (line %i)!\n", word, line_number);
    }
}

} // namespace

bool parse_c_integer(const char* word, int& value) {
    if (word == nullptr || word[0] == '\0' || is_space(word[0])) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(word, &end, 0);
    // "08" fails here: base 0 takes it as octal, and reading stops at the 8. value is written only
    // on success.
    if (end == word || *end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

bool valid_date(int day, int month, int year) {
    // Checked first, so that month_length is asked only about months 1 to 12.
    if (year < 1951 || year > 2050 || month < 1 || month > 12) return false;
    return day >= 1 && day <= core::month_length(month, year);
}

void parse_config_piece(Config& config, ReadState& state, const char* piece,
                        core::MessageSink& sink) {
    char line[max_line_length + 1];
    std::size_t n = 0;
    while (n < max_line_length && piece[n] != '\0') {
        line[n] = piece[n];
        ++n;
    }
    line[n] = '\0';
    // Taken before in_line is overwritten. A line of 300 characters comes in two pieces: the first
    // raises line_number and sets in_line, the second keeps the number and clears in_line at its
    // line feed.
    const bool continues_line = state.in_line;
    if (!continues_line) ++state.line_number;
    const bool ends_line = n > 0 && line[n - 1] == '\n';
    state.in_line = !ends_line;
    // Only the line feed is cut; a carriage return before it counts as white space and ends the
    // last word.
    if (ends_line) line[n - 1] = '\0';
    // The first "!" starts the comment wherever it stands, so no value can contain one.
    if (char* comment = std::strchr(line, '!')) *comment = '\0';

    const KeyInfo* keys = config_keys();
    const int count = config_key_count();
    // seen has max_keys slots, so a table entry beyond 128 would never be matched.
    for (int i = 0; i < count && i < ReadState::max_keys; ++i) {
        const KeyInfo& key = keys[i];
        if (!line_names_key(line, key.name)) continue;
        // A repeated key is only warned about; the later line still takes effect.
        if (state.seen[i]) {
            if (key.type == ValueType::clock_x || key.type == ValueType::clock_y)
                report(sink, "WARNING: Reconfiguration of %s (line %i)!\n", key.name,
                       state.line_number);
            else
                report(sink, "WARNING: Reconfiguration of '%s' (line %i)!\n", key.name,
                       state.line_number);
        }
        state.seen[i] = true;
        set_value(config, key, line, state.line_number, sink);
        return;
    }
    // A continuation is the tail of a line already dealt with, so it gets no warning for naming no
    // key.
    if (!continues_line) warn_unknown_line(line, state.line_number, sink);
}

// The line feed counts among a piece's 255 characters. A last line without one is parsed all the
// same, but in_line then stays set, so another text needs a fresh ReadState.
void parse_config_text(Config& config, ReadState& state, const char* text, std::size_t len,
                       core::MessageSink& sink) {
    char piece[max_line_length + 1];
    std::size_t pos = 0;
    while (pos < len) {
        std::size_t n = 0;
        while (n < max_line_length && pos < len) {
            const char c = text[pos++];
            piece[n++] = c;
            if (c == '\n') break;
        }
        piece[n] = '\0';
        parse_config_piece(config, state, piece, sink);
    }
}

} // namespace stelor::config
