/*
 * Drops due tracks from the table in place, keeping the order of the rest.
 */
#include "stelor/detect/finished_tracks.h"

namespace stelor::detect {

void remove_track(TrackTable& table, int i) {
    if (i < 0 || i >= table.count) return;
    for (int k = i + 1; k < table.count; ++k) table.tracks[k - 1] = table.tracks[k];
    --table.count;
}

int retire_finished_tracks(TrackTable& table, int frame_counter, SaveSchedule& save) {
    int removed = 0;
    for (int i = 0; i < table.count;) {
        MeteorTrack& t = table.tracks[i];
        if (!track_finished(t, frame_counter)) {
            ++i;
            continue;
        }
        // Must precede remove_track: t refers to slot i, which afterwards holds the next track.
        // For that reason i does not advance either.
        if (t.save) save.save_until_frame = 0;
        remove_track(table, i);
        ++removed;
    }
    return removed;
}

} // namespace stelor::detect
