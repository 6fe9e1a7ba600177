/*
 * Labels a candidate static when it repeats a position of the previous frame or sits on a
 * remembered static object, and moving otherwise. The split first reads the memory left by the
 * call before, then replaces its candidate list and ages and renews its objects, so it has to run
 * once per frame, in frame order, on the same memory.
 */
#include "stelor/detect/static_split.h"

#include <cstdio>

namespace stelor::detect {

namespace {

bool near_previous(const Candidate& c, const StaticMemory& memory, float min_step_sq, float f) {
    for (int i = 0; i < memory.previous_count; ++i) {
        const float dx = c.x - memory.previous[i].x;
        const float dy = c.y - memory.previous[i].y;
        // Squares on both sides avoid a root: dx = 3, dy = 4 and f = 2 give 100, which is near
        // only if the minimum step exceeds 10.
        if ((dx * dx + dy * dy) * f * f < min_step_sq) return true;
    }
    return false;
}

bool on_static_object(const Candidate& c, const StaticMemory& memory) {
    for (int i = 0; i < memory.object_count; ++i) {
        const float dx = c.x - memory.objects[i].x;
        const float dy = c.y - memory.objects[i].y;
        // A squared radius of 2 takes in the diagonal neighbour (1 + 1) but not a pixel two
        // columns away (4).
        if (dx * dx + dy * dy <= 2.0f) return true;
    }
    return false;
}

void age_static_objects(StaticMemory& memory) {
    for (int i = 0; i < memory.object_count; ++i) {
        if (--memory.objects[i].lifetime > 0) continue;
        // The last entry moves into the freed place and is aged when the loop reaches it again.
        memory.objects[i] = memory.objects[memory.object_count - 1];
        --memory.object_count;
        --i;
    }
}

void remember_static(const Candidate& c, StaticMemory& memory, int lifetime) {
    for (int i = 0; i < memory.object_count; ++i) {
        // A known pixel only has its lifetime renewed and keeps its stored position; a
        // neighbouring pixel gets an entry of its own.
        if (memory.objects[i].pixel == c.pixel) {
            memory.objects[i].lifetime = lifetime;
            return;
        }
    }
    if (memory.object_count >= max_static_objects) return;
    StaticObject& o = memory.objects[memory.object_count++];
    o.pixel = c.pixel;
    o.x = c.x;
    o.y = c.y;
    o.lifetime = lifetime;
}

} // namespace

SplitCounts split_static(Candidate* candidates, int count, StaticMemory& memory,
                         const SplitSettings& settings, const ScaleGrid& scale) {
    if (count < 0) count = 0;
    // The previous-frame list doubles as scratch space and holds no more than this; surplus
    // candidates are neither marked nor reordered.
    if (count > max_candidates) count = max_candidates;
    const float step = settings.minimum_velocity_px_s * settings.newest_interval_s;
    const float min_step_sq = step * step;
    SplitCounts counts;
    for (int i = 0; i < count; ++i) {
        Candidate& c = candidates[i];
        c.moving = 1;
        if (min_step_sq > 0.0f && near_previous(c, memory, min_step_sq, scale_at(scale, c.x, c.y)))
            c.moving = 0;
        if (c.moving && on_static_object(c, memory)) c.moving = 0;
        if (c.moving) ++counts.moving;
    }
    counts.static_count = count - counts.moving;

    // Stable: moving first, then static, through the previous-frame list as scratch space.
    int k = 0;
    for (int pass = 1; pass >= 0; --pass)
        for (int i = 0; i < count; ++i)
            if (candidates[i].moving == pass) memory.previous[k++] = candidates[i];
    for (int i = 0; i < count; ++i) candidates[i] = memory.previous[i];
    memory.previous_count = count;

    // Ageing comes before recording, so objects seen now keep their full lifetime: at 25 frames
    // per second they get 12 and still match in the 12 frames that follow.
    age_static_objects(memory);
    const int rate = settings.frame_rate > 0 ? settings.frame_rate : 10;
    for (int i = counts.moving; i < count; ++i) remember_static(candidates[i], memory, rate / 2);
    return counts;
}

void format_split_text(const SplitCounts& counts, char* text, int size) {
    if (size <= 0) return;
    std::snprintf(text, static_cast<std::size_t>(size), "%3i dyn /%3i st", counts.moving,
                  counts.static_count);
}

} // namespace stelor::detect
