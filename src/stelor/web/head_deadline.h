// The request-head deadline of the web page's connections: a connection that has not sent a whole
// request head within the deadline of its start (or of the end of its last request) is closed,
// so that clients that send their heads a byte at a time cannot hold every connection. Plain
// data: the server thread marks the events and closes what `overdue` lists.
#pragma once

#include <cstdint>

namespace stelor::web {

class HeadDeadlines {
  public:
    static constexpr int capacity = 256; // at least the server's connection limit

    // A new connection with socket `fd` at `now_ms`; its slot (for the other calls), or -1 when
    // every slot is taken (the connection then has no deadline).
    int opened(int fd, std::int64_t now_ms);
    // The connection of `slot` has sent a whole request head: no deadline while it is answered.
    void head_received(int slot);
    // Its request was answered at `now_ms`: the deadline runs again for the next head.
    void answered(int slot, std::int64_t now_ms);
    // The connection is closed; its slot is free again.
    void closed(int slot);

    // Writes into `fds` (room for `room`) the sockets of the connections waiting for a head for
    // more than `deadline_ms` at `now_ms`; returns how many. Each is listed once.
    int overdue(std::int64_t now_ms, std::int64_t deadline_ms, int* fds, int room);

  private:
    struct Slot {
        int fd = -1; // -1: free
        std::int64_t since_ms = 0;
        bool waiting = false; // waiting for a request head
    };
    Slot slots_[capacity];
};

} // namespace stelor::web
