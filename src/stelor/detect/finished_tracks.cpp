/*
 * Drops due tracks from the table by closing the gap, so the remaining ones keep their order.
 */
#include "stelor/detect/finished_tracks.h"

namespace stelor::detect {

void remove_track(TrackTable& table, int i) {
    if (i < 0 || i >= table.count) return;
    for (int k = i + 1; k < table.count; ++k) table.tracks[k - 1] = table.tracks[k];
    --table.count;
}

int retire_finished_tracks(TrackTable& table, int frame_counter) {
    int removed = 0;
    for (int i = 0; i < table.count;) {
        if (!track_finished(table.tracks[i], frame_counter)) {
            ++i;
            continue;
        }
        // The index stays put because the next track has just moved into this slot.
        remove_track(table, i);
        ++removed;
    }
    return removed;
}

} // namespace stelor::detect
