/*
 * Turns the text of the configuration file into one camera's settings in two passes over the same
 * lines. The first pass finds the camera by name and remembers its two-character index; the second
 * stores the server entries and the camera entries that carry this index. Both read through the
 * same line cleaner, so comments and trailing blanks are gone before keys are compared. Defaults,
 * upper case and the checks come last, when no later line can change a value.
 */
#include "stelor/flux/zelvor_settings.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/core/message_report.h"

namespace stelor::flux {

namespace {

// One less than zelvor_text_size, so a value taken from a line fits its field together with the
// terminating null.
constexpr std::size_t line_capacity = 127;

// A key of the camera description and its field.
struct CameraKey {
    const char* key;
    char (ZelvorSettings::*field)[zelvor_text_size];
};

// Keys are matched as beginnings of a line. None of them is the beginning of another, so the order
// of the rows does not matter; a new key must keep this true.
constexpr CameraKey camera_keys[] = {
    {"CameraName", &ZelvorSettings::camera_name},
    {"ObserverFirstName", &ZelvorSettings::observer_first_name},
    {"ObserverMiddleName", &ZelvorSettings::observer_middle_name},
    {"ObserverLastName", &ZelvorSettings::observer_last_name},
    {"ObserverCode", &ZelvorSettings::observer_code},
    {"ReporterFirstName", &ZelvorSettings::reporter_first_name},
    {"ReporterMiddleName", &ZelvorSettings::reporter_middle_name},
    {"ReporterLastName", &ZelvorSettings::reporter_last_name},
    {"ObservingSiteName", &ZelvorSettings::observing_site_name},
    {"ObservingSiteCountry", &ZelvorSettings::observing_site_country},
    {"CameraType", &ZelvorSettings::camera_type},
    {"IntensifierType", &ZelvorSettings::intensifier_type},
    {"LensType", &ZelvorSettings::lens_type},
    {"LensFocalLength", &ZelvorSettings::lens_focal_length},
    {"LensFStop", &ZelvorSettings::lens_f_stop},
};

// Walks the file's lines, cleaned as described in the header.
class Lines {
  public:
    Lines(const char* text, std::size_t size) : text_(text), size_(size) {}

    // The next line, or false at the end. `cut` is set when the line was longer than 127.
    bool next(char line[line_capacity + 1], bool& cut) {
        // Checked before counting, so a final line feed does not produce an extra empty line,
        // while a last line without one is still returned.
        if (at_ >= size_) return false;
        ++number_;
        std::size_t n = 0;
        cut = false;
        // The loop runs on to the line feed even when the buffer is full; otherwise the rest of a
        // long line would come back as a line of its own. The limit counts raw characters, a
        // comment after "!" included.
        while (at_ < size_ && text_[at_] != '\n') {
            if (n < line_capacity) {
                line[n++] = text_[at_];
            } else {
                cut = true;
            }
            ++at_;
        }
        if (at_ < size_) ++at_; // the line feed
        line[n] = '\0';
        // The comment has to go before the blanks are trimmed: "LensType01 X  ! note" first
        // becomes "LensType01 X  " and then "LensType01 X". The length is taken again because the
        // cut may have shortened the line.
        if (char* bang = std::strchr(line, '!')) *bang = '\0';
        n = std::strlen(line);
        while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t' || line[n - 1] == '\r')) {
            line[--n] = '\0';
        }
        return true;
    }
    int number() const { return number_; }

  private:
    const char* text_;
    std::size_t size_;
    std::size_t at_ = 0;
    int number_ = 0;
};

bool starts_with_key(const char* line, const char* key) {
    return strncasecmp(line, key, std::strlen(key)) == 0;
}

// The value of a camera key: one character after the two-character index (empty when the line
// ends earlier).
const char* camera_value(const char* line, const char* key) {
    // Example: in "CameraName01 ABC" the key has 10 characters, the index is at 10 and 11, and the
    // value starts at 10 + 3 = 13. The character at 12 is skipped whatever it is. A shorter line
    // yields its own terminating null, never a position beyond it.
    const std::size_t n = std::strlen(line);
    const std::size_t start = std::strlen(key) + 3;
    return start <= n ? line + start : line + n;
}

// The two index characters after a key ("" when the line ends earlier).
bool index_of(const char* line, const char* key, char index[3]) {
    const std::size_t k = std::strlen(key);
    if (std::strlen(line) < k + 2) return false;
    index[0] = line[k];
    index[1] = line[k + 1];
    index[2] = '\0';
    return true;
}

void set(char* field, const char* value) {
    std::snprintf(field, zelvor_text_size, "%s", value);
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char can have for bytes above 0x7F.
void upper(char* text) {
    for (; *text != '\0'; ++text)
        *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

} // namespace

// Bytes are compared as unsigned, so those above 0x7F pass and are not taken for control
// characters.
bool camera_name_usable(const char* name) {
    if (name[0] == '\0') return false;
    for (const char* c = name; *c != '\0'; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u < 0x20 || u == 0x7F || std::strchr("/\\;,\"", *c) != nullptr) return false;
    }
    return true;
}

bool parse_zelvor_settings(const char* text, std::size_t text_size, const char* camera,
                           ZelvorSettings& out, char* warning, std::size_t warning_size,
                           core::MessageSink& log) {
    // Clears what an earlier call left, so an entry absent from this text is seen as empty by the
    // checks below.
    out = ZelvorSettings{};
    char line[line_capacity + 1];
    bool cut = false;

    // First pass: the camera's index.
    char index[3] = {};
    bool found = false;
    for (Lines lines(text, text_size); lines.next(line, cut);) {
        char i[3];
        if (starts_with_key(line, "CameraName") && index_of(line, "CameraName", i) &&
            strcasecmp(camera_value(line, "CameraName"), camera) == 0) {
            // There is no break here: a later matching line replaces the index, and the rest of
            // the text must still be read for the warnings about long lines.
            std::memcpy(index, i, sizeof index);
            found = true;
        }
        if (cut) {
            core::report(log,
                         "WARNING: Line %i of 'Zelvor.VMO' is longer than 127 characters; its end "
                         "is ignored!\n",
                         lines.number());
        }
    }
    if (!found) {
        std::snprintf(warning, warning_size,
                      "WARNING: Missing entry for camera '%s' in configuration file 'Zelvor.VMO'!",
                      camera);
        return false;
    }

    // Second pass: the server keys and the camera's entries.
    for (Lines lines(text, text_size); lines.next(line, cut);) {
        const std::size_t n = std::strlen(line);
        // Each value starts one character after its key, at 11, 9 and 12; the length tests keep a
        // bare key from being read beyond its end. A bare FluxServer or FluxOptions empties the
        // value, while a bare FluxForm fails the blank test and leaves an earlier form in place.
        // That test also keeps longer words beginning with FluxForm out.
        if (starts_with_key(line, "FluxServer")) {
            set(out.flux_server, n > 11 ? line + 11 : "");
        } else if (starts_with_key(line, "FluxForm") && line[8] == ' ') {
            set(out.flux_form, n > 9 ? line + 9 : "");
        } else if (starts_with_key(line, "FluxOptions")) {
            set(out.flux_options, n > 12 ? line + 12 : "");
        } else {
            for (const CameraKey& k : camera_keys) {
                char i[3];
                // The key ignores case but the index must match exactly, so entries "a1" and "A1"
                // belong to different cameras.
                if (starts_with_key(line, k.key) && index_of(line, k.key, i) &&
                    std::strcmp(i, index) == 0) {
                    set(out.*k.field, camera_value(line, k.key));
                    break;
                }
            }
        }
    }
    // Done after the whole pass, so it does not matter whether the reporter or the observer comes
    // first in the text. Each part is filled separately: a reporter with only a last name gets the
    // observer's first and middle names.
    if (out.reporter_first_name[0] == '\0') set(out.reporter_first_name, out.observer_first_name);
    if (out.reporter_middle_name[0] == '\0') {
        set(out.reporter_middle_name, out.observer_middle_name);
    }
    if (out.reporter_last_name[0] == '\0') set(out.reporter_last_name, out.observer_last_name);
    upper(out.camera_name);
    upper(out.observer_code);

    // The values point into out, so this list sees the defaults filled in above. Reporter first
    // and last names need no row: they fall back on observer names that are required. The order
    // decides which key is named when several are empty.
    const struct {
        const char* key;
        const char* value;
    } required[] = {
        {"FluxServer", out.flux_server},
        {"FluxForm", out.flux_form},
        {"ObserverFirstName", out.observer_first_name},
        {"ObserverLastName", out.observer_last_name},
        {"ObserverCode", out.observer_code},
        {"ObservingSiteName", out.observing_site_name},
        {"ObservingSiteCountry", out.observing_site_country},
        {"CameraType", out.camera_type},
        {"IntensifierType", out.intensifier_type},
        {"LensType", out.lens_type},
        {"LensFocalLength", out.lens_focal_length},
        {"LensFStop", out.lens_f_stop},
    };
    for (const auto& r : required) {
        if (r.value[0] == '\0') {
            std::snprintf(warning, warning_size,
                          "WARNING: Missing entry '%s' in configuration file 'Zelvor.VMO'!", r.key);
            return false;
        }
    }
    // An empty camera name has no row in the list above and is refused here. After a false from
    // this point or from the loop, out stays filled, so the caller must go by the result.
    if (!camera_name_usable(out.camera_name)) {
        std::snprintf(warning, warning_size,
                      "WARNING: Camera name '%s' in configuration file 'Zelvor.VMO' cannot be "
                      "part of a file name!",
                      out.camera_name);
        return false;
    }
    return true;
}

} // namespace stelor::flux
