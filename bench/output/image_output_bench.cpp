// Time to save a meteor's images at PAL grab scale 2 (768 x 576 frames): single frames, band and
// sum image with time stamps, each file synced to the disk; and the parts that need no disk.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/image/time_stamp.h"
#include "common/platform/image_buffer.h"
#include "stelor/output/meteor_band.h"
#include "stelor/output/meteor_images.h"
#include "stelor/output/sum_image.h"

namespace {

// Times the saving of a whole meteor and, separately, three steps that work in memory: the sum
// image, the band geometry and the time stamp. The meteor is synthetic, with evenly grey frames
// 0.04 s apart. The saving benchmark writes to its own folder under the system's temporary
// directory and removes it after the loop. Log messages are dropped.
class NullSink : public core::MessageSink {
  public:
    void message(const char*) override {}
};

// Owns the frames and keeps a list of pointers to their pixels, the form in which the output
// functions take them. A copy of this object would still point into the frames of the original.
struct PalMeteor {
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<const std::uint8_t*> pointers;
    std::vector<float> seconds;
    explicit PalMeteor(int n) {
        for (int f = 0; f < n; ++f) {
            // Each frame has one grey value, three times its index: 0, 3, 6 and so on up to 147
            // for the fiftieth. From index 86 on the value would wrap around in 8 bits.
            frames.emplace_back(768 * 576, static_cast<std::uint8_t>(f * 3));
            seconds.push_back(10.0f + 0.04f * f);
        }
        // The pointers are collected after all frames exist; they hold as long as the frames are
        // neither resized nor destroyed.
        for (const auto& f : frames) pointers.push_back(f.data());
    }
};

void BM_SaveMeteorImages(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    PalMeteor meteor(n);
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "stelor_image_bench";
    std::filesystem::create_directories(dir);
    std::string directory = dir.string() + "/";
    platform::ImageBuffer copy, sum, display;
    copy.allocate(768, 576);
    sum.allocate(768, 576);
    // The display buffer has half the frame size in each direction, which matches the grab scale
    // of 2.
    display.allocate(384, 288);
    image::ImageOutputSettings settings;
    settings.scale = 2;
    settings.single_frames = image::single_frames_all;
    settings.meteor_band = true;
    settings.sum_image = true;
    settings.time_stamp = 2;
    settings.directory = directory.c_str();
    image::CurrentTime now;
    now.seconds = 30.0f;
    stelor::output::MeteorImageInput input;
    input.number = 1;
    input.time_text = "01:02:03";
    input.x1 = 100;
    input.y1 = 100;
    input.x2 = 250;
    input.y2 = 180;
    input.frame_count = n;
    input.frames = meteor.pointers.data();
    input.frame_seconds = meteor.seconds.data();
    NullSink log;
    for (auto _ : state) {
        int failures = stelor::output::save_meteor_images(
            settings, now, input, {copy.view(), sum.view(), display.view()}, log);
        benchmark::DoNotOptimize(failures);
    }
    // Counts n + 1 full-size images of 443446 bytes per pass, which is 4877906 bytes for ten
    // frames.
    state.SetBytesProcessed(state.iterations() * static_cast<long>(n + 1) * (1078 + 768 * 576));
    // Deleting the images comes after the loop, so it does not count as saving time.
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveMeteorImages)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_SumImagePal(benchmark::State& state) {
    PalMeteor meteor(50);
    platform::ImageBuffer sum;
    sum.allocate(768, 576);
    for (auto _ : state) {
        stelor::output::max_of_frames(sum.view(), meteor.pointers.data(), 50);
        // The result lies in the buffer and is not read again, so the compiler is made to assume
        // that memory is used; otherwise it could drop the writes.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SumImagePal)->Unit(benchmark::kMillisecond);

void BM_BuildBand(benchmark::State& state) {
    stelor::output::BandGeometry band;
    for (auto _ : state) {
        // The points (20, 30) and (360, 260) are about 410 pixels apart, close to the full
        // diagonal of 384 x 288.
        stelor::output::build_band(20, 30, 360, 260, 384, 288, 2, band);
        benchmark::DoNotOptimize(band.pixel_count);
    }
}
BENCHMARK(BM_BuildBand);

void BM_TimeStamp(benchmark::State& state) {
    platform::ImageBuffer frame;
    frame.allocate(768, 576);
    image::ImageOutputSettings settings;
    settings.time_stamp = 2;
    settings.time_stamp_x = 384;
    settings.time_stamp_y = 288;
    image::CurrentTime now;
    for (auto _ : state) {
        // The same frame is stamped on every pass without being restored in between, so the
        // stamping alone is timed.
        image::burn_time_stamp(frame.view(), settings, 2, now, 12.5f, 16);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TimeStamp);

} // namespace
BENCHMARK_MAIN();
