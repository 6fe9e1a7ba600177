// Cost of the clock readings made once per frame and of decoding terminal input.
#include <benchmark/benchmark.h>

#include <string>

#include "common/platform/clock_source.h"
#include "common/platform/key_decoder.h"
#include "common/platform/media_clock.h"
#include "common/platform/pc_clock.h"

namespace {

// Times single calls of the PC clock and the media clock, both on the system clock source, and the
// decoding of a fixed run of key bytes. Objects are built before each loop, so only the repeated
// calls count.
void BM_PcClockNow(benchmark::State& state) {
    platform::SystemClockSource source;
    platform::PcClock clock(source);
    for (auto _ : state) benchmark::DoNotOptimize(clock.now());
}
BENCHMARK(BM_PcClockNow);

void BM_PcClockContinuousTime(benchmark::State& state) {
    platform::SystemClockSource source;
    platform::PcClock clock(source);
    for (auto _ : state) benchmark::DoNotOptimize(clock.continuous_pc_time(25.0));
}
BENCHMARK(BM_PcClockContinuousTime);

void BM_MediaClockFrame(benchmark::State& state) {
    platform::SystemClockSource source;
    platform::MediaClock clock(source);
    long frame = 0;
    for (auto _ : state) {
        // Moves the media time on by 0.04 s per iteration, as at 25 frames per second, so each
        // reading follows a new frame time.
        clock.set_frame_time(static_cast<double>(frame++) / 25.0);
        benchmark::DoNotOptimize(clock.continuous_pc_time(25.0));
    }
}
BENCHMARK(BM_MediaClockFrame);

void BM_KeyDecoder(benchmark::State& state) {
    // Plain keys mixed with escape sequences. When editing, note that a hex escape takes in all
    // hex digits after it, so a letter from a to f must not follow directly.
    const std::string bytes = "abc\x1b[A\x1b[1;2D\x1bOP\x1b[6;2~\r+-\x1bs\x1b[11~xyz";
    platform::KeyDecoder decoder(true);
    int codes[platform::KeyDecoder::max_codes];
    for (auto _ : state) {
        int total = 0;
        // The decoder keeps its state between bytes, as a sequence arrives in pieces; feed returns
        // how many codes it produced.
        for (unsigned char b : bytes) total += decoder.feed(b, codes);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<long>(state.iterations()) *
                            static_cast<long>(bytes.size()));
}
BENCHMARK(BM_KeyDecoder);

} // namespace

BENCHMARK_MAIN();
