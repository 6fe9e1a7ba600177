// The request-head deadlines on plain data: a connection waiting for its head too long is listed
// once, one being answered is not, and the deadline runs again after each answer.
#include "stelor/web/head_deadline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using stelor::web::HeadDeadlines;

std::vector<int> overdue(HeadDeadlines& d, std::int64_t now_ms) {
    int fds[HeadDeadlines::capacity];
    const int n = d.overdue(now_ms, 1000, fds, HeadDeadlines::capacity);
    return std::vector<int>(fds, fds + n);
}

TEST(HeadDeadlines, OnlyConnectionsWaitingForTheirHeadTooLongAreOverdue) {
    HeadDeadlines d;
    const int slow = d.opened(7, 0);
    const int quick = d.opened(8, 0);
    const int later = d.opened(9, 600);
    d.head_received(quick);
    EXPECT_EQ(overdue(d, 1000), std::vector<int>{});
    EXPECT_EQ(overdue(d, 1001), std::vector<int>{7});
    EXPECT_EQ(overdue(d, 5000), (std::vector<int>{9})); // the slow one is listed once
    // An answered keep-alive connection has the deadline again for its next head.
    d.answered(quick, 4000);
    EXPECT_EQ(overdue(d, 5000), std::vector<int>{});
    EXPECT_EQ(overdue(d, 5001), std::vector<int>{8});
    d.closed(slow);
    d.closed(later);
    EXPECT_EQ(d.opened(10, 6000), slow); // a freed slot is taken again
    EXPECT_EQ(overdue(d, 6500), std::vector<int>{});
}

TEST(HeadDeadlines, AFullTableGivesNoSlotAndBadSlotsAreIgnored) {
    HeadDeadlines d;
    for (int i = 0; i < HeadDeadlines::capacity; ++i) ASSERT_EQ(d.opened(100 + i, 0), i);
    EXPECT_EQ(d.opened(5, 0), -1);
    for (int bad : {-1, HeadDeadlines::capacity}) {
        d.head_received(bad);
        d.answered(bad, 0);
        d.closed(bad);
    }
    int fds[4];
    EXPECT_EQ(d.overdue(2000, 1000, fds, 4), 4); // no more than there is room for
    EXPECT_EQ(fds[0], 100);
}

} // namespace
