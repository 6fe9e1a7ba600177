// Reads the video time stamp from arbitrary pixels at arbitrary (and drifting) digit positions.
// Input: grab scale bit, 28 position bytes, PC clock bytes, then the pixels of a small frame
// (repeated to fill it).
#include "stelor/time/video_clock.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stelor::time;
    if (size < 33) return 0;
    constexpr int width = 96;
    constexpr int height = 72;
    TimeSettings settings;
    settings.grab_scale = (data[0] & 1) ? 2 : 1;
    for (int i = 0; i < video_clock_digit_count; ++i) {
        settings.video_clock_x_position[i] = static_cast<int>(data[1 + i]) - 40;
        settings.video_clock_y_position[i] = static_cast<int>(data[15 + i]) - 40;
    }
    const int pc = static_cast<int>(
        (static_cast<unsigned>(data[29]) << 16 | static_cast<unsigned>(data[30]) << 8 | data[31]) %
        hundredths_per_day);
    const std::uint8_t* pixels = data + 32;
    const std::size_t count = size - 32;
    const int s = settings.grab_scale;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width * s) * height * s);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = pixels[i % count];
    const core::GreyView view{frame.data(), width * s, height * s, width * s};

    auto clock = std::make_unique<VideoClock>();
    VideoDate date;
    read_video_date(*clock, settings, view, date);
    VideoTime time;
    for (int k = 0; k < 4; ++k) {
        read_video_time(*clock, settings, view, (pc + 4 * k) % hundredths_per_day, time);
        frame[static_cast<std::size_t>(k) % frame.size()] ^= 0xFF;
    }
    return 0;
}
