#include "common/platform/display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/platform/image_buffer.h"
#include "common/platform/key_codes.h"
#include "common/platform/window_presenter.h"

namespace platform {

namespace {

std::int64_t monotonic_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool has_graphical_display() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != 0) || (wayland != nullptr && *wayland != 0);
}

} // namespace

bool RefreshPacer::due(std::int64_t now_ms) {
    if (started_ && now_ms - last_ms_ < interval_ms_) return false;
    started_ = true;
    last_ms_ = now_ms;
    return true;
}

Display::~Display() {
    close();
}

void Display::open(const char* title, bool window_allowed, KeyQueue& keys) {
    close();
    keys_ = &keys;
    if (!window_allowed) {
        std::snprintf(headless_reason_, sizeof headless_reason_, "display window switched off");
        return;
    }
    if (!has_graphical_display()) {
        std::snprintf(headless_reason_, sizeof headless_reason_,
                      "no graphical display (DISPLAY and WAYLAND_DISPLAY unset)");
        return;
    }
    // The window's presenter talks to the X server from a thread of its own.
    XInitThreads();
    // The terminal's key reader owns SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The desktop's own screen saver and power settings stay in force.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::snprintf(headless_reason_, sizeof headless_reason_, "video system failed: %s",
                      SDL_GetError());
        return;
    }
    video_started_ = true;
    // On X11 the window's pixels go to the server through shared memory; SDL's default of
    // drawing them as an OpenGL texture costs several milliseconds of CPU per refresh where
    // OpenGL is software-rendered. Other drivers (Wayland) need the texture path.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ =
        SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, display_width,
                         display_height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
        std::snprintf(headless_reason_, sizeof headless_reason_, "window failed: %s",
                      SDL_GetError());
        close();
        return;
    }
    // Without this, a broken connection to the X server ends the process.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
        info.info.x11.display != nullptr) {
        survive_broken_connection(info.info.x11.display);
        // The rows go to the window beside the caller's loop when the server allows it.
        presenter_.start(DisplayString(info.info.x11.display), info.info.x11.window);
    }
    SDL_StartTextInput();
    headless_reason_[0] = 0;
    refresh_now();
}

bool Display::abandon_if_lost() {
    if (!x_connection_broken() || window_ == nullptr) return false;
    presenter_.stop();
    // Nothing more may be sent over the dead connection: the window and SDL's video system are
    // left as they are (the process keeps their memory until it ends).
    if (staging_ != nullptr) SDL_FreeSurface(staging_);
    staging_ = nullptr;
    window_ = nullptr;
    video_started_ = false;
    std::snprintf(headless_reason_, sizeof headless_reason_, "connection to the display lost");
    return true;
}

void Display::close() {
    // The presenter lets go of the window before it goes.
    presenter_.stop();
    offer_waiting_ = false;
    if (staging_ != nullptr) SDL_FreeSurface(staging_);
    staging_ = nullptr;
    shown_.reset();
    shown_size_ = 0;
    redraw_all_ = true;
    if (window_ != nullptr) {
        SDL_StopTextInput();
        SDL_DestroyWindow(window_);
        std::snprintf(headless_reason_, sizeof headless_reason_, "window closed");
    }
    window_ = nullptr;
    // The display is the only user of SDL in the process: shut all of it down (D-Bus too).
    if (video_started_) SDL_Quit();
    video_started_ = false;
}

void Display::select(const core::GreyView& buffer) {
    selected_ = buffer;
    look_everywhere_ = true;
}

void Display::deselect() {
    selected_ = core::GreyView{};
    look_everywhere_ = true;
}

void Display::hint_rows(const bool* rows, int count) {
    if (rows == nullptr || count < 1) return;
    if (hinted_count_ < count) {
        std::unique_ptr<bool[]> grown(new (std::nothrow) bool[count]);
        if (!grown) {
            look_everywhere_ = true;
            return;
        }
        std::fill(grown.get(), grown.get() + count, false);
        if (hinted_) std::copy(hinted_.get(), hinted_.get() + hinted_count_, grown.get());
        hinted_ = std::move(grown);
        hinted_count_ = count;
    }
    for (int y = 0; y < count; ++y) hinted_[y] = hinted_[y] || rows[y];
    hints_given_ = true;
}

void Display::refresh(bool may_draw) {
    if (window_ == nullptr || abandon_if_lost()) return;
    // Asking the X server for the window's events costs a round trip: a loop faster than real
    // time asks every few milliseconds, which no typist notices; events already queued are
    // taken every time.
    const std::int64_t now = monotonic_ms();
    pump_events(now - last_pump_ms_ >= event_interval_ms || now < last_pump_ms_);
    if (window_ == nullptr || abandon_if_lost() || !may_draw) return;
    if (pacer_.due(now) || offer_waiting_) draw(false);
    abandon_if_lost();
}

bool Display::refresh_due() const {
    return window_ != nullptr && (offer_waiting_ || pacer_.would_be_due(monotonic_ms()));
}

std::int64_t Display::ms_until_refresh() const {
    if (window_ == nullptr) return -1;
    return offer_waiting_ ? 0 : pacer_.ms_until_due(monotonic_ms());
}

void Display::refresh_now() {
    if (window_ == nullptr || abandon_if_lost()) return;
    pump_events(true);
    if (window_ == nullptr || abandon_if_lost()) return;
    pacer_.due(monotonic_ms());
    draw(false);
    abandon_if_lost();
}

int Display::wait_key(int timeout_ms) {
    if (keys_ == nullptr) return key_none;
    if (window_ == nullptr) return keys_->pop(timeout_ms);
    std::int64_t start = monotonic_ms();
    for (;;) {
        refresh();
        if (window_ == nullptr) return keys_->pop(timeout_ms < 0 ? -1 : 0);
        int slice = display_refresh_interval_ms;
        if (timeout_ms >= 0) {
            std::int64_t left = timeout_ms - (monotonic_ms() - start);
            if (left <= 0) return keys_->pop(0);
            slice = static_cast<int>(std::min<std::int64_t>(slice, left));
        }
        int code = keys_->pop(slice);
        if (code != key_none) return code;
    }
}

void Display::set_title(const char* title) {
    if (window_ != nullptr) SDL_SetWindowTitle(window_, title);
}

void Display::raise() {
    if (window_ != nullptr) SDL_RaiseWindow(window_);
}

void Display::pump_events(bool ask_server) {
    if (ask_server) {
        last_pump_ms_ = monotonic_ms();
        SDL_PumpEvents();
    }
    SDL_Event event;
    bool exposed = false;
    bool closed = false;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (event.type) {
        case SDL_KEYDOWN: {
            int code = key_filter_.key_down(event.key.keysym.sym, event.key.keysym.mod);
            if (code != key_none && keys_ != nullptr) keys_->push(code);
            break;
        }
        case SDL_TEXTINPUT: {
            int codes[SDL_TEXTINPUTEVENT_TEXT_SIZE];
            int count = key_filter_.text(event.text.text, codes, SDL_TEXTINPUTEVENT_TEXT_SIZE);
            for (int i = 0; i < count && keys_ != nullptr; ++i) keys_->push(codes[i]);
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                exposed = true;
            break;
        default:
            break;
        }
    }
    if (closed) {
        // The night goes on headless; the run notices that the window has gone.
        close();
        std::snprintf(headless_reason_, sizeof headless_reason_, "window closed");
        return;
    }
    if (exposed) draw(true);
}

bool changed_rows(const core::GreyView& image, const std::uint8_t* copy, int& first, int& last) {
    auto differs = [&](int y) {
        return std::memcmp(image.row(y), copy + static_cast<std::size_t>(y) * image.width,
                           static_cast<std::size_t>(image.width)) != 0;
    };
    int y = 0;
    while (y < image.height && !differs(y)) ++y;
    if (y == image.height) return false;
    first = y;
    last = image.height - 1;
    while (last > first && !differs(last)) --last;
    return true;
}

int changed_row_runs(const core::GreyView& image, const std::uint8_t* copy, RowRun* runs,
                     int capacity, int join_gap) {
    int count = 0;
    int gap = 0;
    for (int y = 0; y < image.height; ++y) {
        bool differs = std::memcmp(image.row(y), copy + static_cast<std::size_t>(y) * image.width,
                                   static_cast<std::size_t>(image.width)) != 0;
        if (!differs) {
            ++gap;
            continue;
        }
        if (count > 0 && (gap < join_gap || count == capacity)) {
            runs[count - 1].last = y;
        } else {
            runs[count++] = RowRun{y, y};
        }
        gap = 0;
    }
    return count;
}

void Display::draw(bool everything) {
    if (presenter_.running()) {
        // The presenter converts and sends; a busy presenter takes the rows at the next refresh.
        everything = everything || redraw_all_;
        const bool everywhere = !hints_given_ || look_everywhere_ || everything ||
                                hinted_count_ < selected_.height || draws_since_everywhere_ >= 24;
        offer_waiting_ =
            !presenter_.offer(selected_, everything, everywhere ? nullptr : hinted_.get());
        if (offer_waiting_) {
            redraw_all_ = redraw_all_ || everything;
            return;
        }
        redraw_all_ = false;
        look_everywhere_ = false;
        draws_since_everywhere_ = everywhere ? 0 : draws_since_everywhere_ + 1;
        if (hinted_) std::fill(hinted_.get(), hinted_.get() + hinted_count_, false);
        return;
    }
    SDL_Surface* screen = SDL_GetWindowSurface(window_);
    if (screen == nullptr) return;
    const core::GreyView& source = selected_;
    bool empty = source.pixels == nullptr || source.width < 1 || source.height < 1;
    everything = everything || redraw_all_;

    // Source rows to show: all of them, or the runs of rows changed since the last drawing (a
    // screen refreshed band by band changes a few bands of rows per frame).
    constexpr int max_runs = 16;
    RowRun runs[max_runs];
    int run_count = 1;
    runs[0] = RowRun{0, empty ? 0 : source.height - 1};
    if (!empty) {
        std::size_t size = static_cast<std::size_t>(source.width) * source.height;
        if (shown_size_ != size) {
            shown_.reset(new (std::nothrow) std::uint8_t[size]);
            shown_size_ = shown_ ? size : 0;
            everything = true;
        }
        if (!everything && shown_) {
            run_count = changed_row_runs(source, shown_.get(), runs, max_runs, 8);
            if (run_count == 0) return;
        }
        for (int k = 0; k < run_count && shown_; ++k) {
            for (int y = runs[k].first; y <= runs[k].last; ++y)
                std::memcpy(shown_.get() + static_cast<std::size_t>(y) * source.width,
                            source.row(y), static_cast<std::size_t>(source.width));
        }
    }
    // The window rows that show these source rows (nearest pixel when the sizes differ).
    SDL_Rect rects[max_runs];
    for (int k = 0; k < run_count; ++k) {
        int window_first = 0, window_last = screen->h - 1;
        if (!empty && !everything) {
            long h = source.height, wh = screen->h;
            window_first = static_cast<int>((runs[k].first * wh + h - 1) / h);
            window_last = static_cast<int>(((runs[k].last + 1) * wh + h - 1) / h) - 1;
        }
        rects[k] = SDL_Rect{0, window_first, screen->w, window_last - window_first + 1};
    }

    // Rows are written straight into a 32-bit window surface, else through a staging surface.
    bool direct = screen->format->format == SDL_PIXELFORMAT_RGB888 ||
                  screen->format->format == SDL_PIXELFORMAT_ARGB8888;
    SDL_Surface* target = screen;
    if (!direct) {
        if (staging_ == nullptr || staging_->w != screen->w || staging_->h != screen->h) {
            if (staging_ != nullptr) SDL_FreeSurface(staging_);
            staging_ =
                SDL_CreateRGBSurfaceWithFormat(0, screen->w, screen->h, 32, SDL_PIXELFORMAT_RGB888);
            if (staging_ == nullptr) return;
        }
        target = staging_;
    }
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    bool same_width = !empty && source.width == target->w;
    int rect_count = 0;
    for (int k = 0; k < run_count; ++k) {
        if (rects[k].h <= 0) continue;
        for (int y = rects[k].y; y < rects[k].y + rects[k].h; ++y) {
            auto* out = reinterpret_cast<std::uint32_t*>(
                static_cast<std::uint8_t*>(target->pixels) + static_cast<long>(y) * target->pitch);
            long source_y = empty ? 0 : static_cast<long>(y) * source.height / target->h;
            if (empty || source_y >= source.height) {
                std::fill(out, out + target->w, 0xFF000000u);
                continue;
            }
            const std::uint8_t* in = source.row(static_cast<int>(source_y));
            for (int x = 0; x < target->w; ++x) {
                std::uint32_t g =
                    same_width ? in[x] : in[static_cast<long>(x) * source.width / target->w];
                out[x] = 0xFF000000u | (g * 0x010101u);
            }
        }
        rects[rect_count++] = rects[k];
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (rect_count == 0) return;
    if (!direct) {
        for (int k = 0; k < rect_count; ++k)
            SDL_BlitSurface(staging_, &rects[k], screen, &rects[k]);
    }
    SDL_UpdateWindowSurfaceRects(window_, rects, rect_count);
    redraw_all_ = false;
}

} // namespace platform
