// The display: shows the selected image buffer in a window of its own when the machine has a
// graphical display (X11 or Wayland) and the caller allows it; otherwise the program runs headless
// and every buffer works as before, only nothing is shown. Keys typed into the window go into the
// program's key queue. A window closed by the user or a display that goes away (the X server
// ends) leaves the display headless; the program goes on. All calls come from the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/core/grey_view.h"
#include "common/platform/key_queue.h"
#include "common/platform/window_keys.h"
#include "common/platform/window_presenter.h"

struct SDL_Window;
struct SDL_Surface;

namespace platform {

// Shortest time between two window refreshes, in milliseconds.
inline constexpr int display_refresh_interval_ms = 40;

// Decides when the window is due for a refresh: at most once per interval.
class RefreshPacer {
  public:
    explicit RefreshPacer(int interval_ms = display_refresh_interval_ms)
        : interval_ms_(interval_ms) {}

    // True when a refresh is due at now_ms (any monotonic milliseconds); then counts it as done.
    bool due(std::int64_t now_ms);

    // As due(), without counting it.
    bool would_be_due(std::int64_t now_ms) const {
        return !started_ || now_ms - last_ms_ >= interval_ms_;
    }

    // Milliseconds until a refresh is due (0: due now).
    std::int64_t ms_until_due(std::int64_t now_ms) const {
        if (!started_) return 0;
        const std::int64_t left = interval_ms_ - (now_ms - last_ms_);
        return left > 0 ? left : 0;
    }

  private:
    int interval_ms_;
    std::int64_t last_ms_ = 0;
    bool started_ = false;
};

// The first and last row (first <= last) in which `image` differs from `copy` (its pixels as
// width * height bytes, rows top first); false when none differs.
bool changed_rows(const core::GreyView& image, const std::uint8_t* copy, int& first, int& last);

// A run of rows, first to last included.
struct RowRun {
    int first = 0;
    int last = 0;
};

// The runs of rows in which `image` differs from `copy` (width * height bytes), top first; runs
// closer than `join_gap` unchanged rows are joined, and once `capacity` runs are found the last
// one grows to take the rest. Returns the number of runs (0: nothing changed).
int changed_row_runs(const core::GreyView& image, const std::uint8_t* copy, RowRun* runs,
                     int capacity, int join_gap);

class Display {
  public:
    Display() = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display();

    // Opens the display. With `window_allowed` (the configuration's DisplayWindow) and a graphical
    // display (DISPLAY or WAYLAND_DISPLAY set and the video system starting) a window titled
    // `title` and sized 1024 x 768 opens; otherwise the display is headless. Never fails: the
    // reason for running headless is kept in headless_reason().
    void open(const char* title, bool window_allowed, KeyQueue& keys);

    // Closes the window (if any); the display is headless afterwards.
    void close();

    // True while the window is open.
    bool has_window() const { return window_ != nullptr; }

    // Why there is no window ("" while there is one).
    const char* headless_reason() const { return headless_reason_; }

    // Shows `buffer` from now on (its later writes appear with the next refreshes). The buffer
    // must stay allocated while it is selected.
    void select(const core::GreyView& buffer);

    // Shows nothing (a black window).
    void deselect();

    // The selected buffer (empty view when none).
    const core::GreyView& selected() const { return selected_; }

    // The run loop's call: takes the window's events (keys into the queue, close as Esc; new
    // ones from the server at most every 4 ms) and, at most every 40 ms, copies the selected
    // buffer to the window. With `may_draw` false (the buffer is not ready) only the events are
    // taken and a due copy waits for the next call.
    void refresh(bool may_draw = true);

    // As refresh(), but draws at once whatever time has passed.
    void refresh_now();

    // True when the window is open and refresh() would copy the buffer to it now.
    bool refresh_due() const;

    // Milliseconds until refresh() copies the buffer to the window (0: now), -1 without a window.
    std::int64_t ms_until_refresh() const;

    // Rows of the selected buffer that its writer changed since the last refresh: `rows[y]` for
    // rows 0 to count - 1. Once a writer gives them, refreshes look for changes in the given rows
    // only (and in all rows after select() and once every 25 refreshes), which spares the loop
    // the comparison of the whole buffer.
    void hint_rows(const bool* rows, int count);

    // Waits up to timeout_ms (negative: forever) for a key while keeping the window alive;
    // returns the key as KeyQueue::pop does.
    int wait_key(int timeout_ms);

    // Changes the window's title.
    void set_title(const char* title);

    // Brings the window to the front.
    void raise();

  private:
    // After a lost connection: forgets the window without touching the display again. True
    // when it did so now.
    bool abandon_if_lost();
    // Takes the queued window events, after asking the X server for new ones with ask_server.
    void pump_events(bool ask_server);
    // Copies the selected buffer's changed rows (all rows with `everything`) to the window.
    void draw(bool everything);

    SDL_Window* window_ = nullptr;
    SDL_Surface* staging_ = nullptr;
    // What the window shows: a copy of the selected buffer as last drawn.
    std::unique_ptr<std::uint8_t[]> shown_;
    std::size_t shown_size_ = 0;
    bool redraw_all_ = true;
    KeyQueue* keys_ = nullptr;
    core::GreyView selected_;
    RefreshPacer pacer_;
    static constexpr int event_interval_ms = 4;
    std::int64_t last_pump_ms_ = 0;
    // On X11: the thread that converts and sends the rows; otherwise draw() does it in place.
    WindowPresenter presenter_;
    bool offer_waiting_ = false; // the presenter was busy: the rows go at the next refresh
    // The writer's row hints since the last drawing (see hint_rows).
    std::unique_ptr<bool[]> hinted_;
    int hinted_count_ = 0;
    bool hints_given_ = false;
    bool look_everywhere_ = true; // the next drawing compares every row
    int draws_since_everywhere_ = 0;
    WindowKeyFilter key_filter_;
    bool video_started_ = false;
    char headless_reason_[160] = "not opened";
};

} // namespace platform
