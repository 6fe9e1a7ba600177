// Frames per second of decoding a 768 x 576 video file to grey frames of the grab size, for
// lossless files (y4m, FFV1) and an H.264 file, at grab scale 1 (384 x 288, scaled down) and 2 (768
// x 576). The files are made with the ffmpeg command in a temporary folder before the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/platform/video_source.h"

namespace {

constexpr int file_frames = 100;

struct BenchFiles {
    std::string folder;
    std::string y4m;
    std::string ffv1;
    std::string h264;

    BenchFiles() {
        char name[] = "/tmp/stelor_video_bench_XXXXXX";
        if (mkdtemp(name) == nullptr) return;
        folder = name;
        y4m = make("night.y4m", "-f yuv4mpegpipe");
        ffv1 = make("night_ffv1.mkv", "-c:v ffv1");
        h264 = make("night_h264.mp4", "-c:v libx264 -preset veryfast -crf 20");
    }
    ~BenchFiles() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    std::string make(const char* file, const char* encoder) const {
        const std::string out = folder + "/" + file;
        char command[512];
        std::snprintf(command, sizeof command,
                      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=768x576:rate=25 "
                      "-frames:v %d -pix_fmt yuv420p %s %s",
                      file_frames, encoder, out.c_str());
        return std::system(command) == 0 ? out : "";
    }
};

const BenchFiles& files() {
    static const BenchFiles f;
    return f;
}

// Decodes the whole file with the frame loop's grab pattern (wait, start the other buffer) and
// reopens it at its end.
void decode(benchmark::State& state, const std::string& path) {
    const int scale = static_cast<int>(state.range(0));
    if (path.empty()) {
        state.SkipWithError("test video could not be made");
        return;
    }
    platform::VideoSource source;
    char error[300];
    long frames = 0;
    long checksum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!source.open(path.c_str(), platform::VideoStandard::pal, scale, error, sizeof error)) {
            state.SkipWithError(error);
            return;
        }
        state.ResumeTiming();
        int buffer = 0;
        source.start_grab(buffer);
        for (;;) {
            const platform::VideoFrame& f = source.wait_grab();
            buffer ^= 1;
            source.start_grab(buffer);
            if (f.end_of_input) break;
            checksum += f.pixels[f.width * f.height / 2];
            ++frames;
        }
        source.wait_grab();
        state.PauseTiming();
        source.close();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(frames);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_DecodeY4m(benchmark::State& state) {
    decode(state, files().y4m);
}
void BM_DecodeFfv1(benchmark::State& state) {
    decode(state, files().ffv1);
}
void BM_DecodeH264(benchmark::State& state) {
    decode(state, files().h264);
}

BENCHMARK(BM_DecodeY4m)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeFfv1)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeH264)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
