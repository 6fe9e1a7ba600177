// The queue of recorded meteors whose images wait to be saved: saved one after the other in the
// order they were recorded, each when its save-until frame has come.
#include <gtest/gtest.h>

#include "stelor/detect/save_queue.h"

namespace {

using namespace stelor::detect;

PendingSave meteor(int number, int save_until_frame) {
    PendingSave m;
    m.number = number;
    m.save_until_frame = save_until_frame;
    m.frames_to_save = 20;
    return m;
}

// The first meteor is due at its save-until frame; the second, due earlier, waits for it and is
// due as soon as the first is saved; the third is due at its own frame.
TEST(SaveQueue, SavesInTheOrderOfRecording) {
    SaveSchedule s;
    EXPECT_EQ(next_save_due(s, 100), nullptr);
    ASSERT_TRUE(queue_save(s, meteor(1, 110)));
    ASSERT_TRUE(queue_save(s, meteor(2, 108)));
    ASSERT_TRUE(queue_save(s, meteor(3, 115)));
    EXPECT_EQ(next_save_due(s, 108), nullptr);
    const PendingSave* due = next_save_due(s, 110);
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->number, 1);
    drop_next_save(s);
    due = next_save_due(s, 110);
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->number, 2);
    EXPECT_EQ(due->save_until_frame, 108);
    drop_next_save(s);
    EXPECT_EQ(next_save_due(s, 114), nullptr);
    ASSERT_NE(next_save_due(s, 115), nullptr);
    EXPECT_EQ(next_save_due(s, 115)->number, 3);
    drop_next_save(s);
    EXPECT_EQ(s.count, 0);
    drop_next_save(s); // nothing left: stays empty
    EXPECT_EQ(s.count, 0);
}

// A full queue takes no more meteors and keeps those it holds.
TEST(SaveQueue, AFullQueueRefusesTheNextMeteor) {
    SaveSchedule s;
    for (int i = 0; i < max_pending_saves; ++i) ASSERT_TRUE(queue_save(s, meteor(i + 1, 50 + i)));
    EXPECT_FALSE(queue_save(s, meteor(99, 40)));
    EXPECT_EQ(s.count, max_pending_saves);
    EXPECT_EQ(s.pending[max_pending_saves - 1].number, max_pending_saves);
    EXPECT_EQ(next_save_due(s, 50)->number, 1);
}

} // namespace
