#include "stelor/meteor/satellite_filter.h"

#include <cmath>
#include <cstdio>

namespace stelor::meteor {

namespace {

// Position tolerance of a continuation, pixels.
constexpr double position_tolerance_px = 3.0;
// Velocity tolerance of a track: the share of its speed by which a light's speed may change, and
// the position error (pixels) behind its velocity, divided by the time the velocity spans.
constexpr double velocity_tolerance_share = 0.2;
constexpr double velocity_error_px = 1.0;
// A track this long gives the light its velocity; a shorter one (a strobe) leaves the velocity of
// the whole string of tracks since the light's first point.
constexpr double own_velocity_span_s = 1.0;

// t2 - t1 for two times within the minute that lie less than 30 s apart.
double seconds_between(double t1, double t2) {
    double d = t2 - t1;
    while (d > 30.0) d -= 60.0;
    while (d <= -30.0) d += 60.0;
    return d;
}

double velocity_tolerance(double vx, double vy, double span_s) {
    return velocity_tolerance_share * std::hypot(vx, vy) + velocity_error_px / span_s;
}

// True when every point of the track lies within edge_px of the picture's border.
bool along_edge(const SlowLightTrack& track, const SatelliteSettings& settings) {
    if (settings.width <= 0 || settings.height <= 0) return false;
    const double right = settings.width - 1 - settings.edge_px;
    const double bottom = settings.height - 1 - settings.edge_px;
    for (int i = 0; i < track.n; ++i) {
        const double x = track.x[i], y = track.y[i];
        if (x > settings.edge_px && x < right && y > settings.edge_px && y < bottom) return false;
    }
    return true;
}

void forget(SatelliteMemory& memory, int i) {
    for (int k = i + 1; k < memory.count; ++k) memory.lights[k - 1] = memory.lights[k];
    --memory.count;
}

// The light a track continues, -1 for none: of those it fits, the one it starts nearest to.
// The two velocities agree within their tolerances, and each carries the light from its last
// point to the track's first one within its tolerance.
int continued_light(const SatelliteMemory& memory, const SlowLightTrack& track,
                    const TrackMotion& m, const SatelliteSettings& settings) {
    const double memory_frames = settings.memory_s * settings.frame_rate_hz;
    const double track_tolerance = velocity_tolerance(m.vx_px_per_s, m.vy_px_per_s, m.span_s);
    int best = -1;
    double best_miss = 0.0;
    for (int i = 0; i < memory.count; ++i) {
        const SlowLight& l = memory.lights[i];
        if (std::fabs(static_cast<double>(track.first_frame - l.last_frame)) > memory_frames)
            continue;
        const double dv = std::hypot(m.vx_px_per_s - l.vx_px_per_s, m.vy_px_per_s - l.vy_px_per_s);
        if (dv > track_tolerance + l.v_tolerance_px_per_s) continue;
        const double dt = seconds_between(l.last_seconds, track.seconds[0]);
        const double gap_x = m.first_x - l.last_x, gap_y = m.first_y - l.last_y;
        const double miss = std::hypot(gap_x - l.vx_px_per_s * dt, gap_y - l.vy_px_per_s * dt);
        const double own_miss = std::hypot(gap_x - m.vx_px_per_s * dt, gap_y - m.vy_px_per_s * dt);
        if (miss > position_tolerance_px + l.v_tolerance_px_per_s * std::fabs(dt) ||
            own_miss > position_tolerance_px + track_tolerance * std::fabs(dt))
            continue;
        if (best < 0 || miss < best_miss) {
            best = i;
            best_miss = miss;
        }
    }
    return best;
}

// The light now ends where the track ends.
void extend_light(SlowLight& l, const SlowLightTrack& track, const TrackMotion& m) {
    l.elapsed_s += seconds_between(l.last_seconds, track.seconds[track.n - 1]);
    l.last_frame = track.last_frame;
    l.last_seconds = track.seconds[track.n - 1];
    l.last_x = m.last_x;
    l.last_y = m.last_y;
    if (m.span_s >= own_velocity_span_s || m.span_s >= l.elapsed_s) {
        l.vx_px_per_s = m.vx_px_per_s;
        l.vy_px_per_s = m.vy_px_per_s;
        l.v_tolerance_px_per_s = velocity_tolerance(l.vx_px_per_s, l.vy_px_per_s, m.span_s);
    } else {
        l.vx_px_per_s = (l.last_x - l.origin_x) / l.elapsed_s;
        l.vy_px_per_s = (l.last_y - l.origin_y) / l.elapsed_s;
        l.v_tolerance_px_per_s = velocity_tolerance(l.vx_px_per_s, l.vy_px_per_s, l.elapsed_s);
    }
}

void remember_light(SatelliteMemory& memory, const SlowLightTrack& track, const TrackMotion& m,
                    bool accepted, bool reported) {
    if (memory.count == SatelliteMemory::capacity) {
        int oldest = 0;
        for (int i = 1; i < memory.count; ++i)
            if (memory.lights[i].last_frame < memory.lights[oldest].last_frame) oldest = i;
        forget(memory, oldest);
    }
    SlowLight& l = memory.lights[memory.count++];
    l.last_frame = track.last_frame;
    l.last_seconds = track.seconds[track.n - 1];
    l.last_x = m.last_x;
    l.last_y = m.last_y;
    l.origin_x = m.first_x;
    l.origin_y = m.first_y;
    l.elapsed_s = m.span_s;
    l.vx_px_per_s = m.vx_px_per_s;
    l.vy_px_per_s = m.vy_px_per_s;
    l.v_tolerance_px_per_s = velocity_tolerance(m.vx_px_per_s, m.vy_px_per_s, m.span_s);
    l.accepted = accepted;
    l.reported = reported;
}

} // namespace

TrackMotion fit_track_motion(const SlowLightTrack& track) {
    TrackMotion m;
    if (track.n < 2 || track.x == nullptr || track.y == nullptr || track.seconds == nullptr)
        return m;
    // Times relative to the first point, unwrapped across a minute change.
    double sum_t = 0.0, sum_tt = 0.0, sum_x = 0.0, sum_y = 0.0, sum_tx = 0.0, sum_ty = 0.0;
    double t = 0.0, previous = track.seconds[0];
    for (int i = 0; i < track.n; ++i) {
        double s = track.seconds[i];
        if (s < previous - 30.0) s += 60.0;
        t += s - previous;
        previous = s;
        sum_t += t;
        sum_tt += t * t;
        sum_x += track.x[i];
        sum_y += track.y[i];
        sum_tx += t * track.x[i];
        sum_ty += t * track.y[i];
    }
    const double n = track.n;
    const double d = n * sum_tt - sum_t * sum_t;
    if (t <= 0.0 || d <= 0.0) return m;
    m.vx_px_per_s = (n * sum_tx - sum_t * sum_x) / d;
    m.vy_px_per_s = (n * sum_ty - sum_t * sum_y) / d;
    const double x0 = (sum_x - m.vx_px_per_s * sum_t) / n;
    const double y0 = (sum_y - m.vy_px_per_s * sum_t) / n;
    m.first_x = x0;
    m.first_y = y0;
    m.last_x = x0 + m.vx_px_per_s * t;
    m.last_y = y0 + m.vy_px_per_s * t;
    m.span_s = t;
    m.valid = true;
    return m;
}

SatelliteVerdict judge_slow_light(SatelliteMemory& memory, const SlowLightTrack& track,
                                  bool accepted, int frame_counter,
                                  const SatelliteSettings& settings) {
    const double forget_frames =
        settings.memory_s * settings.frame_rate_hz + settings.frame_buffer_count + 3;
    for (int i = 0; i < memory.count;) {
        if (frame_counter - memory.lights[i].last_frame > forget_frames) {
            forget(memory, i);
        } else {
            ++i;
        }
    }
    SatelliteVerdict v;
    const TrackMotion m = fit_track_motion(track);
    if (!m.valid) return v;
    v.speed_deg_per_s = std::hypot(m.vx_px_per_s, m.vy_px_per_s) * settings.degrees_per_pixel;
    if (v.speed_deg_per_s >= settings.slow_speed_deg_per_s) return v;

    const bool edge = along_edge(track, settings);
    const int i = continued_light(memory, track, m, settings);
    if (i >= 0) {
        SlowLight& l = memory.lights[i];
        extend_light(l, track, m);
        // The first accepted track of a light whose earlier tracks were all rejected may be a
        // slow meteor that faded for a moment: it is kept unless the light has lasted long.
        v.drop = accepted && (l.accepted || l.elapsed_s >= settings.long_track_s || edge);
        l.accepted = l.accepted || accepted;
        v.report = v.drop && !l.reported;
        if (v.report) l.reported = true;
        return v;
    }
    const bool lasting = m.span_s >= settings.long_track_s;
    v.drop = accepted && (lasting || edge);
    v.report = v.drop;
    remember_light(memory, track, m, accepted, v.report);
    return v;
}

void format_satellite_line(char* text, std::size_t size, const SatelliteLineValues& v) {
    std::snprintf(text, size,
                  "%s satellite or aircraft (%5.3f,%5.3f>%5.3f,%5.3f) %.1f\370/s dropped\n",
                  v.time_text, v.x0, v.y0, v.x1, v.y1, v.speed_deg_per_s);
}

} // namespace stelor::meteor
