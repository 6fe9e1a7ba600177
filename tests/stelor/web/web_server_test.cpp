// The web page's server on the loopback network with clients from several of its addresses: the
// slow clients of one address cannot take the page from the others, a connection that sends no
// whole request head is closed at the deadline, and wrong tokens from other addresses never keep
// the right one out.
#include "stelor/web/web_server.h"

#include "stelor/web/token_check.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using stelor::web::PageState;
using stelor::web::WebServer;
using stelor::web::WebSettings;

struct Quiet final : core::MessageSink {
    void message(const char* text) override { all += text; }
    std::string all;
};

const char* const token = "0123456789abcdef-token";

// A connection to the page from 127.0.0.`last_byte`; -1 when it cannot be made.
int connect_from(int last_byte, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000000u | static_cast<unsigned>(last_byte));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    timeval bound{30, 0}; // a bound on a hang, not a pace
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    return fd;
}

// The status of a whole request for `path` from 127.0.0.`last_byte` (0: no answer).
int status_of(int last_byte, int port, const char* path, const char* bearer = nullptr) {
    const int fd = connect_from(last_byte, port);
    if (fd < 0) return 0;
    std::string request =
        std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    if (bearer != nullptr) request += std::string("Authorization: Bearer ") + bearer + "\r\n";
    request += "\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
    close(fd);
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}

// True when the server closes the connection within a bound of 30 s.
bool closed_by_server(int fd) {
    pollfd p{fd, POLLIN, 0};
    char byte;
    return poll(&p, 1, 30000) == 1 && recv(fd, &byte, 1, 0) <= 0;
}

class WebServerTest : public ::testing::Test {
  protected:
    void start(int head_deadline_ms) {
        ASSERT_TRUE(state_.allocate(64, 48, 16, 4));
        WebSettings settings;
        settings.port = 0;
        settings.token = token;
        settings.head_deadline_ms = head_deadline_ms;
        ASSERT_TRUE(server_.start(settings, state_, log_)) << log_.all;
        port_ = server_.port();
        ASSERT_GT(port_, 0);
    }
    void TearDown() override {
        server_.stop();
        for (int fd : held_) close(fd);
    }
    // A connection that sends the start of a request head and nothing more.
    int slow_client(int last_byte) {
        const int fd = connect_from(last_byte, port_);
        if (fd >= 0) {
            send(fd, "GET /state.json HTTP/1.1\r\nHo", 28, MSG_NOSIGNAL);
            held_.push_back(fd);
        }
        return fd;
    }

    PageState state_;
    WebServer server_;
    Quiet log_;
    int port_ = 0;
    std::vector<int> held_;
};

TEST_F(WebServerTest, SlowClientsOfOneAddressLeaveThePageToTheOthers) {
    start(60000);
    // More slow connections than the page has room for, from a few addresses.
    for (int address = 2; address < 10; ++address)
        for (int i = 0; i < 20; ++i) slow_client(address);
    EXPECT_EQ(status_of(1, port_, "/"), 200);
    EXPECT_EQ(status_of(12, port_, "/state.json", token), 200);
}

TEST_F(WebServerTest, AConnectionWithoutAWholeHeadIsClosedAtTheDeadline) {
    start(300);
    const int slow = slow_client(2);
    ASSERT_GE(slow, 0);
    EXPECT_TRUE(closed_by_server(slow));
    // A connection that sends its head in time is answered.
    EXPECT_EQ(status_of(3, port_, "/"), 200);
}

TEST_F(WebServerTest, WrongTokensFromOtherAddressesNeverKeepTheRightOneOut) {
    start(60000);
    for (int address = 10; address < 30; ++address)
        for (int i = 0; i < stelor::web::client_wrong_token_burst; ++i)
            EXPECT_EQ(status_of(address, port_, "/state.json", "wrong-wrong-wrong-wrong"), 401);
    EXPECT_EQ(status_of(10, port_, "/state.json", token), 429); // its own tries are used up
    EXPECT_EQ(status_of(1, port_, "/state.json", token), 200);
}

} // namespace
