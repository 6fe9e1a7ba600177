// Feeds arbitrary bytes to the tool's reader of an existing reference star file (-update) and
// verifies that every message is a bounded, complete line and that an accepted file gives star
// records within the image and the capacity, and a chosen site inside the site list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "kalibron/reference_file.h"

namespace {

struct CheckingSink : core::MessageSink {
    void message(const char* text) override {
        const std::size_t n = strnlen(text, 260);
        if (n > 259 || n == 0 || text[n - 1] != '\n') std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto state = [] {
        auto s = std::make_unique<kalibron::ToolState>();
        if (!kalibron::allocate_lists(*s)) std::abort();
        s->width = 384;
        s->height = 288;
        return s;
    }();
    kalibron::parse_site_file("Ondrejov 14.7808 49.9106 528 6\n", state->sites);
    CheckingSink sink;
    if (!kalibron::parse_update_file(std::string_view(reinterpret_cast<const char*>(data), size),
                                     *state, sink))
        return 0;
    if (state->list->count < 0 || state->list->count > 99999) std::abort();
    if (state->site_index < 0 || state->site_index >= state->sites.count) std::abort();
    for (int i = 0; i < state->list->count; ++i) {
        const kalibron::RefStarRecord& r = state->list->records[i];
        if (!(r.x_px >= 0 && r.x_px < 384 && r.y_px >= 0 && r.y_px < 288)) std::abort();
    }
    return 0;
}
