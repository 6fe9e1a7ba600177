// Satellites and aircraft: a slow light that crosses the field for tens of seconds is followed as
// a string of tracks along one line (a track stops at FrameBufferCount points, and a light that
// fades or blinks starts a new one after each gap). The filter remembers the recent slow tracks
// and tells the meteor evaluation which finished track belongs to such a light: one that stays lit
// longer than a slow meteor does, one that creeps along the picture's border, or one that
// continues a remembered track's line and speed. A meteor is faster, or lies on another line, or
// moves at another speed, and is kept.
#pragma once

#include <cstddef>

namespace stelor::meteor {

// The rule's limits. The speeds are angular: pixels per second times degrees_per_pixel.
struct SatelliteSettings {
    double degrees_per_pixel = 30.0 / 288.0; // FrameSize / H (FrameSize comes from the plate with
                                             // sky coordinates)
    double frame_rate_hz = 25.0;             // nominal: 25 (PAL) or 29.97 (NTSC)
    int frame_buffer_count = 100;            // FrameBufferCount: the longest track, frames
    // Satellites cross at 0.3-3 deg/s, aircraft at up to about 5 deg/s; a track at this speed or
    // faster is never taken for one.
    double slow_speed_deg_per_s = 5.0;
    // A slow track lit this long is a satellite or an aircraft by itself: a meteor that slow lasts
    // a second or two.
    double long_track_s = 3.0;
    // How long after its last point a slow track is remembered: longer than an aircraft's strobe
    // interval (0.9-1.6 s) with missed blinks, and than the pause between the tracks of a
    // satellite that moves little faster than the slowest meteor (its light stays mostly static).
    double memory_s = 10.0;
    // A light that enters or leaves the picture slowly shows part of its image at the border,
    // whose centre creeps along it; a slow track that lies this close to the border all along
    // (pixels, in a picture of width x height) is such a light. 0 x 0: no picture, no test.
    double edge_px = 4.0;
    int width = 0;
    int height = 0;
};

// A remembered slow light: where its last track ended, how fast it moved, and whether it has been
// reported.
struct SlowLight {
    int last_frame = 0;       // frame counter of the last point
    float last_seconds = 0.f; // its time within the minute
    double last_x = 0.0;      // fitted position of the last point, pixels
    double last_y = 0.0;
    double origin_x = 0.0; // fitted position of its first track's first point
    double origin_y = 0.0;
    double elapsed_s = 0.0;   // time from the origin to the last point
    double vx_px_per_s = 0.0; // velocity, pixels per second
    double vy_px_per_s = 0.0;
    double v_tolerance_px_per_s = 0.0; // how far the velocity may be off
    bool accepted = false; // one of its tracks was accepted (recorded as a meteor or dropped)
    bool reported = false; // its "satellite or aircraft" line has been logged
};

// The recent slow lights, in the order they were first seen; when it is full, a new light takes
// the place of the one whose last point is oldest.
struct SatelliteMemory {
    static constexpr int capacity = 16;
    SlowLight lights[capacity];
    int count = 0;
};

// A finished track as the filter sees it: its points and the frames of its first and last point.
struct SlowLightTrack {
    int n = 0;
    const float* x = nullptr; // pixels
    const float* y = nullptr;
    const float* seconds = nullptr; // within the minute; may exceed 60 across a minute change
    int first_frame = 0;
    int last_frame = 0;
};

// The straight-line motion of a track: a least-squares fit of x and y against time.
struct TrackMotion {
    bool valid = false;                  // at least two points at different times
    double first_x = 0.0, first_y = 0.0; // fitted positions at the first and last point's time
    double last_x = 0.0, last_y = 0.0;
    double span_s = 0.0; // last time - first time
    double vx_px_per_s = 0.0;
    double vy_px_per_s = 0.0;
};

// Fits x(t) and y(t) with straight lines over the track's points (times unwrapped across a minute
// change: a time more than 30 s below its predecessor gets 60 s added).
TrackMotion fit_track_motion(const SlowLightTrack& track);

// What the filter says about a finished track.
struct SatelliteVerdict {
    bool drop = false;   // an accepted track that belongs to a satellite or aircraft
    bool report = false; // the first dropped track of its light: log it
    double speed_deg_per_s = 0.0;
};

// Takes a finished track (accepted: the meteor evaluation would record it) in the frame
// frame_counter. A track of at least two points slower than slow_speed_deg_per_s is a slow light:
// - it continues a remembered light when it starts within memory_s of that light's last point
//   (before it as well, for a track that overlapped it), the two velocities agree, and each of
//   them carries the light's last point to the track's first one within 3 pixels plus its
//   tolerance times the time in between. A velocity's tolerance is a fifth of its speed plus
//   1 pixel over the time it was measured over (the error of a short track's velocity). The
//   light then ends where the track ends;
// - otherwise it becomes a new light, which lasts long_track_s or longer.
// An accepted track is dropped when it lasts long_track_s, lies along the picture's border, or when
// it continues a light of which a track was accepted before or which has lasted long_track_s with
// it (a slow meteor that fades for a moment leaves a rejected track and one accepted one); the
// first dropped track of a light is reported. Lights whose last point lies memory_s plus the
// longest track behind frame_counter are forgotten.
SatelliteVerdict judge_slow_light(SatelliteMemory& memory, const SlowLightTrack& track,
                                  bool accepted, int frame_counter,
                                  const SatelliteSettings& settings);

// Values of the line of a dropped light.
struct SatelliteLineValues {
    const char* time_text = ""; // first time text of the track
    double x0 = 0.0, y0 = 0.0;  // normalised first point
    double x1 = 0.0, y1 = 0.0;  // normalised last point
    double speed_deg_per_s = 0.0;
};

// Formats "%s satellite or aircraft (%5.3f,%5.3f>%5.3f,%5.3f) %.1f\xF8/s dropped\n".
void format_satellite_line(char* text, std::size_t size, const SatelliteLineValues& v);

} // namespace stelor::meteor
