// The evaluation trigger: a track whose finish frame has come (three frames after its latest
// point, or when it holds FrameBufferCount points) leaves the track table in that frame.
#pragma once

#include "stelor/detect/meteor_track.h"
#include "stelor/detect/tracking.h"

namespace stelor::detect {

// True when track t is due for evaluation in frame F (finish frame <= F).
inline bool track_finished(const MeteorTrack& t, int frame_counter) {
    return t.finish_frame <= frame_counter;
}

// Loop step 13, after track: removes every finished track from the table (the table is
// compacted, order kept) and returns how many left. Without the meteor evaluation, a finished
// track is not reported, claims no meteor and nothing is saved of it.
int retire_finished_tracks(TrackTable& table, int frame_counter);

} // namespace stelor::detect
