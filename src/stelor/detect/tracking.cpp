/*
 * Links the moving regions of successive frames into meteor tracks. For each frame, track predicts
 * where the open tracks should be, pairs tracks and regions as mutual nearest neighbours, extends
 * the paired tracks and opens new ones from the regions left over. The pairing works through the
 * distance fields of both sides: unassigned_distance means free and 0 means taken, so they must be
 * reset before the first round. Tracks are not removed here; their finish frame and saving window
 * are only recorded in them.
 */
#include "stelor/detect/tracking.h"

#include <cmath>
#include <cstring>

#include "common/astro/photometry.h"
#include "common/astro/pixel_to_sky.h"
#include "stelor/output/serial_ping.h"

namespace stelor::detect {

namespace {

constexpr float ntsc_frame_s = 0.0333667f; // 1 / 29.97
// Both steps are a little shorter than a frame (0.04 s in PAL, about 0.0334 s in NTSC); they are
// added when the clock has not moved on, so that the times of a track keep rising.
constexpr float pal_stalled_step_s = 0.039f;
constexpr float ntsc_stalled_step_s = 0.032f;

// Only 1 means yes; other nonzero values count as no.
bool yes(int value) {
    return value == 1;
}

// Adds up the newest intervals, index 0 being the latest. A count beyond the stored intervals is
// cut to them, so the sum is then too short a time rather than a read past the end; a count of 0
// or less gives 0.
float interval_sum(const TrackingFrame& frame, int count) {
    if (frame.intervals_s == nullptr) return 0.0f;
    if (count > frame.interval_count) count = frame.interval_count;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) sum += frame.intervals_s[i];
    return sum;
}

float newest_interval(const TrackingFrame& frame) {
    return interval_sum(frame, 1);
}

void copy_text(char* to, std::size_t size, const char* from) {
    std::strncpy(to, from != nullptr ? from : "", size - 1);
    // strncpy writes no end mark when the text fills the buffer, so the last byte is set here;
    // size must be at least 1.
    to[size - 1] = '\0';
}

// Pixel sum of point i and, with a plate, its magnitude and sky position; the brightest
// magnitude follows.
void measure_point(MeteorTrack& t, int i, const TrackPhotometry& p) {
    // The background is the one measured when the track was opened, so open_track has to set it
    // before it measures point 0.
    const float sum =
        point_pixel_sum(p.work_frame, p.width, p.height, *p.ring, t.x[i], t.y[i], t.background);
    t.pixel_sum[i] = sum;
    if (p.plate == nullptr) return;
    t.magnitude[i] = astro::star_magnitude(*p.plate, sum);
    // A smaller magnitude is brighter, and point 0 sets the starting value.
    if (i == 0 || t.magnitude[i] < t.brightest) t.brightest = t.magnitude[i];
    astro::pixel_to_sky(*p.plate, *p.mapping, *p.instant, t.x[i], t.y[i], t.dec_deg[i],
                        t.ra_hours[i]);
}

// One round of mutual nearest neighbours between the unmatched tracks of a group and the regions
// not yet taken. Returns the number of pairs matched.
int match_round(Candidate* regions, int r, TrackTable& table, bool one_point) {
    // Whatever is still free forgets its choice of the last round, because the partner it wanted
    // may be taken by now. A distance of 0 is kept and shuts the pair out of further rounds.
    for (int k = 0; k < table.count; ++k)
        if (table.tracks[k].best_distance > 0.0f)
            table.tracks[k].best_distance = unassigned_distance;
    for (int j = 0; j < r; ++j)
        if (regions[j].distance > 0.0f) regions[j].distance = unassigned_distance;

    for (int k = 0; k < table.count; ++k) {
        MeteorTrack& t = table.tracks[k];
        if ((t.points == 1) != one_point || t.best_distance == 0.0f) continue;
        for (int j = 0; j < r; ++j) {
            Candidate& c = regions[j];
            if (c.distance == 0.0f) continue;
            const float dx = c.x - t.predicted_x, dy = c.y - t.predicted_y;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d >= t.maximum_radius) continue;
            // A one-point track also has an inner limit: a region that has moved less than the
            // slowest meteor would is not its continuation.
            if (one_point && d <= t.minimum_radius) continue;
            // Both sides note their nearest partner in the same pass. The strict comparison lets
            // the lower index win when distances are equal.
            if (d < t.best_distance) {
                t.best_distance = d;
                t.best_region = j;
            }
            if (d < c.distance) {
                c.distance = d;
                c.track = k;
            }
        }
    }

    // A pair counts only when each side chose the other. Say track A is 3 px from region 1 and 6
    // px from region 2, and track B 2 px and 5 px: both want region 1, which chooses B. In the
    // next round A gets region 2, if its radius allows 6 px.
    int matched = 0;
    for (int k = 0; k < table.count; ++k) {
        MeteorTrack& t = table.tracks[k];
        if ((t.points == 1) != one_point) continue;
        if (t.best_distance <= 0.0f || t.best_distance >= unassigned_distance) continue;
        Candidate& c = regions[t.best_region];
        if (c.track != k || c.distance <= 0.0f || c.distance >= unassigned_distance) continue;
        t.best_distance = 0.0f;
        c.distance = 0.0f;
        ++matched;
    }
    return matched;
}

void extend_track(MeteorTrack& t, const Candidate& c, const TrackingFrame& frame,
                  const TrackingSettings& settings, const TrackPhotometry* photometry) {
    // Needs at least one point and room for another; track checks the room before it calls this.
    const int i = t.points;
    const float previous = t.seconds[i - 1];
    float seconds = frame.seconds;
    // The seconds restart at 0 each minute. After 59.97 a reading of 0.01 is stored as 60.01, so
    // times past 60 are normal within a track. Otherwise the clock has stalled: after 12.40 a
    // second 12.40 is stored as 12.439 in PAL.
    if (seconds < previous + 0.02f) {
        if (seconds < 10.0f && previous > 50.0f)
            seconds += 60.0f;
        else
            seconds = previous + (settings.ntsc ? ntsc_stalled_step_s : pal_stalled_step_s);
    }
    t.frame[i] = frame.frame_counter;
    t.x[i] = c.x;
    t.y[i] = c.y;
    t.seconds[i] = seconds;
    t.rejected[i] = 0;
    t.points = i + 1;
    if (photometry != nullptr) measure_point(t, i, *photometry);
    if (c.score > t.peak_score) {
        t.peak_score = c.score;
        t.peak_x = c.x;
        t.peak_y = c.y;
    }
    copy_text(t.last_time, sizeof t.last_time, frame.time_text);
    if (c.members > t.members) t.members = c.members;
    // The track stays open for three more frames, but not beyond the last frame at which its first
    // one is still among the newest frame_buffer_count. With first frame 100 and 60 buffers the
    // limit is 159, so a point at frame 158 gives 159 instead of 161.
    const int limit = t.frame[0] - 1 + settings.frame_buffer_count;
    t.finish_frame = frame.frame_counter + 3 < limit ? frame.frame_counter + 3 : limit;
}

void open_track(MeteorTrack& t, const Candidate& c, const TrackingFrame& frame,
                const TrackPhotometry* photometry) {
    // The slot may still hold an earlier track, so all its fields go back to their defaults first.
    t = MeteorTrack{};
    t.points = 1;
    t.frame[0] = frame.frame_counter;
    t.x[0] = c.x;
    t.y[0] = c.y;
    t.seconds[0] = frame.seconds;
    t.rejected[0] = 0;
    copy_text(t.first_time, sizeof t.first_time, frame.time_text);
    copy_text(t.last_time, sizeof t.last_time, frame.time_text);
    t.members = c.members;
    t.peak_score = c.score;
    t.peak_x = c.x;
    t.peak_y = c.y;
    t.first_direction_deg = c.direction;
    t.finish_frame = frame.frame_counter + 3;
    t.best_distance = unassigned_distance;
    if (photometry != nullptr) {
        // Measured once at the first point and kept for the whole track, so the pixel sums of its
        // points are comparable.
        t.background = point_background(photometry->work_frame, photometry->width,
                                        photometry->height, *photometry->ring, c.x, c.y, false);
        measure_point(t, 0, *photometry);
    }
}

// The B ping when the track has just reached MinimumFrameCount points, then the saving mark and
// the track's window.
void ping_and_save(MeteorTrack& t, bool grown, const TrackingSettings& settings,
                   DetectionSignals& signals) {
    // Without the test of grown, a track that waits at exactly the minimum count would ping again
    // in each frame without a match.
    if (grown && settings.ping_moving && t.points == settings.minimum_frame_count)
        signals.ping(output::ping_event_text('B'));
    if (t.points >= settings.minimum_frame_count && settings.saving) t.save = 1;
    // Once set, the mark stays, and the window below follows the latest point in every further
    // frame.
    if (!t.save) return;
    const int latest = t.frame[t.points - 1];
    const int until = latest + settings.post_frames;
    t.save_until_frame = until > t.finish_frame ? until : t.finish_frame;
    // With first frame 100, latest 109, 5 frames before and 10 after, the window is 9 + 5 + 1 + 10
    // = 25 frames, saved at frame 119. The cap is needed because the ring holds no more than
    // frame_buffer_count frames.
    int frames = (latest - t.frame[0]) + settings.pre_frames + 1 + settings.post_frames;
    if (frames > settings.frame_buffer_count) frames = settings.frame_buffer_count;
    t.frames_to_save = frames;
}

} // namespace

// The frame size in degrees spans the image height: 10 degrees per second at 576 rows and 48
// degrees are 120 pixels per second. A value of 0 or less gives 0, and a maximum velocity of 0
// leaves a one-point track no search radius.
float pixel_velocity(float deg_per_s, int height, int frame_size_deg) {
    if (frame_size_deg <= 0 || deg_per_s <= 0.0f) return 0.0f;
    return static_cast<float>(height) * deg_per_s / static_cast<float>(frame_size_deg);
}

TrackingSettings tracking_settings(const config::Config& config, int height) {
    TrackingSettings s;
    s.minimum_velocity_px_s =
        pixel_velocity(config.MinimumMeteorVelocity, height, config.FrameSize);
    s.maximum_velocity_px_s =
        pixel_velocity(config.MaximumMeteorVelocity, height, config.FrameSize);
    s.frame_buffer_count = config.FrameBufferCount > 0 ? config.FrameBufferCount : 1;
    // A track is extended only up to this count, so the clamp also keeps its point arrays in
    // bounds.
    if (s.frame_buffer_count > max_track_points) s.frame_buffer_count = max_track_points;
    s.minimum_frame_count = config.MinimumFrameCount > 0 ? config.MinimumFrameCount : 1;
    s.ntsc = config.VideoSignalType == config::signal_ntsc;
    s.ping_moving = yes(config.SendSerialPing) && output::ping_wanted(config.ping_mask, 'B');
    // One wanted image output is enough to have tracks marked for saving.
    s.saving = config.SaveSingleFrames == config::single_frames_yes ||
               config.SaveSingleFrames == config::single_frames_first ||
               yes(config.SaveMeteorBand) || yes(config.SaveSumImage) || yes(config.SaveMeteorClip);
    s.pre_frames = config.SavePreFrameCount > 0 ? config.SavePreFrameCount : 0;
    s.post_frames = config.SavePostFrameCount > 0 ? config.SavePostFrameCount : 0;
    return s;
}

void predict_track(MeteorTrack& t, const TrackingFrame& frame, const TrackingSettings& settings,
                   const ScaleGrid& scale) {
    // One point gives no direction, so the search area is a ring around it. It grows with the time
    // since that point: at scale 1 and 20 to 600 px/s it reaches from 0.8 to 24 px after 0.04 s,
    // and twice as far after a missed frame.
    if (t.points <= 1) {
        t.predicted_x = t.x[0];
        t.predicted_y = t.y[0];
        const float f = scale_at(scale, t.x[0], t.y[0]);
        const float s = interval_sum(frame, frame.frame_counter - t.frame[0]);
        t.minimum_radius = f * settings.minimum_velocity_px_s * s;
        t.maximum_radius = f * settings.maximum_velocity_px_s * s;
        return;
    }
    const int last = t.points - 1;
    const float x0 = t.x[0], y0 = t.y[0], t0 = t.seconds[0];
    const float x1 = t.x[last], y1 = t.y[last], t1 = t.seconds[last];
    float now = frame.seconds;
    // The time must not run backwards, or the prediction would fall behind the latest point. A new
    // minute adds 60; for any other step back NTSC assumes one frame more and PAL stays at the
    // latest time.
    if (now < t1) {
        if (now < 10.0f && t1 > 50.0f)
            now += 60.0f;
        else
            now = settings.ntsc ? t1 + ntsc_frame_s : t1;
    }
    const float dx = x1 - x0, dy = y1 - y0;
    const float dt = t1 - t0;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float f = scale_at(scale, x0, y0);
    const float low = f * settings.minimum_velocity_px_s, high = f * settings.maximum_velocity_px_s;
    // This also guards the divisions by dt and by u below.
    if (dt <= 0.0f || length <= 0.0f) {
        // No direction to extrapolate: search around the latest point.
        t.predicted_x = x1;
        t.predicted_y = y1;
        t.minimum_radius = 0.0f;
        const float ring = low * newest_interval(frame);
        // At least 4 px, so that a slow track is not lost through small errors of position.
        t.maximum_radius = ring > 4.0f ? ring : 4.0f;
        return;
    }
    const float u = length / dt;
    float clamped = u;
    if (clamped < low) clamped = low;
    if (clamped > high) clamped = high;
    // k stretches the way from the first to the latest point. After 30 px in 0.12 s (250 px/s) and
    // 0.04 s more, k is 1.333 and the prediction lies 40 px from the first point. If the upper
    // limit is 200 px/s, k shrinks by 0.8 to 1.067, which gives 32 px, the way at 200 px/s from
    // the start.
    const float k = ((now - t1) / dt + 1.0f) * (clamped / u);
    t.predicted_x = x0 + k * dx;
    t.predicted_y = y0 + k * dy;
    t.minimum_radius = 0.0f;
    const float ring = clamped * newest_interval(frame);
    t.maximum_radius = ring > 4.0f ? ring : 4.0f;
}

void track(Candidate* candidates, int regions, TrackTable& table, const TrackingFrame& frame,
           const TrackingSettings& settings, const ScaleGrid& scale,
           const TrackPhotometry* photometry, DetectionSignals& signals) {
    if (regions < 0) regions = 0;
    if (regions > max_candidates) regions = max_candidates;
    if (table.count > max_tracks) table.count = max_tracks;
    // Declared out here because photometry may point to it until the function ends.
    TrackPhotometry sums_only;
    if (photometry != nullptr && (photometry->ring == nullptr || photometry->work_frame == nullptr))
        photometry = nullptr;
    // The plate is usable only together with mapping and instant; if one is missing, the plate is
    // cleared in a copy and measure_point stops after the pixel sum.
    if (photometry != nullptr && (photometry->plate == nullptr || photometry->mapping == nullptr ||
                                  photometry->instant == nullptr)) {
        sums_only = *photometry;
        sums_only.plate = nullptr;
        photometry = &sums_only;
    }

    for (int j = 0; j < regions; ++j) {
        candidates[j].distance = unassigned_distance;
        candidates[j].track = -1;
    }
    for (int k = 0; k < table.count; ++k) {
        // Prediction comes before the matching, which reads the predicted position and the radii.
        predict_track(table.tracks[k], frame, settings, scale);
        table.tracks[k].best_distance = unassigned_distance;
        table.tracks[k].best_region = -1;
    }

    // Tracks with a known direction choose first, and one-point tracks get what they leave. Each
    // round that goes on has used up at least one pair, so the loops end.
    while (match_round(candidates, regions, table, false) > 0) {
    }
    while (match_round(candidates, regions, table, true) > 0) {
    }

    const int open = table.count;
    for (int k = 0; k < open; ++k) {
        MeteorTrack& t = table.tracks[k];
        bool grown = false;
        // A full track gets no further point, yet its region stays taken and therefore does not
        // open a second track for the same meteor.
        if (t.best_distance == 0.0f && t.best_region >= 0 &&
            t.points < settings.frame_buffer_count) {
            extend_track(t, candidates[t.best_region], frame, settings, photometry);
            grown = true;
        }
        ping_and_save(t, grown, settings, signals);
    }

    // When the table is full, the remaining regions are dropped for this frame.
    for (int j = 0; j < regions && table.count < max_tracks; ++j) {
        if (candidates[j].distance == 0.0f) continue; // taken by a track
        MeteorTrack& t = table.tracks[table.count];
        open_track(t, candidates[j], frame, photometry);
        candidates[j].distance = 0.0f;
        candidates[j].track = table.count;
        ++table.count;
        // With a minimum of one point the new track is complete already, and the loop above did
        // not see it.
        if (settings.minimum_frame_count <= 1) ping_and_save(t, true, settings, signals);
    }
}

} // namespace stelor::detect
