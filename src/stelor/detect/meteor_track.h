// A followed moving object: the points of its regions frame by frame and, once it is evaluated,
// its sky positions, fitted trail and the evaluation results. Up to ten are followed at once in
// the track table.
#pragma once

#include <cstdint>

namespace stelor::detect {

// Tracks followed at the same time.
constexpr int max_tracks = 10;
// Points a track can hold (FrameBufferCount is at most 300; one spare).
constexpr int max_track_points = 301;

struct MeteorTrack {
    char first_time[20] = {};                  // time text "hh:mm:ss" of the first point
    char last_time[20] = {};                   // time text of the latest point
    std::int32_t points = 0;                   // n, 1..FrameBufferCount
    std::int32_t used_points = 0;              // points kept by the trail fit
    std::int32_t members = 0;                  // largest member count of a region in the track
    std::int32_t frame[max_track_points] = {}; // frame counter of each point
    float x[max_track_points] = {};            // pixels
    float y[max_track_points] = {};
    float magnitude[max_track_points] = {}; // with equatorial coordinates
    float pixel_sum[max_track_points] = {}; // background-subtracted sum behind the magnitude
    std::int32_t background = 0;            // local background at the first point
    float brightest = 0.0f;                 // smallest magnitude of the track
    float seconds[max_track_points] = {};   // within the minute; may exceed 60 across a minute
    float peak_score = 0.0f;                // the region with the highest score
    float peak_x = 0.0f;
    float peak_y = 0.0f;
    float first_direction_deg = 0.0f; // direction of the first region
    float predicted_x = 0.0f;         // expected position in the current frame
    float predicted_y = 0.0f;
    float minimum_radius = 0.0f; // search ring around the prediction, pixels
    float maximum_radius = 0.0f;
    std::int32_t finish_frame = 0;     // frame counter at which the track is evaluated
    std::int32_t save = 0;             // 1: the track's images are to be saved
    std::int32_t save_until_frame = 0; // while marked: when its last frame to save is in the ring
    std::int32_t frames_to_save = 0;   // while marked: its frames before, in and after the track
    std::int32_t best_region = 0;      // tracking: nearest region
    float best_distance = 0.0f;        // tracking: distance to it (999 none, 0 matched)
    float angular_velocity_deg_s = 0.0f;
    float ra_hours[max_track_points] = {}; // per point
    float dec_deg[max_track_points] = {};
    float fitted_ra_hours[max_track_points] = {}; // on the fitted trail
    float fitted_dec_deg[max_track_points] = {};
    std::int32_t rejected[max_track_points] = {}; // 1: the trail fit dropped the point
    // Results of the evaluation.
    float accuracy_deg = 0.0f; // rms distance of the used points from the fitted trail
    char shower[4] = {};       // shower code, "SPO" when none
    float expected_angular_velocity_deg_s = 0.0f;
    float radiant_distance_deg = 0.0f;
};

struct TrackTable {
    MeteorTrack tracks[max_tracks];
    int count = 0;
};

// Removes track i, moving the following tracks up one place.
void remove_track(TrackTable& table, int i);

} // namespace stelor::detect
