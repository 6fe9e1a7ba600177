#include "common/platform/display.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "common/platform/image_buffer.h"
#include "common/platform/key_codes.h"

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
    window_ =
        SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, display_width,
                         display_height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
        std::snprintf(headless_reason_, sizeof headless_reason_, "window failed: %s",
                      SDL_GetError());
        close();
        return;
    }
    SDL_StartTextInput();
    headless_reason_[0] = 0;
    refresh_now();
}

void Display::close() {
    if (staging_ != nullptr) SDL_FreeSurface(staging_);
    staging_ = nullptr;
    if (window_ != nullptr) {
        SDL_StopTextInput();
        SDL_DestroyWindow(window_);
        std::snprintf(headless_reason_, sizeof headless_reason_, "window closed");
    }
    window_ = nullptr;
    if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_started_ = false;
}

void Display::select(const GreyView& buffer) {
    selected_ = buffer;
}

void Display::deselect() {
    selected_ = GreyView{};
}

void Display::refresh() {
    if (window_ == nullptr) return;
    pump_events();
    if (pacer_.due(monotonic_ms())) draw();
}

void Display::refresh_now() {
    if (window_ == nullptr) return;
    pump_events();
    pacer_.due(monotonic_ms());
    draw();
}

int Display::wait_key(int timeout_ms) {
    if (keys_ == nullptr) return key_none;
    if (window_ == nullptr) return keys_->pop(timeout_ms);
    std::int64_t start = monotonic_ms();
    for (;;) {
        refresh();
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

void Display::pump_events() {
    SDL_Event event;
    bool exposed = false;
    while (SDL_PollEvent(&event) != 0) {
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
            if (event.window.event == SDL_WINDOWEVENT_CLOSE && keys_ != nullptr)
                keys_->push(key_esc);
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                exposed = true;
            break;
        default:
            break;
        }
    }
    if (exposed) draw();
}

void Display::draw() {
    SDL_Surface* screen = SDL_GetWindowSurface(window_);
    if (screen == nullptr) return;
    if (staging_ == nullptr || staging_->w != screen->w || staging_->h != screen->h) {
        if (staging_ != nullptr) SDL_FreeSurface(staging_);
        staging_ =
            SDL_CreateRGBSurfaceWithFormat(0, screen->w, screen->h, 32, SDL_PIXELFORMAT_RGB888);
        if (staging_ == nullptr) return;
    }
    if (SDL_LockSurface(staging_) != 0) return;
    const GreyView& source = selected_;
    bool empty = source.pixels == nullptr || source.width < 1 || source.height < 1;
    for (int y = 0; y < staging_->h; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(staging_->pixels) +
                                                     static_cast<long>(y) * staging_->pitch);
        if (empty) {
            std::fill(out, out + staging_->w, 0u);
            continue;
        }
        // Nearest pixel when the window has another size than the buffer.
        const std::uint8_t* in =
            source.row(static_cast<int>(static_cast<long>(y) * source.height / staging_->h));
        for (int x = 0; x < staging_->w; ++x) {
            std::uint32_t g = in[static_cast<long>(x) * source.width / staging_->w];
            out[x] = 0xFF000000u | (g << 16) | (g << 8) | g;
        }
    }
    SDL_UnlockSurface(staging_);
    SDL_BlitSurface(staging_, nullptr, screen, nullptr);
    SDL_UpdateWindowSurface(window_);
}

} // namespace platform
