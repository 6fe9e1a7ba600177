// Feeds arbitrary bytes to the reader of zelvor.vmo as the file's text, for a camera named by the
// first bytes: every text it gives is a bounded string, an accepted camera name is usable in a
// file name, and every message is a bounded, complete line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "stelor/flux/vmo_file.h"
#include "stelor/flux/zelvor_settings.h"

namespace {

namespace fx = stelor::flux;

void check(bool ok) {
    if (!ok) std::abort();
}

struct CheckingSink : core::MessageSink {
    void message(const char* text) override {
        const std::size_t n = strnlen(text, 260);
        check(n > 0 && n <= 259 && text[n - 1] == '\n');
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    char camera[16] = {};
    std::size_t c = 0;
    while (c < size && c < 15 && data[c] != '\n') {
        camera[c] = static_cast<char>(data[c]);
        ++c;
    }
    fx::ZelvorSettings s;
    char warning[300];
    CheckingSink log;
    const bool ok = fx::parse_zelvor_settings(reinterpret_cast<const char*>(data), size, camera, s,
                                              warning, sizeof warning, log);
    const char* texts[] = {s.flux_server,   s.flux_form,   s.flux_options,      s.camera_name,
                           s.observer_code, s.lens_f_stop, s.reporter_last_name};
    for (const char* t : texts) check(strnlen(t, fx::zelvor_text_size) < fx::zelvor_text_size);
    if (ok) {
        check(fx::camera_name_usable(s.camera_name));
        char vmo[4096];
        check(fx::format_vmo_file(s, fx::VmoFieldOfView{}, vmo, sizeof vmo) > 0);
    } else {
        check(strnlen(warning, sizeof warning) < sizeof warning);
    }
    return 0;
}
