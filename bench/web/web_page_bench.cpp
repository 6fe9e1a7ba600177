// What the built-in web page costs the frame loop: the per-frame pipeline and the headless screen
// on a PAL night frame (as bench/screen), with the page's hand-over as the run does it (the
// screen copied at the display's pace when a client wants it, the state and the graphs once a
// second), without clients and with ten clients on the loopback address, each polling every
// `poll_ms` (the page itself polls every 3 s): six that fetch the state, the screen and the graph
// in turn, two slow readers of the screen (a small receive buffer drained 1 kB every 10 ms) and
// two that leave mid-answer.
// The clients run in phases of half a second, on and off in turn, so that the frames with ten
// clients and with none are measured side by side under the same load of the machine.
// Argument: the polling clients' interval in milliseconds. Counters: the frame's time without
// clients (none_us) and with them (ten_us) and the increase, the hand-over's mean and longest
// time per frame, the screen copies and the clients' answers.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/bench_screen.h"
#include "common/night_pipeline.h"
#include "common/platform/display.h"
#include "common/platform/image_buffer.h"
#include "stelor/detect/static_split.h"
#include "stelor/detect/threshold_control.h"
#include "stelor/screen/operator_screen.h"
#include "stelor/web/page_state.h"
#include "stelor/web/web_server.h"

namespace {

using namespace stelor::detect;
namespace screen = stelor::screen;

using bench_night::frame_count;
using bench_night::height;
using bench_night::night_frames;
using bench_night::width;

int connect_to(int port, int receive_buffer = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

enum class Kind { polling, slow, leaving };

// The clients are on for one phase and off for the next; the first frames after a change are
// not counted.
constexpr double phase_ms = 500.0;
constexpr double settle_ms = 100.0;

// One client's loop until `stop`: each request on a connection of its own.
void client(int port, Kind kind, int poll_ms, const std::atomic<bool>& stop,
            const std::atomic<bool>& active, std::atomic<long>& answers) {
    const char* paths[] = {"/state.json", "/screen.png", "/graph/threshold.png"};
    int next = 0;
    char buffer[65536];
    while (!stop.load()) {
        if (!active.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const char* path = kind == Kind::polling ? paths[next++ % 3] : "/screen.png";
        const int fd = connect_to(port, kind == Kind::slow ? 4096 : 0);
        if (fd < 0) break;
        const std::string request =
            std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        if (kind == Kind::leaving) {
            recv(fd, buffer, 1024, 0);
        } else {
            const std::size_t chunk = kind == Kind::slow ? 1024 : sizeof buffer;
            while (!stop.load() && active.load() && recv(fd, buffer, chunk, 0) > 0) {
                if (kind == Kind::slow) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ++answers;
        }
        close(fd);
        if (kind != Kind::polling || next % 3 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
}

void BM_FrameLoopWithWebPage(benchmark::State& bench) {
    const int poll_ms = static_cast<int>(bench.range(0));
    const int scale = 1, refresh_rate = 1;
    const auto frames = night_frames(scale);
    const PipelineSettings settings_of_run = pipeline_settings(bench_night::bench_config());
    PipelineState state;
    FrameRing ring;
    if (!bench_night::start_night(state, ring, frames[0].data(), scale, settings_of_run)) {
        bench.SkipWithError("allocation");
        return;
    }

    platform::ImageBuffer main;
    main.allocate(platform::display_width, platform::display_height);
    screen::OperatorScreen s;
    const screen::ScreenSettings settings = bench_night::bench_screen_settings(refresh_rate);
    screen::build_screen(s, settings, main.view(), nullptr);

    // The page: its state, its server and the clients.
    bench_night::NullSink sink;
    stelor::web::PageState page;
    stelor::web::WebServer server;
    page.allocate(platform::display_width, platform::display_height, width, ThresholdGraph::rows);
    const int port = 20000 + getpid() % 20000;
    stelor::web::WebSettings web;
    web.port = port;
    if (!server.start(web, page, sink)) {
        bench.SkipWithError("the page's server did not start");
        return;
    }
    std::atomic<bool> stop{false}, active{false};
    std::atomic<long> answers{0};
    std::vector<std::thread> clients;
    if (poll_ms > 0) {
        for (int i = 0; i < 6; ++i)
            clients.emplace_back(client, port, Kind::polling, poll_ms, std::cref(stop),
                                 std::cref(active), std::ref(answers));
        for (int i = 0; i < 2; ++i)
            clients.emplace_back(client, port, Kind::slow, poll_ms, std::cref(stop),
                                 std::cref(active), std::ref(answers));
        for (int i = 0; i < 2; ++i)
            clients.emplace_back(client, port, Kind::leaving, poll_ms, std::cref(stop),
                                 std::cref(active), std::ref(answers));
    }
    platform::RefreshPacer screen_pacer{platform::display_refresh_interval_ms};
    platform::RefreshPacer status_pacer{1000};

    int n = 0;
    int graph_shown = -1;
    double web_ns = 0.0, web_max_ns = 0.0;
    long copies = 0;
    // The clients' phases: on and off in turn; a frame counts for the phase it starts in, unless
    // it starts within the settling time after a change.
    double phase_ns[2] = {}, phase_frames[2] = {};
    auto phase_start = std::chrono::steady_clock::now();
    for (auto _ : bench) {
        ++n;
        const auto frame_start = std::chrono::steady_clock::now();
        const double in_phase_ms =
            std::chrono::duration<double, std::milli>(frame_start - phase_start).count();
        if (poll_ms > 0 && in_phase_ms >= phase_ms) {
            active.store(!active.load());
            phase_start = frame_start;
        }
        const bool counted = in_phase_ms >= settle_ms && in_phase_ms < phase_ms;
        const int phase = active.load() ? 1 : 0;
        const bench_night::NightFrame night =
            bench_night::night_frame(state, ring, frames[n % frame_count].data(),
                                     PassWindows{true, true}, settings_of_run, sink);
        const std::uint8_t* work = night.work;
        const FrameDetections& d = night.detections;

        screen::PanelClock now{21, n / 1500 % 60, (n % 1500) / 25.0, 12, 8, 2026};
        screen::PanelClock start{21, 0, 0.0, 12, 8, 2026};
        screen::refresh_clocks(s, now, start, screen::ObservingCounter{0, n / 1500, n / 25 % 60},
                               "2026/08/12", "21:00:00");
        screen::set_status(s, "", false);
        screen::show_frame_count(s, n);
        char text[48];
        screen::show_frame_rate(s, 25);
        SplitCounts counts{d.moving, d.static_count};
        format_split_text(counts, text, sizeof text);
        screen::show_candidate_counts(s, text);
        format_threshold_text(state.thresholds.threshold, text, sizeof text);
        screen::show_threshold(s, text);
        if (state.graph.write_index != graph_shown) {
            graph_shown = state.graph.write_index;
            screen::show_graph(s, state.graph.image.get());
        }
        screen::WindowImages images;
        images.work_frame = work;
        images.difference = state.difference.get();
        images.regions = state.region.get();
        images.flat_field = state.flat_field.get();
        screen::window_frame_step(s, images, n);
        screen::refresh_windows(s, images, n);

        // The page's hand-over, as web_step does it.
        const auto web_start = std::chrono::steady_clock::now();
        const std::int64_t ms = stelor::web::monotonic_ms();
        if (page.screen_wanted() && screen_pacer.due(ms) && page.publish_screen(main.view()))
            ++copies;
        if (status_pacer.due(ms)) {
            stelor::web::RunStatus status;
            status.frame_counter = n;
            page.publish_status(status);
            if (page.clients_active(ms, 30000))
                page.publish_graphs(state.graph.started ? state.graph.image.get() : nullptr,
                                    nullptr);
        }
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - web_start)
                .count();
        web_ns += ns;
        if (ns > web_max_ns) web_max_ns = ns;
        if (counted) {
            phase_ns[phase] += std::chrono::duration<double, std::nano>(
                                   std::chrono::steady_clock::now() - frame_start)
                                   .count();
            phase_frames[phase] += 1.0;
        }
    }
    stop.store(true);
    for (std::thread& t : clients) t.join();
    server.stop();
    bench.SetItemsProcessed(bench.iterations());
    const double count = static_cast<double>(bench.iterations());
    bench.counters["web_us"] = web_ns / count / 1000.0;
    const double off_us = phase_frames[0] > 0 ? phase_ns[0] / phase_frames[0] / 1000.0 : 0.0;
    const double on_us = phase_frames[1] > 0 ? phase_ns[1] / phase_frames[1] / 1000.0 : 0.0;
    bench.counters["none_us"] = off_us;
    bench.counters["ten_us"] = on_us;
    if (off_us > 0.0 && on_us > 0.0)
        bench.counters["ten_vs_none_%"] = 100.0 * (on_us / off_us - 1.0);
    bench.counters["web_max_us"] = web_max_ns / 1000.0;
    bench.counters["screen_copies"] = static_cast<double>(copies);
    bench.counters["answers"] = static_cast<double>(answers.load());
}

BENCHMARK(BM_FrameLoopWithWebPage)
    ->ArgName("poll_ms")
    ->Arg(3000)
    ->Arg(100)
    ->MinTime(10.0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
BENCHMARK_MAIN();
