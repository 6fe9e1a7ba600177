/*
 * Holds the arithmetic for judging a finished track and for choosing and sizing what is saved of
 * it. The functions work on their arguments alone, and the result of scale_cell serves to look up
 * the local scale that is_meteor multiplies its limits with.
 */
#include "stelor/meteor/meteor_acceptance.h"

#include <algorithm>
#include <cmath>

namespace stelor::meteor {

int scale_cell(float x, float y, int width, int cell_count) {
    if (cell_count <= 0) return 0;
    // NaN and infinity go to cell 0, since converting them to int is undefined. Doubles keep huge
    // coordinates from overflowing before the clamp.
    const double cx = std::isfinite(x) ? std::max(0.0, std::floor(x / 4.0)) : 0.0;
    const double cy = std::isfinite(y) ? std::max(0.0, std::floor(y / 4.0)) : 0.0;
    const double columns = std::max(1, width / 4);
    // The column is limited first, so that x beyond the right edge stays in its row. With width
    // 384, pixel (10, 9) gives 2 * 96 + 2 = 194.
    const double index = std::min(cy * columns + std::min(cx, columns - 1.0), cell_count - 1.0);
    return static_cast<int>(index);
}

bool is_meteor(const AcceptanceInputs& in) {
    if (in.points < in.minimum_frame_count || in.points < 1) return false;
    if (in.points == 1) return true;
    const double v = in.velocity_deg_per_s;
    return v > in.local_scale * in.minimum_velocity_deg_per_s &&
           v < in.local_scale * in.maximum_velocity_deg_per_s;
}

int next_track_to_save(const int* point_counts, int count, int from, int minimum_frame_count) {
    for (int i = from + 1; i < count; ++i)
        if (point_counts[i] >= minimum_frame_count) return i;
    return -1;
}

SaveWindow save_window(int first_frame, int latest_frame, int finish_frame, int pre_frames,
                       int post_frames, int frame_buffer_count) {
    SaveWindow w;
    w.save_until_frame = std::max(latest_frame + post_frames, finish_frame);
    w.frames_to_save =
        std::min((latest_frame - first_frame) + pre_frames + 1 + post_frames, frame_buffer_count);
    return w;
}

} // namespace stelor::meteor
