// Feeds arbitrary bytes as a meteor data file to the reader of stelor-export and verifies what it
// accepts: a valid date and time, as many points as frame lines at most, every value in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "stelor/meteor/meteor_data_reader.h"

namespace {

struct CheckingSink : core::MessageSink {
    void message(const char* text) override {
        const std::size_t n = strnlen(text, 260);
        if (n > 259 || n == 0 || text[n - 1] != '\n') std::abort();
    }
};

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto record = std::make_unique<stelor::meteor::MeteorDataRecord>();
    CheckingSink sink;
    const char* text = reinterpret_cast<const char*>(data);
    if (!stelor::meteor::parse_meteor_data(text, size, "fuzz.inf", *record, sink)) return 0;
    const stelor::meteor::MeteorDataRecord& r = *record;
    check(r.date.month >= 1 && r.date.month <= 12 && r.date.day >= 1 && r.date.day <= 31);
    check(r.hour >= 0 && r.hour <= 23 && r.minute >= 0 && r.minute <= 59);
    check(r.frame_count >= 1 && r.frame_count <= stelor::meteor::max_data_lines);
    check(r.point_count >= 1 && r.point_count <= r.frame_count);
    for (int i = 0; i < r.point_count; ++i) {
        const stelor::meteor::MeteorDataPoint& p = r.points[i];
        check(p.line >= 1 && p.line <= r.frame_count && (i == 0 || p.line > r.points[i - 1].line));
        check(p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0);
        check(p.fitted_ra_hours >= 0.0 && p.fitted_ra_hours <= 24.0);
        check(p.fitted_dec_deg >= -90.0 && p.fitted_dec_deg <= 90.0);
    }
    return 0;
}
