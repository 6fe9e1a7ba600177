// Fuzzes the input mask reader: any bytes, decoded in memory for a 64 x 16 mask and for the PAL
// size, and read as a file; the file reader and the decoder must agree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/image/input_mask.h"

namespace {

class QuietSink : public core::MessageSink {
  public:
    void message(const char* text) override { last = text; }
    const char* last = "";
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> copy(data, data + size); // exact bounds for the sanitizer
    std::vector<std::uint8_t> pal(384 * 288);
    image::decode_input_mask(copy.data(), copy.size(), 384, 288, pal.data());

    std::vector<std::uint8_t> small(64 * 16), from_file(64 * 16);
    const image::MaskStatus status =
        image::decode_input_mask(copy.data(), copy.size(), 64, 16, small.data());

    const char* path = "input_mask_fuzz.bmp";
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return 0;
    std::fwrite(copy.data(), 1, copy.size(), f);
    std::fclose(f);
    QuietSink sink;
    const bool read = image::read_input_mask(path, 64, 16, from_file.data(), sink,
                                             image::MaskReader::reference_star_tool);
    if (read != (status == image::MaskStatus::ok)) std::abort();
    if (read && small != from_file) std::abort();
    for (std::uint8_t v : small)
        if (read && v != 0 && v != 255) std::abort();
    return 0;
}
