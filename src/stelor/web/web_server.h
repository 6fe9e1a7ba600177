// The built-in web page's server: libmicrohttpd on its own thread, listening on WebAddress and
// WebPort, answering from the page state. The page only shows; every request goes through
// route_request. The main thread only starts and stops it.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/message_sink.h"
#include "stelor/web/page_state.h"

struct MHD_Daemon;

namespace stelor::web {

struct WebSettings {
    const char* address = "127.0.0.1"; // numeric IPv4 or IPv6
    int port = 8080;
    const char* token = "";       // empty: no token needed
    int head_deadline_ms = 10000; // a connection's time for a whole request head
};

// Limits of the server against many, slow or hostile clients: a few connections per address, so
// that the slow clients of one address cannot take the connections of all, and each connection
// closed when it sends no whole request head within the deadline (or is idle for the timeout).
inline constexpr int web_connection_limit = 128;
inline constexpr int web_connections_per_client = 4;
inline constexpr int web_idle_timeout_s = 10;
inline constexpr int web_request_memory_bytes = 16 * 1024; // a longer request head gets 431

class WebServer {
  public:
    WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;
    ~WebServer();

    // Starts the server thread. Logs "Web page on http://<address>:<port>/" or, when the
    // address cannot be bound (a port in use), "WARNING: Could not start the web page on
    // <address> port <port>: <reason>, the night goes on without it!" (or a warning of short
    // memory) and returns false. The settings' texts and `state` must live until stop().
    bool start(const WebSettings& settings, PageState& state, core::MessageSink& log);

    // Stops the server and joins its thread (answers in progress are cut).
    void stop();

    bool running() const { return daemon_ != nullptr; }

    // The port listened on (after start; the system's choice when the settings asked for 0).
    int port() const { return port_; }

    struct Worker; // the server thread's own data

  private:
    void watch_deadlines();

    MHD_Daemon* daemon_ = nullptr;
    int port_ = 0;
    std::unique_ptr<Worker> worker_;
};

} // namespace stelor::web
