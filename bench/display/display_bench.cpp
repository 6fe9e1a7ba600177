// Speed of the display buffer work a frame may do: drawing text and shapes on the 1024x768
// screen, copying an image window into it, and reading a screen-sized BMP file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/platform/bmp_file.h"
#include "common/platform/drawing.h"
#include "common/platform/image_buffer.h"

namespace {

using namespace platform;

// Times drawing, copying and BMP decoding on buffers that each benchmark allocates for itself
// before its loop. The drawing passes repeat on the same screen without clearing it, and the
// memory barrier after each one keeps the compiler from dropping the writes. The decoding
// benchmark exports a screen to a scratch file, reads it back and deletes it first, so its loop
// works from memory and no disk access is timed.
void BM_TextLine68(benchmark::State& state) {
    ImageBuffer screen;
    screen.allocate(display_width, display_height);
    DrawColours colours;
    // 68 characters and the terminating zero, which memset does not write.
    char line[69];
    std::memset(line, 'x', 68);
    line[68] = 0;
    for (auto _ : state) {
        draw_text(screen.view(), colours, 25, 650, line);
        benchmark::ClobberMemory();
    }
    // Counts characters, so the reported rate is characters per second.
    state.SetItemsProcessed(state.iterations() * 68);
}
BENCHMARK(BM_TextLine68);

void BM_CopyImageWindow(benchmark::State& state) {
    ImageBuffer screen, image;
    screen.allocate(display_width, display_height);
    image.allocate(384, 288);
    for (auto _ : state) {
        // The window covers columns 205 to 588 and rows 25 to 312, so it fits on the screen whole.
        copy_view(image.view(), screen.view(), 205, 25);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 384 * 288);
}
BENCHMARK(BM_CopyImageWindow);

void BM_FillDiscR100(benchmark::State& state) {
    ImageBuffer screen;
    screen.allocate(display_width, display_height);
    DrawColours colours;
    for (auto _ : state) {
        fill_disc(screen.view(), colours, 500, 400, 100, 100);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillDiscR100);

void BM_CircleR100(benchmark::State& state) {
    ImageBuffer screen;
    screen.allocate(display_width, display_height);
    DrawColours colours;
    for (auto _ : state) {
        draw_arc(screen.view(), colours, 500, 400, 100, 100, 30, 300);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CircleR100);

void BM_DecodeScreenBmp(benchmark::State& state) {
    ImageBuffer screen;
    screen.allocate(display_width, display_height);
    // mkstemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/stelor-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no scratch file");
        return;
    }
    export_bmp(path, screen.view(), BmpSettings{}, nullptr, 0);
    std::vector<std::uint8_t> bytes(bmp_file_size(display_width, display_height));
    std::FILE* f = std::fopen(path, "rb");
    // A file that cannot be opened counts as 0 bytes, so the size check below catches it together
    // with a short read.
    std::size_t got = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
    if (f) std::fclose(f);
    std::remove(path);
    if (got != bytes.size()) {
        state.SkipWithError("export failed");
        return;
    }
    for (auto _ : state) {
        // Image and settings are new in each pass, so no decode can reuse the result of the one
        // before; creating and destroying them is part of the time.
        ImageBuffer image;
        BmpSettings settings;
        benchmark::DoNotOptimize(
            decode_bmp(bytes.data(), bytes.size(), image, settings, nullptr, 0));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(bytes.size()));
}
BENCHMARK(BM_DecodeScreenBmp);

} // namespace

BENCHMARK_MAIN();
