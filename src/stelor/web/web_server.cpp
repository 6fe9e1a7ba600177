/*
 * Runs the web page on a libmicrohttpd thread, with a second thread that cuts off connections slow
 * to send a request head. The library calls answer for a request; answer_request gathers its
 * facts, lets route_request decide, and one of the helpers queues the reply from the page state or
 * a small picture cache. Both threads work on one Worker, in which the deadline data is shared
 * under a mutex. start builds the Worker, the socket, the daemon and the watch in that order, and
 * stop ends both threads before the Worker is freed.
 */
#include "stelor/web/web_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/core/message_report.h"
#include "common/platform/bmp_file.h"
#include "common/platform/png_encoder.h"
#include "stelor/web/head_deadline.h"
#include "stelor/web/page_text.h"
#include "stelor/web/request_route.h"
#include "stelor/web/state_json.h"

namespace stelor::web {

namespace {

// A cached screen picture is served again for this long before a fresh copy is asked for.
constexpr std::int64_t screen_reuse_ms = 1000;
// How long the server waits for the main thread's fresh copy of the screen.
constexpr int screen_wait_ms = 150;
constexpr int sum_image_cache_size = 8;

// Gives the limiter one key form for both families: an IPv4 address becomes ten zero bytes, two of
// 0xFF and its four bytes in network order, which equals the key of the same address arriving in
// its IPv6-mapped form.
ClientKey client_key(const sockaddr* address) {
    ClientKey key;
    if (address == nullptr) return key;
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        key.bytes[10] = 0xFF;
        key.bytes[11] = 0xFF;
        std::memcpy(key.bytes + 12, &v4->sin_addr, 4);
    } else if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        std::memcpy(key.bytes, &v6->sin6_addr, 16);
        // One IPv6 client holds a whole /64 network: its addresses share one limit.
        static const std::uint8_t v4_mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        // Mapped IPv4 addresses are left whole: clearing their last 8 bytes would wipe the 0xFF
        // marker and the address, and all such clients would share one bucket.
        if (std::memcmp(key.bytes, v4_mapped, sizeof v4_mapped) != 0)
            std::memset(key.bytes + 8, 0, 8);
    }
    return key;
}

// How often the deadline watch looks for connections without a whole request head.
constexpr int deadline_watch_ms = 250;

} // namespace

// The token, limiter, caches and buffers have no lock because, once the daemon runs, one library
// thread answers all requests. Only the deadline members are shared with the watch thread. The
// library holds a plain pointer to this object, so it must outlive the daemon.
struct WebServer::Worker {
    PageState* state = nullptr;
    std::string token;
    WrongTokenLimiter limiter;
    std::vector<std::uint8_t> screen_png;
    std::uint64_t screen_sequence = 0;
    // Negative until a first picture has been encoded; afterwards the time of the request that
    // fetched the cached one.
    std::int64_t screen_at_ms = -1;
    struct SumImage {
        // 0 marks a slot that holds no finished picture.
        int number = 0;
        std::vector<std::uint8_t> png;
    };
    SumImage sums[sum_image_cache_size];
    // The slot to overwrite next; it goes round, so the ninth picture replaces the first.
    int next_sum = 0;
    std::unique_ptr<std::uint8_t[]> graph;
    std::size_t graph_size = 0;
    // Allocated once and filled anew for each state request.
    std::unique_ptr<StateCopy> copy{new StateCopy};

    // The request-head deadlines: the server thread marks a connection's events, the watch
    // thread shuts overdue sockets down (the server then closes them). One mutex over both, held
    // by the server's close notification too, so that a socket is never shut down after its
    // number was given to another connection.
    std::mutex deadline_mutex;
    HeadDeadlines deadlines;
    std::int64_t head_deadline_ms = 10000;
    std::condition_variable watch_wake;
    bool watch_stop = false;
    std::thread watch;
};

namespace {

MHD_Result queue(MHD_Connection* connection, int status, const void* data, std::size_t size,
                 const char* type, bool is_page = false) {
    // The library copies the bytes before this call returns, so callers may pass a local string or
    // vector. The cast only meets the C signature.
    MHD_Response* response =
        MHD_create_response_from_buffer(size, const_cast<void*>(data), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    if (is_page) {
        // Everything not listed is refused by the browser: scripts and requests go to this server
        // only, and blob: admits pictures that the script builds from fetched bytes.
        MHD_add_response_header(response, "Content-Security-Policy",
                                "default-src 'none'; script-src 'self'; style-src "
                                "'unsafe-inline'; img-src 'self' blob:; connect-src 'self'; "
                                "form-action 'none'; frame-ancestors 'none'");
    }
    // HTTP wants a 401 answer to name the scheme that would be accepted.
    if (status == MHD_HTTP_UNAUTHORIZED)
        MHD_add_response_header(response, MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Bearer");
    const MHD_Result result =
        MHD_queue_response(connection, static_cast<unsigned>(status), response);
    // Gives up only this function's reference. A queued response is kept by the library until it
    // is sent, and one that could not be queued is freed here.
    MHD_destroy_response(response);
    return result;
}

MHD_Result queue_text(MHD_Connection* connection, int status, const char* text) {
    return queue(connection, status, text, std::strlen(text), "text/plain; charset=utf-8");
}

MHD_Result queue_png(MHD_Connection* connection, const std::vector<std::uint8_t>& png) {
    return queue(connection, MHD_HTTP_OK, png.data(), png.size(), "image/png");
}

// Serves the cached picture while it is at most 1000 ms old, and otherwise tries for a newer one
// first. The wait for it runs on the server thread, so other connections are held up as well,
// which is why it is kept short.
MHD_Result answer_screen(WebServer::Worker& w, MHD_Connection* connection) {
    const std::int64_t now = monotonic_ms();
    if (w.screen_at_ms < 0 || now - w.screen_at_ms > screen_reuse_ms) {
        w.state->want_screen(w.screen_sequence, screen_wait_ms);
        ScreenRead read = w.state->read_screen();
        // Without a newer sequence the old picture is served again and its time stays as it was,
        // so the next request asks anew.
        if (read.pixels != nullptr && read.sequence > w.screen_sequence) {
            std::vector<std::uint8_t> png;
            const core::GreyView view{const_cast<std::uint8_t*>(read.pixels), read.width,
                                      read.height, read.width};
            if (platform::encode_grey_png(view, platform::png_fast_compression, png)) {
                // Encoded into a local vector and swapped in only on success, so a failed encoding
                // leaves the previous picture usable.
                w.screen_png.swap(png);
                w.screen_sequence = read.sequence;
                // The time from before the wait, so the wait counts towards the picture's age.
                w.screen_at_ms = now;
            }
        }
        w.state->release_screen(read);
    }
    // Reached only until the first successful encoding; from then on there is always some picture,
    // however old.
    if (w.screen_png.empty()) return queue_text(connection, 503, "No picture yet.\n");
    return queue_png(connection, w.screen_png);
}

// Copies the graph into the Worker's buffer, whose size was fixed in start, and encodes that copy.
// Nothing is cached, so each request encodes again.
MHD_Result answer_graph(WebServer::Worker& w, MHD_Connection* connection, bool magnitude) {
    int width = 0, rows = 0;
    if (!w.state->copy_graph(magnitude, w.graph.get(), w.graph_size, width, rows))
        return queue_text(connection, 404, "No graph yet.\n");
    std::vector<std::uint8_t> png;
    if (!platform::encode_grey_png(core::GreyView{w.graph.get(), width, rows, width},
                                   platform::png_fast_compression, png))
        return queue_text(connection, 500, "The picture could not be made.\n");
    return queue_png(connection, png);
}

// Looks in the cache first, then gets the file's path from the page state, reads the BMP and
// encodes it into the next slot. A cached picture is served without reading its file again until
// its slot is reused.
MHD_Result answer_sum_image(WebServer::Worker& w, MHD_Connection* connection, int number) {
    for (const auto& cached : w.sums) {
        if (cached.number == number && !cached.png.empty())
            return queue_png(connection, cached.png);
    }
    char path[400];
    if (!w.state->meteor_image(number, path, sizeof path))
        return queue_text(connection, 404, "No sum image of this meteor.\n");
    platform::ImageBuffer image;
    platform::BmpSettings settings;
    char error[200];
    if (!platform::import_bmp(path, image, settings, error, sizeof error))
        return queue_text(connection, 404, "The sum image could not be read.\n");
    WebServer::Worker::SumImage& slot = w.sums[w.next_sum];
    w.next_sum = (w.next_sum + 1) % sum_image_cache_size;
    // The encoder writes straight into the slot, so the old number is taken off first. If encoding
    // fails, the slot stays unclaimed and its bytes are not served as the former meteor's picture.
    slot.number = 0;
    if (!platform::encode_grey_png(image.view(), platform::png_fast_compression, slot.png))
        return queue_text(connection, 500, "The picture could not be made.\n");
    slot.number = number;
    return queue_png(connection, slot.png);
}

// The library calls this several times for a request with a body. *request_cls is null on the
// first call only; the Worker's address stored there is just a mark that the answer was already
// queued.
MHD_Result answer_request(WebServer::Worker& w, MHD_Connection* connection, const char* url,
                          const char* method, std::size_t* upload_data_size, void** request_cls) {
    // A body that still arrives after the answer was queued is thrown away.
    if (*request_cls != nullptr) {
        *upload_data_size = 0;
        return MHD_YES;
    }
    *request_cls = &w;
    if (const MHD_ConnectionInfo* socket =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT)) {
        // Done before any work on the answer, so that the time spent answering does not count
        // against the head deadline. The lock ends with this block, so a slow answer does not hold
        // up the watch thread.
        const std::lock_guard<std::mutex> lock(w.deadline_mutex);
        w.deadlines.head_received(
            static_cast<int>(reinterpret_cast<std::intptr_t>(socket->socket_context)) - 1);
    }
    const std::int64_t now = monotonic_ms();
    w.state->note_request(now);

    Request request;
    request.method = method;
    request.path = url;
    request.now_ms = now;
    bearer_token(
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION),
        &request.token, &request.token_size);
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    const bool chunked = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                     MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr;
    // Judged from the headers alone, before any body is read. A length made of zeros and spaces
    // means no body; "10" or "05" means there is one, since strspn stops at the first other
    // character.
    request.has_body =
        chunked || (length != nullptr && std::strspn(length, "0 ") != std::strlen(length));
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    request.client = client_key(info != nullptr ? info->client_addr : nullptr);

    AccessPolicy policy;
    policy.token = w.token.c_str();
    // The single place where access is decided: the limiter and the token go in, and a refusal
    // comes back as Resource::none with its status and text. The cases below rely on that and
    // check nothing more.
    const Route route = route_request(request, policy, w.limiter);
    switch (route.resource) {
    case Resource::none:
        return queue_text(connection, route.status, route.text);
    case Resource::page:
        return queue(connection, MHD_HTTP_OK, page_html(), std::strlen(page_html()),
                     "text/html; charset=utf-8", true);
    case Resource::script:
        return queue(connection, MHD_HTTP_OK, page_script(), std::strlen(page_script()),
                     "text/javascript; charset=utf-8");
    case Resource::state: {
        w.state->copy_state(*w.copy);
        // Built from the private copy, so the text is not assembled from the shared state while
        // that may change.
        const std::string json = state_json(*w.copy);
        return queue(connection, MHD_HTTP_OK, json.data(), json.size(),
                     "application/json; charset=utf-8");
    }
    case Resource::screen:
        return answer_screen(w, connection);
    case Resource::threshold_graph:
        return answer_graph(w, connection, false);
    case Resource::magnitude_graph:
        return answer_graph(w, connection, true);
    case Resource::meteor_image:
        return answer_sum_image(w, connection, route.meteor_number);
    }
    // Reached only by a resource without a case above; the library then closes the connection.
    // Leaving out a default lets the compiler warn of a missing case.
    return MHD_NO;
}

// libmicrohttpd's request callback. Short memory closes the connection (no exception leaves it).
MHD_Result answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                  const char* /*version*/, const char* /*upload_data*/,
                  std::size_t* upload_data_size, void** request_cls) {
    try {
        return answer_request(*static_cast<WebServer::Worker*>(cls), connection, url, method,
                              upload_data_size, request_cls);
    } catch (const std::bad_alloc&) {
        return MHD_NO;
    }
}

// The port the socket listens on (the system's choice for port 0), else `asked`.
int bound_port(int fd, int asked) {
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    // Asked of the socket itself because with port 0 only the system knows the number it chose.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size) != 0) return asked;
    if (storage.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    if (storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    return asked;
}

// libmicrohttpd's connection notification: a new connection gets its head deadline (its slot + 1
// as the socket's context), a closed one frees it.
void notify_connection(void* cls, MHD_Connection* connection, void** socket_context,
                       MHD_ConnectionNotificationCode code) {
    auto& w = *static_cast<WebServer::Worker*>(cls);
    const std::lock_guard<std::mutex> lock(w.deadline_mutex);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        // Stored as slot + 1 because the context is a pointer that is null when unset: slot 0 is
        // kept as 1, and no slot (-1) as null. Readers subtract 1 to get back the same value.
        const int slot =
            info != nullptr ? w.deadlines.opened(info->connect_fd, monotonic_ms()) : -1;
        *socket_context = reinterpret_cast<void*>(static_cast<std::intptr_t>(slot + 1));
    } else {
        w.deadlines.closed(static_cast<int>(reinterpret_cast<std::intptr_t>(*socket_context)) - 1);
        *socket_context = nullptr;
    }
}

// libmicrohttpd's end of a request: the deadline runs again for the connection's next head.
void notify_completed(void* cls, MHD_Connection* connection, void** /*request_cls*/,
                      MHD_RequestTerminationCode /*code*/) {
    auto& w = *static_cast<WebServer::Worker*>(cls);
    const MHD_ConnectionInfo* socket =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (socket == nullptr) return;
    const std::lock_guard<std::mutex> lock(w.deadline_mutex);
    w.deadlines.answered(static_cast<int>(reinterpret_cast<std::intptr_t>(socket->socket_context)) -
                             1,
                         monotonic_ms());
}

// The listening socket on address:port; -1 with errno set when it cannot be had.
int listen_on(const char* address, int port) {
    sockaddr_storage storage{};
    socklen_t size = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    // Only numeric addresses are accepted, IPv4 tried before IPv6, so starting never waits for a
    // name lookup. Both pointers refer to the same storage, and the family set in the branch taken
    // tells the later calls which form it holds.
    if (inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        size = sizeof *v4;
    } else if (inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        size = sizeof *v6;
    } else {
        // Set by hand so that the caller, which prints strerror(errno), has a reason to show for
        // an unreadable address too.
        errno = EINVAL;
        return -1;
    }
    const int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    // Lets a restarted program bind the port while connections of the former run still linger in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Keeps an IPv6 socket to IPv6, so that the any-address does not take IPv4 connections as
    // well, whatever the system's default is.
    if (storage.ss_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || listen(fd, 32) != 0) {
        // close may change errno, and the caller reports the error of bind or listen.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

WebServer::WebServer() = default;

// A std::thread destroyed while joinable ends the program, so the watch must be joined before the
// Worker goes.
WebServer::~WebServer() {
    stop();
}

// Returns false only when no page is served, and then the Worker is gone again. A failed watch
// thread does not count: the page runs on and returns true. Since it stops a running server first,
// it may be called again with new settings.
bool WebServer::start(const WebSettings& settings, PageState& state, core::MessageSink& log) {
    stop();
    try {
        worker_ = std::make_unique<Worker>();
        worker_->token = settings.token;
        worker_->graph_size = state.graph_bytes();
        worker_->graph.reset(new std::uint8_t[worker_->graph_size > 0 ? worker_->graph_size : 1]);
    } catch (const std::bad_alloc&) {
        worker_.reset();
        core::report(log, "WARNING: No web page: not enough memory!\n");
        return false;
    }
    worker_->state = &state;
    worker_->head_deadline_ms = settings.head_deadline_ms;
    // A colon occurs only in IPv6 addresses. It decides the library's flag here and the brackets
    // in the logged address below.
    const bool v6 = std::strchr(settings.address, ':') != nullptr;
    const int fd = listen_on(settings.address, settings.port);
    if (fd < 0) {
        core::report(log,
                     "WARNING: Could not start the web page on %s port %i: %s, the night goes "
                     "on without it!\n",
                     settings.address, settings.port, std::strerror(errno));
        worker_.reset();
        return false;
    }
    // One internal thread serves all connections, which the unlocked parts of the Worker depend
    // on. poll has no fixed upper limit on descriptor numbers, as select has.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL;
    if (v6) flags |= MHD_USE_IPv6;
    // The port argument is 0 because the socket passed in is already bound. The options are read
    // as C variadic arguments, which are not converted to the expected type, so each cast must
    // match what its option reads, and MHD_OPTION_END must close the list.
    daemon_ = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &answer, worker_.get(), MHD_OPTION_LISTEN_SOCKET, fd,
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(web_connection_limit),
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(web_connections_per_client),
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(web_idle_timeout_s),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<std::size_t>(web_request_memory_bytes),
        MHD_OPTION_NOTIFY_CONNECTION, &notify_connection, worker_.get(),
        MHD_OPTION_NOTIFY_COMPLETED, &notify_completed, worker_.get(), MHD_OPTION_END);
    if (daemon_ == nullptr) {
        // Saved before the report can change it. It may be 0, in which case a fixed text stands in
        // for strerror.
        const int error = errno;
        core::report(log,
                     "WARNING: Could not start the web page on %s port %i: %s, the night goes "
                     "on without it!\n",
                     settings.address, settings.port,
                     error != 0 ? std::strerror(error) : "server start failed");
        worker_.reset();
        return false;
    }
    try {
        // Connections accepted before this thread runs are not missed: notify_connection has
        // recorded them, and the first look finds them.
        worker_->watch = std::thread(&WebServer::watch_deadlines, this);
    } catch (const std::system_error&) {
        // Idle connections are still closed by the library's own timeout.
        core::report(log, "WARNING: The web page runs without its request deadline!\n");
    }
    port_ = bound_port(fd, settings.port);
    core::report(log, v6 ? "Web page on http://[%s]:%i/\n" : "Web page on http://%s:%i/\n",
                 settings.address, port_);
    return true;
}

// Holds the mutex except while waiting, so a descriptor listed as overdue cannot be closed and its
// number reused before the shutdown: the close notification needs the same mutex. shutdown ends
// the traffic but leaves the descriptor to the library, which owns it.
void WebServer::watch_deadlines() {
    Worker& w = *worker_;
    std::unique_lock<std::mutex> lock(w.deadline_mutex);
    while (!w.watch_stop) {
        // Looks every 250 ms, so a 10000 ms deadline is enforced by about 10250 ms. An early wake
        // needs no test; it merely causes one look more.
        w.watch_wake.wait_for(lock, std::chrono::milliseconds(deadline_watch_ms));
        int fds[HeadDeadlines::capacity];
        const int n =
            w.deadlines.overdue(monotonic_ms(), w.head_deadline_ms, fds, HeadDeadlines::capacity);
        // The server sees the socket end and closes the connection in its own thread.
        for (int i = 0; i < n; ++i) ::shutdown(fds[i], SHUT_RDWR);
    }
}

// Does nothing when nothing runs, so start and the destructor may call it freely. port_ keeps its
// last value; running() tells whether it still applies.
void WebServer::stop() {
    if (worker_ != nullptr && worker_->watch.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(worker_->deadline_mutex);
            // Set under the mutex, so the notification cannot fall unnoticed between the watch's
            // test of the flag and its wait.
            worker_->watch_stop = true;
        }
        worker_->watch_wake.notify_all();
        // Joined after the lock is released: the watch must take the mutex again to leave its
        // wait, and holding it here would block both threads for good.
        worker_->watch.join();
    }
    if (daemon_ != nullptr) {
        // Closing the remaining connections calls notify_connection, which still uses the Worker,
        // so the Worker is freed only after this returns.
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
    }
    worker_.reset();
}

} // namespace stelor::web
