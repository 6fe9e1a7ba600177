// Speed of reading the video time stamp: the eight time digits of one frame, single digits at the
// centre and off the centre, and the whole frame time step on the video clock.
#include "common/bench_noise.h"
#include "stelor/time/digit_classifier.h"
#include "stelor/time/video_clock.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace stelor::time;

// Times the reading of a video time stamp at three levels: all eight digits of a frame, one digit
// patch, and the building of the classifier's tables. The pictures are drawn from the digit
// templates of the code under test. stamp_settings() says where the digits lie, and both the
// drawing and the reading use it, so the two agree.
constexpr int width = 384;
constexpr int height = 288;

using bench_night::Noise;

// Each template row is a bit pattern with its leftmost column in bit 15, so c = 0 tests bit 15.
// The drawing begins 2 pixels inside the corner (x, y), and dx shifts it sideways from there.
void draw_digit(std::vector<std::uint8_t>& frame, int digit, int x, int y, int dx, Noise& noise) {
    for (int r = 0; r < digit_template_size; ++r) {
        for (int c = 0; c < digit_template_size; ++c) {
            if ((digit_templates[digit][r] >> (15 - c)) & 1u) {
                frame[static_cast<std::size_t>(y + 2 + r) * width + x + 2 + dx + c] =
                    static_cast<std::uint8_t>(210 + noise.next(20));
            }
        }
    }
}

TimeSettings stamp_settings() {
    TimeSettings s;
    for (int i = 0; i < video_clock_digit_count; ++i) {
        // Digits stand in pairs, 22 pixels apart with 8 more between pairs: i = 0 to 3 give 60,
        // 82, 112 and 134. The time digits, from index 6 on, begin at 216 and 238 and go on from
        // 60, all in the lower row, so none overlap.
        s.video_clock_x_position[i] = 60 + (i % 8) * 22 + ((i % 8) / 2) * 8;
        s.video_clock_y_position[i] = i < 6 ? 200 : 230;
    }
    return s;
}

// One second of stamped frames, 21:30:05.00 .. 21:30:05.96, every second frame one pixel off.
std::vector<std::vector<std::uint8_t>> stamped_frames(const TimeSettings& s) {
    std::vector<std::vector<std::uint8_t>> frames;
    Noise noise;
    for (int k = 0; k < 25; ++k) {
        std::vector<std::uint8_t> f(static_cast<std::size_t>(width) * height);
        for (auto& p : f) p = static_cast<std::uint8_t>(40 + noise.next(20));
        // The last two digits count fields, 50 to the second: frame 7 shows 14, which is 0.28 s,
        // and frame 24 shows 48, which is 0.96 s.
        const int fields = 2 * k;
        const int digits[8] = {2, 1, 3, 0, 0, 5, fields / 10, fields % 10};
        for (int i = 0; i < 8; ++i) {
            draw_digit(f, digits[i], s.video_clock_x_position[6 + i],
                       s.video_clock_y_position[6 + i], k % 2, noise);
        }
        frames.push_back(std::move(f));
    }
    return frames;
}

void BM_ReadTimeDigitsPerFrame(benchmark::State& state) {
    const TimeSettings settings = stamp_settings();
    auto frames = stamped_frames(settings);
    auto clock = std::make_unique<VideoClock>();
    int k = 0;
    // The time of day in hundredths of a second, 21:30:05.00 or 7740500, the same as the first
    // stamp; each frame adds 4.
    int pc = 21 * 360000 + 30 * 6000 + 500;
    long failures = 0;
    for (auto _ : state) {
        const core::GreyView view{frames[k].data(), width, height, width};
        VideoTime t;
        // Failures are counted and reported, because a reading that gives up early would otherwise
        // just look fast.
        if (!read_video_time(*clock, settings, view, pc, t)) ++failures;
        benchmark::DoNotOptimize(t);
        k = (k + 1) % 25;
        pc += 4;
    }
    state.counters["failures"] = static_cast<double>(failures);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadTimeDigitsPerFrame)->Unit(benchmark::kMicrosecond);

void BM_RecogniseDigit(benchmark::State& state) {
    auto classifier = std::make_unique<DigitClassifier>();
    build_digit_classifier(*classifier);
    const int dx = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> patches[10];
    for (int d = 0; d < 10; ++d) {
        patches[d].assign(digit_patch_pixels, 30);
        for (int r = 0; r < digit_template_size; ++r) {
            for (int c = 0; c < digit_template_size; ++c) {
                if ((digit_templates[d][r] >> (15 - c)) & 1u) {
                    // Same layout as in draw_digit, on a clean patch. The largest shift registered
                    // is 2, so the patch must be at least 4 pixels wider than the template.
                    patches[d][static_cast<std::size_t>(2 + r) * digit_patch_size + 2 + dx + c] =
                        200;
                }
            }
        }
    }
    int d = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(recognise_digit(*classifier, patches[d].data()));
        // Cycles through the ten digits, so the time is an average and not that of one shape.
        d = (d + 1) % 10;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecogniseDigit)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kNanosecond);

void BM_BuildClassifier(benchmark::State& state) {
    auto classifier = std::make_unique<DigitClassifier>();
    for (auto _ : state) {
        build_digit_classifier(*classifier);
        // Handing one table entry to the benchmark keeps the result in use, so the building is not
        // optimised away.
        benchmark::DoNotOptimize(classifier->table_low[0][1]);
    }
}
BENCHMARK(BM_BuildClassifier)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
