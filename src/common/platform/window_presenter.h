// Shows a grey screen in an X11 window from a thread of its own, so that the caller's loop only
// hands over the rows that changed: their conversion to the window's 32-bit pixels and their
// transfer to the X server (through shared memory, on a connection of the presenter's own) happen
// beside the loop. Used by the display for windows of the X11 video driver.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "common/core/grey_view.h"

namespace platform {

// Set when a connection to the X server breaks (the server ended). Xlib reports it from inside
// whatever call noticed, without a pointer of ours, like a signal; every X connection of the
// process shares the one handler.
std::atomic<bool>& x_connection_broken();

// Installs the process's handler of broken X connections (once) and keeps Xlib from ending the
// process when `x_display`'s connection breaks.
void survive_broken_connection(void* x_display);

class WindowPresenter {
  public:
    WindowPresenter() = default;
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;
    ~WindowPresenter();

    // Starts showing in the X window `window` of the server `display_name`. False (nothing
    // started) when the server cannot be reached, lacks shared memory (a remote display) or the
    // window's pixels are not 32-bit true colour.
    bool start(const char* display_name, unsigned long window);

    // Ends the thread and lets go of the window. After a broken connection nothing more is sent
    // over it.
    void stop();

    bool running() const { return thread_.joinable(); }

    // Hands over the rows of `source` that changed since the last hand-over (all of them with
    // `everything`); when `rows_to_look_at` is given, the rows y with rows_to_look_at[y] instead,
    // taken as changed without a comparison. The thread shows them scaled to the window's size.
    // False when the thread is still busy with the last hand-over: the rows wait for the next call.
    bool offer(const core::GreyView& source, bool everything,
               const bool* rows_to_look_at = nullptr);

  private:
    void run();
    bool make_image(int width, int height);
    void free_image();

    void* x_display_ = nullptr; // the presenter's own connection (Xlib's Display*)
    unsigned long window_ = 0;
    void* gc_ = nullptr;      // GC
    void* image_ = nullptr;   // XImage in shared memory
    void* segment_ = nullptr; // XShmSegmentInfo
    int image_width_ = 0, image_height_ = 0;

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    // The screen as last handed over, and which of its rows the window still lacks.
    std::unique_ptr<std::uint8_t[]> frame_;
    std::unique_ptr<bool[]> waiting_rows_;
    int frame_width_ = 0, frame_height_ = 0;
    bool waiting_ = false;
    bool all_waiting_ = true;
    bool blank_ = true; // nothing selected: a black window
};

} // namespace platform
