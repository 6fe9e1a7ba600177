// The run's side of the built-in web page (WebServer): the server started after the screen, the
// hand-over of the screen, the graphs, the run state and the meteors to the page's server
// thread, and its stop at the end. The frame loop never waits on the page: it copies the screen
// at the display's refresh pace only when a client has asked for it.
#pragma once

#include <cstdint>

#include "common/platform/display.h"
#include "stelor/web/page_state.h"
#include "stelor/web/web_server.h"

namespace stelor::run {

struct Run;

// Seconds after a client's last request during which the graphs keep being handed over.
inline constexpr int web_client_linger_s = 30;

struct WebRun {
    web::PageState state; // before the server: the server goes first
    web::WebServer server;
    web::LogListener listener{state};
    platform::RefreshPacer screen_pacer{platform::display_refresh_interval_ms};
    platform::RefreshPacer status_pacer{1000};
    // The phase of a wait outside the frame loop (the start and restart countdowns), or
    // starting when none.
    web::RunPhase waiting = web::RunPhase::starting;
    bool no_video_signal = false;
    bool ended = false;
};

// Start-up, after the screen: with WebServer the page state and the server; a server that cannot
// start is logged and the night goes on without the page.
void start_web_page(Run& r);

// True while the page's screen is wanted or clients have asked for anything within the last
// web_client_linger_s seconds: the screen is to be read.
bool web_screen_watched(const Run& r);

// Once per frame (and in the waits for a key or a time): the screen copy when due and wanted, the
// state once a second, with the graphs while clients look.
void web_step(Run& r);

// A meteor of the night's list (from the meteor's log line values).
void add_web_meteor(Run& r, const web::MeteorRow& row);

// The sum image of meteor `number` has been written at `path`.
void set_web_meteor_image(Run& r, int number, const char* path);

// Shut-down: stops the server.
void stop_web_page(Run& r);

} // namespace stelor::run
