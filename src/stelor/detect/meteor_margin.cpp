/*
 * Tracks past noise maxima in a ring and counts frames since the last regions, so that a meteor's
 * faint ends can be kept out of the maximum.
 */
#include "stelor/detect/meteor_margin.h"

namespace stelor::detect {

void begin_margin_frame(MeteorMargin& margin, float maximum) {
    if (maximum < margin.last_maximum) {
        for (float& m : margin.maximum_before) m = 0.0f;
    }
    if (margin.frames_since_regions < meteor_margin_frames) ++margin.frames_since_regions;
}

float maximum_before_margin(const MeteorMargin& margin) {
    // The slot at next is the one remember_maximum overwrites: read before that call it holds the
    // maximum of twelve frames ago, read after it that of eleven.
    return margin.maximum_before[margin.next];
}

void remember_maximum(MeteorMargin& margin, float maximum) {
    margin.maximum_before[margin.next] = maximum;
    margin.next = (margin.next + 1) % meteor_margin_frames;
}

bool in_margin_after_regions(const MeteorMargin& margin) {
    return margin.frames_since_regions < meteor_margin_frames;
}

void end_margin_frame(MeteorMargin& margin, int regions, float maximum) {
    if (regions > 0) margin.frames_since_regions = 0;
    margin.last_maximum = maximum;
}

} // namespace stelor::detect
