/*
 * Hands the state of a run from the thread that publishes it to the threads that answer page
 * requests. Screens pass through two buffers: a new one is copied into the buffer that is neither
 * the newest nor on loan, and a reader borrows the newest and gives it back. Graphs, status, log
 * lines and meteor rows are copied in and out under the same mutex. The buffers have to be
 * allocated first; until then screens, graphs and meteor rows are turned away.
 */
#include "stelor/web/page_state.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

namespace stelor::web {

std::int64_t monotonic_ms() {
    // The steady clock does not follow changes of the system time, so differences between two
    // readings stay meaningful.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const char* phase_name(RunPhase phase) {
    switch (phase) {
    case RunPhase::starting:
        return "starting";
    case RunPhase::waiting_for_dusk:
        return "waiting for dusk";
    case RunPhase::waiting_to_restart:
        return "waiting to restart";
    case RunPhase::initialising:
        return "initialising";
    case RunPhase::recognising:
        return "recognising";
    case RunPhase::suspended:
        return "suspended";
    case RunPhase::no_video_signal:
        return "no video signal";
    case RunPhase::ended:
        return "ended";
    }
    return "starting";
}

bool PageState::allocate(int screen_width, int screen_height, int graph_width, int graph_rows) {
    const std::size_t screen = static_cast<std::size_t>(screen_width) * screen_height;
    const std::size_t graph = static_cast<std::size_t>(graph_width) * graph_rows;
    for (auto& half : halves_) half.reset(new (std::nothrow) std::uint8_t[screen]);
    for (auto& g : graphs_) g.reset(new (std::nothrow) std::uint8_t[graph]);
    meteors_.reset(new (std::nothrow) MeteorRow[meteor_capacity]);
    // A failed allocation leaves a null pointer instead of throwing. The sizes are set only after
    // this test.
    if (!halves_[0] || !halves_[1] || !graphs_[0] || !graphs_[1] || !meteors_) return false;
    width_ = screen_width;
    height_ = screen_height;
    graph_width_ = graph_width;
    graph_rows_ = graph_rows;
    return true;
}

bool PageState::clients_active(std::int64_t now_ms, std::int64_t within_ms) const {
    const std::int64_t last = last_request_ms_.load(std::memory_order_relaxed);
    // A negative time stands for no request. Relaxed order is enough, as no other data is read on
    // the strength of this value.
    return last >= 0 && now_ms - last <= within_ms;
}

bool PageState::publish_screen(const core::GreyView& screen) {
    if (!halves_[0] || screen.width != width_ || screen.height != height_) return false;
    int target;
    {
        // The lock covers the choice and later the switch, not the copy between them, so other
        // readers are not held up by it. This relies on a single publishing thread, as two would
        // choose the same target.
        std::lock_guard<std::mutex> lock(mutex_);
        // Neither the newest half (a reader may take it any moment) nor the held one.
        target = latest_ == 0 ? 1 : 0;
        // With 0 the newest and 1 on loan there is no free half, so the screen is dropped.
        // `wanted_` stays set in that case.
        if (target == held_) return false;
        wanted_.store(false, std::memory_order_relaxed);
    }
    std::uint8_t* out = halves_[target].get();
    for (int y = 0; y < height_; ++y)
        std::memcpy(out + static_cast<std::size_t>(y) * width_, screen.row(y),
                    static_cast<std::size_t>(width_));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        latest_ = target;
        // Changes together with `latest_` under one lock, so a reader gets the number that belongs
        // to its pixels.
        ++sequence_;
    }
    fresh_.notify_all();
    return true;
}

void PageState::publish_graphs(const std::uint8_t* threshold, const std::uint8_t* magnitude) {
    if (!graphs_[0]) return;
    const std::size_t size = static_cast<std::size_t>(graph_width_) * graph_rows_;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint8_t* sources[2] = {threshold, magnitude};
    for (int i = 0; i < 2; ++i) {
        // A null source marks the graph as absent. Its old pixels remain, but `copy_graph` refuses
        // to hand them out.
        graph_present_[i] = sources[i] != nullptr;
        if (sources[i] != nullptr) std::memcpy(graphs_[i].get(), sources[i], size);
    }
}

void PageState::publish_status(const RunStatus& status) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
}

// Text is gathered in `partial_` across calls and becomes a log line at the line feed: "ab"
// followed by "c\n" stores "abc". Characters beyond the buffer are dropped, with room kept for the
// terminator.
void PageState::add_log_text(const char* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\r') continue;
        if (*p != '\n') {
            if (partial_size_ + 1 < sizeof partial_) partial_[partial_size_++] = *p;
            continue;
        }
        partial_[partial_size_] = '\0';
        int slot;
        if (log_count_ < log_line_count) {
            slot = (log_first_ + log_count_) % log_line_count;
            ++log_count_;
        } else {
            // The ring is full, so the oldest line is overwritten and the next one becomes the
            // first.
            slot = log_first_;
            log_first_ = (log_first_ + 1) % log_line_count;
        }
        std::memcpy(log_[slot], partial_, partial_size_ + 1);
        partial_size_ = 0;
    }
}

void PageState::add_meteor(const MeteorRow& row) {
    if (!meteors_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (meteor_count_ < meteor_capacity) {
        meteors_[(meteor_first_ + meteor_count_) % meteor_capacity] = row;
        ++meteor_count_;
    } else {
        meteors_[meteor_first_] = row;
        meteor_first_ = (meteor_first_ + 1) % meteor_capacity;
    }
}

void PageState::set_meteor_image(int number, const char* path) {
    if (!meteors_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Searches from the newest row back, so a number that occurs twice gets its image on the
    // latest row. An unknown number changes nothing.
    for (int i = meteor_count_ - 1; i >= 0; --i) {
        MeteorRow& m = meteors_[(meteor_first_ + i) % meteor_capacity];
        if (m.number == number) {
            std::snprintf(m.sum_image, sizeof m.sum_image, "%s", path);
            return;
        }
    }
}

void PageState::note_request(std::int64_t now_ms) {
    last_request_ms_.store(now_ms, std::memory_order_relaxed);
}

void PageState::want_screen(std::uint64_t newer_than, int wait_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    wanted_.store(true, std::memory_order_relaxed);
    // The wait gives up the mutex, which lets `publish_screen` finish. The condition also covers a
    // screen that arrived before the wait. A timeout returns in the same way, so the caller has to
    // look at the sequence number it reads afterwards.
    fresh_.wait_for(lock, std::chrono::milliseconds(wait_ms),
                    [&] { return sequence_ > newer_than; });
}

// Lends out one screen at a time; a second reader gets an empty result until the first calls
// `release_screen`. If a loan is never returned, one more screen can be published into the other
// half, and after that each one is refused.
ScreenRead PageState::read_screen() {
    std::lock_guard<std::mutex> lock(mutex_);
    ScreenRead read;
    // The newest half is never the one the main thread copies into.
    if (latest_ < 0 || held_ != -1) return read;
    held_ = latest_;
    read.pixels = halves_[latest_].get();
    read.width = width_;
    read.height = height_;
    read.sequence = sequence_;
    read.half = latest_;
    return read;
}

void PageState::release_screen(const ScreenRead& read) {
    if (read.half < 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_ == read.half) held_ = -1;
}

bool PageState::copy_graph(bool magnitude, std::uint8_t* out, std::size_t size, int& width,
                           int& rows) {
    const std::size_t graph = static_cast<std::size_t>(graph_width_) * graph_rows_;
    // `width` and `rows` are written on success only, so the caller must check the result before
    // using them.
    if (!graphs_[0] || size < graph) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    const int i = magnitude ? 1 : 0;
    if (!graph_present_[i]) return false;
    std::memcpy(out, graphs_[i].get(), graph);
    width = graph_width_;
    rows = graph_rows_;
    return true;
}

void PageState::copy_state(StateCopy& out) {
    // One lock for the whole copy makes status, log and meteors belong to the same moment. Both
    // rings are unrolled, so index 0 is the oldest entry.
    std::lock_guard<std::mutex> lock(mutex_);
    out.status = status_;
    out.log_count = log_count_;
    for (int i = 0; i < log_count_; ++i)
        std::memcpy(out.log[i], log_[(log_first_ + i) % log_line_count], log_line_size);
    out.meteor_count = meteors_ ? meteor_count_ : 0;
    for (int i = 0; i < out.meteor_count; ++i)
        out.meteors[i] = meteors_[(meteor_first_ + i) % meteor_capacity];
}

bool PageState::meteor_image(int number, char* path, std::size_t size) {
    if (!meteors_) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < meteor_count_; ++i) {
        const MeteorRow& m = meteors_[(meteor_first_ + i) % meteor_capacity];
        // Rows whose image has not been set yet are passed over. On failure `path` is left as it
        // was.
        if (m.number == number && m.sum_image[0] != '\0') {
            std::snprintf(path, size, "%s", m.sum_image);
            return true;
        }
    }
    return false;
}

} // namespace stelor::web
