// Feeds arbitrary bytes to the key decoder of both input kinds; every code that comes out must be
// a character (1..255) or a named key, and a flush must leave no partial sequence behind.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "common/platform/key_codes.h"
#include "common/platform/key_decoder.h"

namespace {

bool valid_code(int c) {
    if (c >= 1 && c <= 255) return true;
    return (c >= platform::key_enter && c <= platform::key_alt_s) || c == platform::key_left;
}

void check(int n, const int* codes) {
    if (n < 0 || n > platform::KeyDecoder::max_codes) __builtin_trap();
    for (int i = 0; i < n; ++i) {
        if (!valid_code(codes[i])) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (bool terminal : {true, false}) {
        platform::KeyDecoder decoder(terminal);
        int codes[platform::KeyDecoder::max_codes];
        for (std::size_t i = 0; i < size; ++i) {
            // 0xFF in the input stands for a pause longer than the escape time-out.
            if (data[i] == 0xFF) {
                check(decoder.flush(codes), codes);
                if (decoder.pending()) __builtin_trap();
                continue;
            }
            check(decoder.feed(data[i], codes), codes);
        }
        check(decoder.flush(codes), codes);
        if (decoder.pending()) __builtin_trap();
    }
    return 0;
}
