// The meteor margin of the noise statistics. A meteor is too faint for a region in the frames
// before its first region (while its light rises) and after its last (while it fades), yet its
// moving pixels there score just below T. Taken as noise, they raise the maximum noise to almost
// T, and the next threshold update lifts T by up to (RecognitionThreshold - 1) / 3 of itself;
// with a meteor in every update period (an outburst) T climbs from meteor to meteor and the
// fainter meteors are lost. So the frames of a margin before and after a meteor's regions do not
// feed the maximum: when regions appear, the maximum goes back to its value from before the margin;
// for the margin after regions end, the current noise is not taken into it. The noise frames are
// counted as before, so the threshold updates keep their pace.
#pragma once

namespace stelor::detect {

// Frames of the margin on either side of the frames with regions (about half a second).
constexpr int meteor_margin_frames = 12;

struct MeteorMargin {
    // The maximum noise before each of the last frames took its noise; next is the oldest.
    float maximum_before[meteor_margin_frames] = {};
    int next = 0;
    float last_maximum = 0.0f;                       // the maximum after the previous frame
    int frames_since_regions = meteor_margin_frames; // frames since the last one with regions
};

// At the start of a frame's noise statistics, with the maximum noise as it stands: a maximum
// below the previous frame's was reset since (a threshold update or the start of recognition),
// and the values remembered from before the reset are dropped.
void begin_margin_frame(MeteorMargin& margin, float maximum);

// The maximum noise from before the last meteor_margin_frames frames took their noise (0 for
// frames before a reset): what the maximum goes back to when regions appear.
float maximum_before_margin(const MeteorMargin& margin);

// Remembers the maximum before this frame takes its noise.
void remember_maximum(MeteorMargin& margin, float maximum);

// True while the frame lies in the margin after the last frame with regions (a frame with
// regions has none).
bool in_margin_after_regions(const MeteorMargin& margin);

// At the end of a frame's noise statistics: its region count and the maximum it leaves.
void end_margin_frame(MeteorMargin& margin, int regions, float maximum);

} // namespace stelor::detect
