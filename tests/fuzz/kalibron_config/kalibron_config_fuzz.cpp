// Feeds arbitrary bytes to the reader of the tool's settings file "kalibron.cfg" and to the
// right-ascension advance from its date and time words, and verifies that every message is a
// bounded, complete line, every value that was taken lies in its range and the advanced right
// ascension lies in [0, 24). The same bytes as a detection program's configuration get the new
// "ReferenceStars" entry: everything before the replaced line stays as it was, and the entry is
// there on a line of its own.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "kalibron/detection_config_update.h"
#include "kalibron/tool_config.h"

namespace {

struct CheckingSink : core::MessageSink {
    void message(const char* text) override {
        const std::size_t n = strnlen(text, 260);
        if (n > 259 || n == 0 || text[n - 1] != '\n') std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kalibron::ToolConfigValues v;
    CheckingSink sink;
    kalibron::parse_tool_config(std::string_view(reinterpret_cast<const char*>(data), size), v,
                                sink);
    if (v.has_radius && !(v.radius_px >= 1 && v.radius_px <= 10000)) std::abort();
    if (v.has_ra && !(v.ra_hours >= 0 && v.ra_hours <= 24)) std::abort();
    if (v.has_dec && !(v.dec_deg >= -90 && v.dec_deg <= 90)) std::abort();
    if (v.has_tilt && (v.tilt_deg < 0 || v.tilt_deg > 359)) std::abort();
    if (v.has_diameter && !(v.diameter_deg >= 3 && v.diameter_deg <= 180)) std::abort();
    if (v.has_noise_level && (v.noise_level < 0 || v.noise_level > 254)) std::abort();
    if (strnlen(v.date_word, sizeof v.date_word) >= sizeof v.date_word) std::abort();
    if (strnlen(v.time_word, sizeof v.time_word) >= sizeof v.time_word) std::abort();
    const double ra = kalibron::advance_ra_hours(v.has_ra ? v.ra_hours : 5.6, v.date_word,
                                                 v.time_word, 3, 23, 22, 5, 0);
    if (!(ra >= 0 && ra < 24)) std::abort();

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string updated = kalibron::update_reference_entry(text, "new.ref");
    std::size_t entry = 0;
    while (entry < text.size() && text.compare(entry, 14, "ReferenceStars") != 0) {
        const std::size_t end = text.find('\n', entry);
        if (end == std::string_view::npos) {
            entry = text.size();
            break;
        }
        entry = end + 1;
    }
    if (updated.compare(0, entry, text.substr(0, entry)) != 0) std::abort();
    if (updated.find("ReferenceStars = new.ref", entry > 0 ? entry - 1 : 0) == std::string::npos)
        std::abort();
    return 0;
}
