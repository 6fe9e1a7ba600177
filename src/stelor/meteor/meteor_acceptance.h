// The decision whether a finished track is a meteor, and the hand-over of the image saving when a
// track marked for saving is rejected.
#pragma once

namespace stelor::meteor {

// Index of the 4 x 4-pixel cell of the scale grid at pixel (x, y) of a frame width pixels wide:
// floor(y/4) * (width/4) + floor(x/4), kept within the grid's cell_count cells.
int scale_cell(float x, float y, int width, int cell_count);

// What the decision needs.
struct AcceptanceInputs {
    int points = 0;                          // n
    int minimum_frame_count = 1;             // MinimumFrameCount
    double velocity_deg_per_s = 0.0;         // image velocity, or the fitted angular velocity
    double local_scale = 1.0;                // scale grid value at the middle point (1 without one)
    double minimum_velocity_deg_per_s = 0.0; // MinimumMeteorVelocity
    double maximum_velocity_deg_per_s = 0.0; // MaximumMeteorVelocity
};

// A track is a meteor when it has at least MinimumFrameCount points and, with more than one
// point, its velocity lies strictly between the local scale times the minimum and the maximum
// meteor velocity. A single point reaching the minimum count is accepted without velocity test.
bool is_meteor(const AcceptanceInputs& in);

// Finds the track that takes over the saving from the rejected track at index from: the first
// later track (index > from, of count tracks with point_counts[i] points) with at least
// minimum_frame_count points; -1 when there is none.
int next_track_to_save(const int* point_counts, int count, int from, int minimum_frame_count);

// The saving window of a track marked for saving.
struct SaveWindow {
    int save_until_frame = 0; // max(latest frame + post frames, finish frame)
    int frames_to_save = 0;   // latest - first + pre + 1 + post, at most the frame buffer count
};

SaveWindow save_window(int first_frame, int latest_frame, int finish_frame, int pre_frames,
                       int post_frames, int frame_buffer_count);

} // namespace stelor::meteor
