/*
 * A fixed array serves as a first-in, first-out queue: index 0 is the next meteor to save, and
 * next_save_due returns a pointer into the array, so its data must be used before drop_next_save
 * moves the others up.
 */
#include "stelor/detect/save_queue.h"

namespace stelor::detect {

bool queue_save(SaveSchedule& schedule, const PendingSave& meteor) {
    if (schedule.count < 0) schedule.count = 0;
    if (schedule.count >= max_pending_saves) return false;
    schedule.pending[schedule.count++] = meteor;
    return true;
}

const PendingSave* next_save_due(const SaveSchedule& schedule, int frame_counter) {
    if (schedule.count <= 0) return nullptr;
    const PendingSave& next = schedule.pending[0];
    return frame_counter >= next.save_until_frame ? &next : nullptr;
}

void drop_next_save(SaveSchedule& schedule) {
    if (schedule.count <= 0) return;
    for (int i = 1; i < schedule.count; ++i) schedule.pending[i - 1] = schedule.pending[i];
    --schedule.count;
}

} // namespace stelor::detect
