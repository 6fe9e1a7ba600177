/*
 * Hands the run's state, screen, graphs and meteors over to the web page through r.web.state,
 * which the server is given at its start. start_web_page allocates that state, starts the server
 * and hooks the log listener in; web_step then publishes whatever is due. The functions after the
 * start check first that the server is running, so the run may call them without asking whether
 * the page is configured or came up.
 */
#include "stelor/run/web_step.h"

#include <cstdio>

#include "stelor/run/run.h"
#include "stelor/run/screen_steps.h"

namespace stelor::run {

namespace {

// The order of the tests is the precedence. A wait outside the frame loop hides everything else,
// even ended, and a missing video signal is shown in preference to a suspended recognition. In
// r.web.waiting the value starting means that there is no such wait.
web::RunPhase phase_of(const Run& r) {
    if (r.web.waiting != web::RunPhase::starting) return r.web.waiting;
    if (r.web.ended) return web::RunPhase::ended;
    if (!r.operator_screen.built) return web::RunPhase::starting;
    if (r.web.no_video_signal) return web::RunPhase::no_video_signal;
    if (suspended(r.state)) return web::RunPhase::suspended;
    if (r.pipeline.initialising) return web::RunPhase::initialising;
    return web::RunPhase::recognising;
}

// The run's values every second; the graphs (some 70 kB) only while clients look.
void publish_status(Run& r, bool with_graphs) {
    web::RunStatus s;
    s.phase = phase_of(r);
    // snprintf cuts a text that is too long for the field and still terminates it.
    std::snprintf(s.date_text, sizeof s.date_text, "%s", r.frame_time.date.text_slashed);
    std::snprintf(s.time_text, sizeof s.time_text, "%s", r.frame_time.time_text);
    s.frame_counter = r.state.frame_counter;
    s.frame_rate = r.frame_rate;
    s.meteor_count = r.meteor_count;
    s.threshold = r.pipeline.thresholds.threshold;
    s.has_magnitude = r.config.EquatorialCoordinates == 1 && r.stars.lm_graph.started;
    s.limiting_magnitude = r.stars.last.limit_mag;
    r.web.state.publish_status(s);
    if (!with_graphs) return;
    const detect::ThresholdGraph& threshold = r.pipeline.graph;
    const detect::ThresholdGraph& magnitude = r.stars.lm_graph;
    // A graph that has not started is passed as a null pointer.
    r.web.state.publish_graphs(threshold.started ? threshold.image.get() : nullptr,
                               magnitude.started && magnitude.image ? magnitude.image.get()
                                                                    : nullptr);
}

} // namespace

void start_web_page(Run& r) {
    if (r.config.WebServer != 1) return;
    // The sizes come from the screen and the frame width, so both must be settled before this
    // call. The state is allocated before the server is started on it.
    if (!r.web.state.allocate(r.screen.view().width, r.screen.view().height, r.state.width,
                              detect::ThresholdGraph::rows)) {
        r.out.print("WARNING: No web page: not enough memory!\n");
        return;
    }
    web::WebSettings settings;
    settings.address = r.config.WebAddress;
    settings.port = r.config.WebPort;
    settings.token = r.config.WebToken;
    if (!r.web.server.start(settings, r.web.state, r.out)) return;
    // Reached only with a running server; the returns above leave the listener unset.
    r.out.listener = &r.web.listener;
    // Publishes once with the graphs, without waiting for the status pacer or for a client.
    publish_status(r, true);
}

bool web_screen_watched(const Run& r) {
    if (!r.web.server.running()) return false;
    return r.web.state.screen_wanted() ||
           r.web.state.clients_active(web::monotonic_ms(), web_client_linger_s * 1000LL);
}

// The screen pacer is asked last, after the cheaper conditions, so it is not consulted for a frame
// whose screen would not be copied anyway. The status has its own pacer and goes out whether or
// not a screen was published.
void web_step(Run& r) {
    if (!r.web.server.running()) return;
    const std::int64_t now = web::monotonic_ms();
    // The screen at the display's pace, and only when a client asked for a fresh one.
    // A frame whose window pictures were not made leaves the screen to the next one, which makes
    // them (the page wants it).
    if (r.web.state.screen_wanted() && r.operator_screen.built && window_pictures_current(r) &&
        r.web.screen_pacer.due(now)) {
        // The windows' copies still owed are made before the screen is read.
        screen::settle_windows(r.operator_screen, window_images(r));
        r.web.state.publish_screen(r.screen.view());
    }
    if (r.web.status_pacer.due(now))
        publish_status(r, r.web.state.clients_active(now, web_client_linger_s * 1000LL));
}

void add_web_meteor(Run& r, const web::MeteorRow& row) {
    if (r.web.server.running()) r.web.state.add_meteor(row);
}

void set_web_meteor_image(Run& r, int number, const char* path) {
    if (r.web.server.running()) r.web.state.set_meteor_image(number, path);
}

void stop_web_page(Run& r) {
    if (!r.web.server.running()) return;
    // The listener is taken off the log before the server stops, so output during the stop no
    // longer goes to the page.
    r.out.listener = nullptr;
    r.web.server.stop();
}

} // namespace stelor::run
