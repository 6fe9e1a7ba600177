/*
 * Checks KeyQueue: first in, first out, a fixed capacity, the answer after input ends, and waking
 * a reader on another thread.
 */
#include "common/platform/key_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/platform/key_codes.h"

namespace {

TEST(KeyQueue, KeepsOrderAndReportsWaitingKeys) {
    platform::KeyQueue q;
    EXPECT_FALSE(q.has_key());
    EXPECT_EQ(q.pop(0), platform::key_none);
    q.push('a');
    q.push(platform::key_esc);
    EXPECT_TRUE(q.has_key());
    EXPECT_EQ(q.pop(), 'a');
    EXPECT_EQ(q.pop(), platform::key_esc);
    EXPECT_FALSE(q.has_key());
}

TEST(KeyQueue, DropsKeysBeyondCapacity) {
    platform::KeyQueue q;
    for (int i = 0; i < 300; ++i) q.push(i);
    // Keys 256 to 299 are the ones lost: a full queue refuses new keys and keeps the old.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(q.pop(0), i);
    EXPECT_EQ(q.pop(0), platform::key_none);
}

TEST(KeyQueue, EndedInputAnswersEnterAfterTheLastKey) {
    platform::KeyQueue q;
    q.push('y');
    q.close_input();
    EXPECT_EQ(q.pop(), 'y');
    // The Enter given after the end is not a queued key, so has_key() stays false.
    EXPECT_FALSE(q.has_key());
    EXPECT_EQ(q.pop(), platform::key_enter);
    EXPECT_EQ(q.pop(-1), platform::key_enter);
}

TEST(KeyQueue, WakesAWaitingReader) {
    platform::KeyQueue q;
    std::thread writer([&] { q.push('x'); });
    EXPECT_EQ(q.pop(5000), 'x');
    writer.join();
}

} // namespace
