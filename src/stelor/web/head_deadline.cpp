/*
 * Slots of a fixed table hold a connection's timer: opening or answering starts it, a received
 * head stops it, and the overdue scan stops those it lists.
 */
#include "stelor/web/head_deadline.h"

namespace stelor::web {

int HeadDeadlines::opened(int fd, std::int64_t now_ms) {
    for (int i = 0; i < capacity; ++i) {
        if (slots_[i].fd >= 0) continue;
        slots_[i] = Slot{fd, now_ms, true};
        return i;
    }
    // The other calls ignore a slot of -1.
    return -1;
}

void HeadDeadlines::head_received(int slot) {
    if (slot >= 0 && slot < capacity) slots_[slot].waiting = false;
}

void HeadDeadlines::answered(int slot, std::int64_t now_ms) {
    if (slot < 0 || slot >= capacity || slots_[slot].fd < 0) return;
    slots_[slot].waiting = true;
    slots_[slot].since_ms = now_ms;
}

void HeadDeadlines::closed(int slot) {
    if (slot >= 0 && slot < capacity) slots_[slot] = Slot{};
}

int HeadDeadlines::overdue(std::int64_t now_ms, std::int64_t deadline_ms, int* fds, int room) {
    int count = 0;
    for (Slot& s : slots_) {
        // Sockets that found no room keep waiting, so a later call can list them.
        if (count == room) break;
        // From since_ms 1000 with a deadline of 5000, 6000 is still in time and 6001 is overdue.
        if (s.fd < 0 || !s.waiting || now_ms - s.since_ms <= deadline_ms) continue;
        fds[count++] = s.fd;
        s.waiting = false; // closing it is under way; its close frees the slot
    }
    return count;
}

} // namespace stelor::web
