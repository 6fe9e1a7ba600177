// Static or moving: stars and hot pixels stay put from frame to frame, meteors move. A candidate
// that lies where a candidate of the previous frame lay (closer than the slowest meteor moves in
// one frame) or on a remembered static object is static; the static objects are remembered for
// half a second after their last sighting, so a star that blinks below the candidate threshold
// for a few frames stays static.
#pragma once

#include <cstdint>

#include "stelor/detect/candidate.h"
#include "stelor/detect/scale_grid.h"

namespace stelor::detect {

// The static object list holds at most this many entries.
constexpr int max_static_objects = 99;

struct StaticObject {
    std::int32_t pixel = 0;
    float x = 0.0f;
    float y = 0.0f;
    int lifetime = 0; // frames left
};

// What persists between frames: the static objects and the previous frame's candidates.
struct StaticMemory {
    StaticObject objects[max_static_objects];
    int object_count = 0;
    Candidate previous[max_candidates];
    int previous_count = 0;
};

struct SplitSettings {
    float minimum_velocity_px_s = 0.0f; // v_min = H * MinimumMeteorVelocity / FrameSize
    float newest_interval_s = 0.0f;     // newest frame interval of the time source
    int frame_rate = 0;                 // frames per second; 10 when 0 or less (not yet known)
};

struct SplitCounts {
    int moving = 0;
    int static_count = 0;
};

// Loop step 12, first part (split_static): marks each candidate moving or static, reorders the
// list in place with the moving ones first (each group in its old order), keeps the list as the
// previous frame's, ages the static objects and records the static candidates among them with a
// lifetime of half the frame rate. The minimum step is (v_min * newest interval)^2 squared pixels;
// the distance to a previous candidate is multiplied by the local scale at the candidate.
SplitCounts split_static(Candidate* candidates, int count, StaticMemory& memory,
                         const SplitSettings& settings, const ScaleGrid& scale);

// Panel text every DisplayRefreshRate frames: "%3i dyn /%3i st".
void format_split_text(const SplitCounts& counts, char* text, int size);

} // namespace stelor::detect
