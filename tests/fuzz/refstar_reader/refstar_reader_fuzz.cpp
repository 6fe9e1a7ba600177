// Feeds arbitrary text to the reference star reader, the photometric calibration and the plate
// computation; a file that loads is then mapped and written back.
#include "common/astro/pixel_to_sky.h"
#include "common/astro/reference_star_reader.h"
#include "common/astro/reference_star_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

class CheckingSink : public core::MessageSink {
  public:
    void message(const char* text) override {
        // Every message is a terminated text that fits the shared message buffer.
        if (std::strlen(text) > 259) std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr int width = 384, height = 288;
    auto plate = std::make_unique<astro::Plate>();
    astro::MappingState state;
    astro::ReferenceSettings settings;
    astro::PlateQuality quality;
    std::vector<std::uint8_t> pixels(width * height);
    const core::GreyView overlay{pixels.data(), width, height, width};
    CheckingSink sink;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!astro::load_reference_stars(text, "fuzz.ref", *plate, {state, settings, quality}, overlay,
                                     sink))
        return 0;
    if (plate->star_count < 4 || plate->star_count > astro::max_reference_stars) std::abort();
    const core::CivilTime instant{2027, 1, 1, 3, 0, 59.5f};
    for (int y = 0; y < height; y += 97)
        for (int x = 0; x < width; x += 127) {
            float dec = 0, ra = 0;
            astro::pixel_to_sky(*plate, state, instant, static_cast<float>(x),
                                static_cast<float>(y), dec, ra);
            if (ra < 0.0f || ra >= 24.0f) std::abort();
        }
    char line[1024];
    astro::ReferenceHeader header;
    header.mode = state.mode;
    astro::format_reference_header(*plate, header, line, sizeof line);
    astro::format_reference_star(1, plate->stars[0], true, line, sizeof line);
    return 0;
}
