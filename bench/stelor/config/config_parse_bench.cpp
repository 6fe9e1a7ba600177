// Reading and checking the example configuration file from memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "stelor/config/config_check.h"
#include "stelor/config/config_parser.h"

namespace {

// Times one full pass over the example configuration: parsing the text, then checking the result.
// The file is read once before the loop, and the message sink and host given to parser and checker
// are stubs, so neither disk nor environment enters the time.
struct NullSink : core::MessageSink {
    void message(const char*) override {}
};

// Answers as a system where no environment variable is set and directory calls succeed, without
// touching the real one.
struct NoHost : stelor::config::ConfigHost {
    const char* environment(const char*) override { return nullptr; }
    bool change_directory(const char*) override { return true; }
    bool make_directory(const char*) override { return true; }
    bool current_directory(char* buffer, std::size_t size) override {
        std::strncpy(buffer, "/base", size);
        return true;
    }
};

std::string example() {
    std::ifstream in(std::string(STELOR_SOURCE_DIR) + "/data/stelor.cfg", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_ParseAndCheckExample(benchmark::State& state) {
    const std::string text = example();
    NullSink sink;
    NoHost host;
    for (auto _ : state) {
        // Fresh objects in each iteration, so no pass starts from values the previous one has set;
        // their construction is part of the time.
        stelor::config::Config config;
        stelor::config::ReadState read;
        stelor::config::parse_config_text(config, read, text.data(), text.size(), sink);
        stelor::config::CheckInputs inputs;
        inputs.start_directory = "/start";
        benchmark::DoNotOptimize(stelor::config::check_config(config, inputs, sink, host));
    }
    state.SetBytesProcessed(static_cast<long>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndCheckExample);

} // namespace

BENCHMARK_MAIN();
