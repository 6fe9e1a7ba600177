// Fuzzes the sky simulator's scenario reader: any bytes end in a scenario or a message.
#include "skysim/scenario.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto sc = std::make_unique<skysim::Scenario>();
    char error[256];
    // The input carries no terminator of its own, so its size goes along. On rejection the message
    // must end within the 256 bytes of the buffer.
    if (!skysim::parse_scenario(reinterpret_cast<const char*>(data), size, *sc, error,
                                sizeof error)) {
        if (std::memchr(error, '\0', sizeof error) == nullptr) __builtin_trap();
        return 0;
    }
    // A count may equal its capacity but not exceed it, or loops over the entries would run past
    // them.
    if (sc->meteor_count > skysim::kMaxMeteors || sc->flash_count > skysim::kMaxFlashes ||
        sc->frozen_count > skysim::kMaxFrozen || sc->override_count > skysim::kMaxOverrides)
        __builtin_trap();
    if (skysim::frame_count(*sc) < 0) __builtin_trap();
    return 0;
}
