// The cost of a meteor in the night's exchange files: formatting the FTPdetectinfo block of the
// longest track, adding it to a file that already holds many meteors (copy, sync, rename), and
// appending a row to meteors.csv (one synced write).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "stelor/meteor/ftp_detect_info.h"
#include "stelor/meteor/meteor_list_csv.h"
#include "stelor/output/counted_block_file.h"
#include "stelor/output/row_file.h"

namespace {

namespace m = stelor::meteor;

struct Quiet : core::MessageSink {
    void message(const char*) override {}
};

m::FtpMeteor meteor_of(m::FtpPoint* points, int n) {
    for (int i = 0; i < n; ++i)
        points[i] = {
            i + 1.0,  100.0 + i, 50.0 + 0.5 * i, 341.0 + 0.01 * i, 54.0 - 0.05 * i, 61.0, 65.0,
            1000 + i, 2.5};
    m::FtpMeteor f;
    f.camera = "XX0001";
    f.number = 1;
    f.frame_file = "me001.bmp";
    f.calibration = "station.ref";
    f.points = points;
    f.point_count = n;
    return f;
}

void BM_FormatLongestBlock(benchmark::State& state) {
    m::FtpPoint points[301];
    const m::FtpMeteor f = meteor_of(points, 301);
    auto text = std::make_unique<char[]>(m::ftp_block_size);
    for (auto _ : state)
        benchmark::DoNotOptimize(m::format_ftp_meteor(text.get(), m::ftp_block_size, f));
}
BENCHMARK(BM_FormatLongestBlock);

// Adds a 25-point meteor to a file of state.range(0) such meteors.
void BM_AddMeteorToFile(benchmark::State& state) {
    const std::string dir = "/tmp/stelor-bench-exchange-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/FTPdetectinfo_XX0001_20200812_220000_000000.txt";
    m::FtpPoint points[25];
    const m::FtpMeteor f = meteor_of(points, 25);
    char block[8192];
    const std::size_t length = m::format_ftp_meteor(block, sizeof block, f);
    stelor::output::CountedBlock b;
    b.count_prefix = m::ftp_count_prefix;
    b.header = "header\n";
    b.block = block;
    b.block_length = length;
    Quiet quiet;
    std::remove(path.c_str());
    for (int i = 0; i < state.range(0); ++i)
        stelor::output::append_counted_block(path.c_str(), b, quiet);
    for (auto _ : state) {
        state.PauseTiming();
        // Back to the same size: only the add of one meteor is timed.
        std::filesystem::resize_file(path, std::filesystem::file_size(path) - length);
        state.ResumeTiming();
        stelor::output::append_counted_block(path.c_str(), b, quiet);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AddMeteorToFile)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_AppendCsvRow(benchmark::State& state) {
    const std::string dir = "/tmp/stelor-bench-csv-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/meteors.csv";
    m::MeteorListRow r;
    r.shower = "SPO";
    char row[m::csv_row_size];
    m::format_meteor_list_row(row, sizeof row, r);
    Quiet quiet;
    for (auto _ : state)
        stelor::output::append_row(path.c_str(), m::meteor_list_header(), row, quiet);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AppendCsvRow)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
