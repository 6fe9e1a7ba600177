// Tracking: the regions of each frame are linked with the open tracks. Every track predicts where
// it should be now (a one-point track searches a ring between the slowest and the fastest meteor
// step, a longer one extrapolates its mean speed); tracks and regions that are each other's
// nearest within the search ring are matched and the track grows by the region; every region
// left over opens a new track while fewer than ten are open.
#pragma once

#include "common/astro/mapping_state.h"
#include "common/astro/plate.h"
#include "common/core/civil_time.h"
#include "stelor/config/config_record.h"
#include "stelor/detect/candidate.h"
#include "stelor/detect/detection_signals.h"
#include "stelor/detect/meteor_track.h"
#include "stelor/detect/point_brightness.h"
#include "stelor/detect/scale_grid.h"

namespace stelor::detect {

// Region distance markers.
constexpr float unassigned_distance = 999.0f;

struct TrackingSettings {
    float minimum_velocity_px_s = 0.0f; // v_min = H * MinimumMeteorVelocity / FrameSize
    float maximum_velocity_px_s = 0.0f; // v_max = H * MaximumMeteorVelocity / FrameSize
    int frame_buffer_count = 50;        // FrameBufferCount: most points of a track
    int minimum_frame_count = 3;        // MinimumFrameCount
    bool ntsc = false;                  // VideoSignalType NTSC (else PAL)
    bool ping_moving = false;           // SendSerialPing with type B
    bool saving = false;                // any of the meteor images or SaveMeteorClip
    int pre_frames = 0;                 // SavePreFrameCount
    int post_frames = 0;                // SavePostFrameCount
};

// The settings from the configuration for a frame height of H pixels.
TrackingSettings tracking_settings(const config::Config& config, int height);

// The pixel velocity of an angular velocity: H * degrees per second / FrameSize; 0 without a
// field size.
float pixel_velocity(float deg_per_s, int height, int frame_size_deg);

// The current frame as tracking sees it.
struct TrackingFrame {
    int frame_counter = 0;              // F
    float seconds = 0.0f;               // t, seconds within the minute
    const char* time_text = "";         // "hh:mm:ss"
    const float* intervals_s = nullptr; // frame intervals of the time source, newest first
    int interval_count = 0;
};

// Point brightness (the pixel sums, always) and, with a plate (equatorial coordinates only), the
// magnitudes and sky positions.
struct TrackPhotometry {
    const astro::Plate* plate = nullptr;      // null: pixel sums only
    astro::MappingState* mapping = nullptr;   // the camera's mapping
    const core::CivilTime* instant = nullptr; // the frame's date and time
    const BackgroundRing* ring = nullptr;
    const std::uint8_t* work_frame = nullptr; // W x H
    int width = 0;
    int height = 0;
};

// Prediction of one open track for frame F at time t: the predicted position and search ring.
void predict_track(MeteorTrack& track, const TrackingFrame& frame, const TrackingSettings& settings,
                   const ScaleGrid& scale);

// Loop step 13 (track): links the r regions at the front of the candidate list with the open
// tracks of the table: prediction, mutual nearest-neighbour matching (tracks of two or more points
// first), extension of the matched tracks, the B ping when a track reaches MinimumFrameCount
// points, the saving marks and windows, and new tracks for the regions left over. photometry
// measures the points' pixel sums, and with its plate (none without equatorial coordinates) their
// magnitudes and sky positions. With image saving configured every track of at least
// MinimumFrameCount points is marked, also while another meteor is followed or waits for its
// images; its own window is save-until frame = max(latest frame + SavePostFrameCount, finish
// frame) and frames to save = latest - first frame + SavePreFrameCount + 1 + SavePostFrameCount,
// at most FrameBufferCount.
void track(Candidate* candidates, int regions, TrackTable& table, const TrackingFrame& frame,
           const TrackingSettings& settings, const ScaleGrid& scale,
           const TrackPhotometry* photometry, DetectionSignals& signals);

} // namespace stelor::detect
