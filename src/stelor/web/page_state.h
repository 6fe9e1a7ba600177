// What the web page shows, handed from the frame loop (main thread) to the page's server thread.
// The main thread never waits on a client: the screen goes into a double buffer (it copies into
// the half no reader holds, or skips the copy), and the small records (run state, log lines,
// meteors, graphs) are copied under a mutex that the server holds only to copy them out again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/core/grey_view.h"
#include "common/core/message_sink.h"

namespace stelor::web {

// The run's state as the page names it.
enum class RunPhase {
    starting,           // "starting"
    waiting_for_dusk,   // "waiting for dusk": the countdown to the start time
    waiting_to_restart, // "waiting to restart": the countdown to the restart time
    initialising,       // "initialising": the flat field and noise map are being learned
    recognising,        // "recognising"
    suspended,          // "suspended"
    no_video_signal,    // "no video signal"
    ended,              // "ended"
};

// Milliseconds of the monotonic clock (never set, unlike the PC clock): the one clock of the
// page's pacing and its clients' times, on both threads.
std::int64_t monotonic_ms();

// The page's name of a phase.
const char* phase_name(RunPhase phase);

// The run's values the page shows beside its phase.
struct RunStatus {
    RunPhase phase = RunPhase::starting;
    char date_text[16] = {}; // observing date "yyyy/mm/dd"
    char time_text[16] = {}; // frame time "hh:mm:ss"
    int frame_counter = 0;
    int frame_rate = 0;
    int meteor_count = 0;
    float threshold = 0.0f;
    bool has_magnitude = false;
    float limiting_magnitude = 0.0f;
};

// One meteor of the night's list.
struct MeteorRow {
    int number = 0;
    char time_text[20] = {}; // "hh:mm:ss" of its first frame
    int frames = 0;
    float duration_s = 0.0f;
    float velocity_deg_per_s = 0.0f;
    float snr = 0.0f;
    char shower[8] = {}; // "" without sky coordinates
    bool has_magnitude = false;
    float magnitude = 0.0f;   // the brightest point's
    char sum_image[400] = {}; // path of the sum image file, "" while there is none
};

// The log's last lines, assembled from the message texts (which may end mid-line).
inline constexpr int log_line_count = 40;
inline constexpr int log_line_size = 200;
// Meteors kept for the list (the newest; the night's files keep them all).
inline constexpr int meteor_capacity = 500;

// The picture of the screen the server reads.
struct ScreenRead {
    const std::uint8_t* pixels = nullptr; // width x height bytes, rows top first
    int width = 0;
    int height = 0;
    std::uint64_t sequence = 0; // grows with each copy; 0: none yet
    int half = -1;
};

// A copy of the small records, for the state text.
struct StateCopy {
    RunStatus status;
    char log[log_line_count][log_line_size] = {};
    int log_count = 0; // oldest first
    MeteorRow meteors[meteor_capacity];
    int meteor_count = 0; // oldest first
};

class PageState {
  public:
    // Allocates the screen's halves (width x height) and the graphs (graph_width x graph_rows)
    // at start-up. False when memory is short.
    bool allocate(int screen_width, int screen_height, int graph_width, int graph_rows);

    // --- Main thread.

    // True when a reader has asked for a fresh screen since the last copy.
    bool screen_wanted() const { return wanted_.load(std::memory_order_relaxed); }
    // True when a client asked for anything within the last `within_ms` milliseconds of
    // `now_ms` (monotonic_ms, as note_request's).
    bool clients_active(std::int64_t now_ms, std::int64_t within_ms) const;
    // Copies the screen into the free half; skipped (false) when the reader holds it.
    bool publish_screen(const core::GreyView& screen);
    // Copies the graphs (null: no graph yet, shown black).
    void publish_graphs(const std::uint8_t* threshold, const std::uint8_t* magnitude);
    void publish_status(const RunStatus& status);
    // A message text of the log (any part of a line).
    void add_log_text(const char* text);
    void add_meteor(const MeteorRow& row);
    // The sum image file of meteor `number`, once written.
    void set_meteor_image(int number, const char* path);

    // --- Server thread.

    // A request came (for clients_active).
    void note_request(std::int64_t now_ms);
    // Asks the main thread for a fresh screen copy and waits up to `wait_ms` for it.
    void want_screen(std::uint64_t newer_than, int wait_ms);
    // The newest screen copy, held until release_screen (the main thread copies into the other
    // half meanwhile, or skips). An empty read when there is none.
    ScreenRead read_screen();
    void release_screen(const ScreenRead& read);
    // Bytes of one graph (graph_width x graph_rows).
    std::size_t graph_bytes() const { return static_cast<std::size_t>(graph_width_) * graph_rows_; }
    // Copies a graph (threshold or magnitude) into `out` (graph_bytes() bytes);
    // false while there is none.
    bool copy_graph(bool magnitude, std::uint8_t* out, std::size_t size, int& width, int& rows);
    // Copies the records.
    void copy_state(StateCopy& out);
    // The sum image path of meteor `number` into `path`; false when it has none (or is not in
    // the list).
    bool meteor_image(int number, char* path, std::size_t size);

  private:
    std::mutex mutex_;
    std::condition_variable fresh_;
    std::atomic<bool> wanted_{false};
    std::atomic<std::int64_t> last_request_ms_{-1};

    // The screen's double buffer: `latest` is the newest complete half (-1 none), `held` the
    // half a reader holds (-1 none).
    std::unique_ptr<std::uint8_t[]> halves_[2];
    int width_ = 0, height_ = 0;
    int latest_ = -1, held_ = -1;
    std::uint64_t sequence_ = 0;

    std::unique_ptr<std::uint8_t[]> graphs_[2];
    bool graph_present_[2] = {};
    int graph_width_ = 0, graph_rows_ = 0;

    RunStatus status_;
    char log_[log_line_count][log_line_size] = {};
    int log_first_ = 0, log_count_ = 0;
    char partial_[log_line_size] = {};
    std::size_t partial_size_ = 0;
    std::unique_ptr<MeteorRow[]> meteors_;
    int meteor_first_ = 0, meteor_count_ = 0;
};

// The log texts as a message sink (the message output's listener).
class LogListener final : public core::MessageSink {
  public:
    explicit LogListener(PageState& state) : state_(state) {}
    void message(const char* text) override { state_.add_log_text(text); }

  private:
    PageState& state_;
};

} // namespace stelor::web
