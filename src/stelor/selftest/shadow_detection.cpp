/*
 * Measures how many synthetic meteors a second detection chain recovers, one meteor at a time.
 * After allocate_shadow and then start_shadow, shadow_frame runs once per frame and moves between
 * two phases. Idle, it only asks try_to_start for a meteor and a copy of the night's chain.
 * Active, it renders, detects and updates that copy until resolve books the outcome in the minute
 * and night counts. The evaluator reports a find through the recovered flag in ShadowDetection,
 * which carries all state from frame to frame.
 */
#include "stelor/selftest/shadow_detection.h"

#include <cmath>
#include <cstring>
#include <new>

#include "stelor/detect/chain_copy.h"

namespace stelor::selftest {

namespace {

// The shadow says nothing.
class Silent final : public core::MessageSink, public detect::DetectionSignals {
  public:
    void message(const char*) override {}
    void ping(const char*) override {}
    void beep() override {}
    void flash(const detect::FlashReport&) override {}
};

// Projects the point on the path and clamps to its ends, so points beyond an end are measured from
// that end. For a path (0,0) to (10,0) and the point (13,4), u = 1.3 becomes 1 and the distance is
// 5. A path of zero length counts as its start point.
float distance_to_path(const SyntheticMeteor& m, float x, float y) {
    const float dx = m.x1_px - m.x0_px, dy = m.y1_px - m.y0_px;
    const float l2 = dx * dx + dy * dy;
    float u = l2 > 0.0f ? ((x - m.x0_px) * dx + (y - m.y0_px) * dy) / l2 : 0.0f;
    if (u < 0.0f) u = 0.0f;
    if (u > 1.0f) u = 1.0f;
    return std::hypot(x - (m.x0_px + u * dx), y - (m.y0_px + u * dy));
}

// A track belongs to the synthetic meteor when its points fall in the meteor's frames and its
// first and last points lie on the path.
bool matches(const ShadowDetection& s, const detect::MeteorTrack& t) {
    // The test for points also guards the index points - 1 below.
    if (s.phase != InjectionPhase::active || t.points < 1) return false;
    // One past the last rendered frame: first frame 100 with 10 frames gives 110. The track need
    // only overlap this span, not lie within it.
    const int last = s.first_frame + s.meteor.frames;
    if (t.frame[0] > last || t.frame[t.points - 1] < s.first_frame) return false;
    return distance_to_path(s.meteor, t.x[0], t.y[0]) <= match_distance_px &&
           distance_to_path(s.meteor, t.x[t.points - 1], t.y[t.points - 1]) <= match_distance_px;
}

// The shadow's evaluation of its finished tracks: the night's evaluation, then the match with the
// synthetic meteor. A rejected short track raises the maximum noise as in the night's detection.
class ShadowEvaluator final : public detect::TrackEvaluator {
  public:
    explicit ShadowEvaluator(ShadowDetection& s) : s_(s) {}
    int evaluate(detect::TrackTable& tracks, int frame_counter, detect::SaveSchedule&) override {
        int left = 0;
        for (int i = 0; i < tracks.count;) {
            detect::MeteorTrack& t = tracks.tracks[i];
            // Not finished yet, so it stays in the table. Only this branch advances i; after a
            // removal the same index is looked at again.
            if (t.finish_frame > frame_counter) {
                ++i;
                continue;
            }
            const meteor::TrackPoints points{t.points, t.x, t.y, t.seconds, t.ra_hours, t.dec_deg};
            meteor::EvaluationSettings settings = s_.settings.evaluation;
            // The settings are a copy, pointed at the shadow's own scale grid and its cell count.
            settings.scale_grid = s_.detection.scale.factors.get();
            settings.scale_cells = s_.detection.scale.cells_x * s_.detection.scale.cells_y;
            meteor::TrailOutputs outputs{t.fitted_ra_hours, t.fitted_dec_deg, t.rejected};
            const meteor::TrackEvaluation ev = meteor::evaluate_track(points, settings, outputs);
            if (ev.meteor) {
                if (matches(s_, t)) s_.recovered = true;
            } else {
                detect::NoiseStatistics& noise = s_.pipeline.thresholds.noise;
                // Only tracks too short to be meteors count as noise, and only a new maximum is
                // stored. Its pixel index is row * width + column: peak (10, 2) at width 384 gives
                // 778.
                if (t.points < settings.minimum_frame_count && t.peak_score > noise.maximum) {
                    noise.maximum = t.peak_score;
                    noise.current_pixel = static_cast<std::int32_t>(t.peak_y) * s_.pipeline.width +
                                          static_cast<std::int32_t>(t.peak_x);
                }
            }
            detect::remove_track(tracks, i);
            ++left;
        }
        return left;
    }

  private:
    ShadowDetection& s_;
};

// Exponentially distributed waiting time, as for meteors arriving at random. At 60 per hour and 25
// Hz, u = 0.5 gives 0.693 * 60 * 25, cut to 1039 frames. As u stays below 1, the logarithm is
// finite. With an injection limit or no positive rate the gap is 0.
int gap_frames(ShadowDetection& s) {
    const float rate = s.settings.frame_rate_hz;
    if (s.settings.injection_limit > 0 || s.settings.rate_per_hour <= 0) return 0;
    const double mean_s = 3600.0 / s.settings.rate_per_hour;
    const double u = uniform(s.random);
    return static_cast<int>(-std::log(1.0 - u) * mean_s * rate);
}

// While idle: when the next synthetic meteor is due and nothing is in its way, draws it and takes
// the night's chain as it stands after the current frame; the meteor begins with the next frame.
void try_to_start(ShadowDetection& s, const ShadowFrame& in) {
    const int f = in.frame.frame_counter;
    // The null tests must come first, since detection_paused dereferences the pipeline. Returning
    // here leaves next_start_frame alone, so the start is tried again on the next frame.
    if (in.real_pipeline == nullptr || in.real_detection == nullptr ||
        detect::detection_paused(*in.real_pipeline) || f < s.next_start_frame ||
        in.real_track_open || in.real_meteor_in_view || in.real_suspended)
        return;
    // Counts meteors begun, so voided ones use up the limit too.
    if (s.settings.injection_limit > 0 && s.started >= s.settings.injection_limit) return;
    // The photometric equation is inverted by dividing by the slope.
    if (s.settings.photometry.slope == 0.0f) return;
    MeteorDraw draw = s.settings.draw;
    draw.limiting_mag = in.limiting_mag > 0.0f ? in.limiting_mag : in.nominal_limiting_mag;
    draw.mask = in.real_pipeline->input_mask.get();
    // Drawn before the meteor, so the planned start of the next one is measured from this start
    // and not from its resolution.
    const int gap = gap_frames(s);
    s.planned_start_frame = f + gap;
    if (!draw_synthetic_meteor(s.random, draw, s.meteor)) {
        // No meteor could be drawn: wait at least one frame before another attempt.
        s.next_start_frame = f + (gap > 0 ? gap : 1);
        return;
    }
    s.last_lm = draw.limiting_mag;
    detect::copy_pipeline_state(s.pipeline, *in.real_pipeline);
    detect::copy_detection_state(s.detection, *in.real_detection);
    // A suspension left from the previous synthetic meteor must not carry over into the fresh
    // copy.
    s.suspend_until = 0;
    // The rest of the current frame, as the night's chain does it after the shadow's turn.
    Silent silent;
    detect::learning_step(s.pipeline, s.settings.pipeline, in.frame.time_text, silent);
    detect::threshold_step(s.pipeline, s.settings.pipeline, in.frame.time_text);
    s.phase = InjectionPhase::active;
    s.first_frame = f + 1;
    s.recovered = false;
    s.voided = false;
    ++s.started;
}

// A voided meteor enters neither count. The next start is the later of the rest period and the
// planned frame: resolved at 1000 with 25 Hz, a plan of 900 gives 1025 and a plan of 1500 stays.
void resolve(ShadowDetection& s, int frame_counter) {
    if (s.voided) {
        ++s.voided_count;
    } else {
        count_meteor(s.minute, s.meteor.peak_mag, s.meteor.velocity_deg_s, s.recovered);
        count_meteor(s.night, s.meteor.peak_mag, s.meteor.velocity_deg_s, s.recovered);
    }
    s.phase = InjectionPhase::idle;
    const int rested = frame_counter + static_cast<int>(minimum_gap_s * s.settings.frame_rate_hz);
    s.next_start_frame = rested > s.planned_start_frame ? rested : s.planned_start_frame;
}

} // namespace

bool allocate_shadow(ShadowDetection& s, int width, int height, int scale,
                     float max_star_diameter_px) {
    // Widened before multiplying, so the product is not formed in int.
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // A failed allocation gives null instead of throwing, and the return value reports it. The
    // trailing () zeroes the buffers, which the renderer requires of light.
    s.frame.reset(new (std::nothrow) std::uint8_t[n]());
    s.quarters.reset(new (std::nothrow) std::uint16_t[n]());
    s.light.reset(new (std::nothrow) float[n]());
    return s.frame && s.quarters && s.light &&
           detect::allocate_pipeline(s.pipeline, width, height, scale, false) &&
           detect::start_detection(s.detection, width, height, max_star_diameter_px);
}

void start_shadow(ShadowDetection& s, const SelfTestSettings& settings) {
    s.settings = settings;
    // These overrides must follow the copy of the settings, which would undo them.
    s.settings.detection.tracking.saving = false;
    s.settings.detection.tracking.ping_moving = false;
    seed_random(s.random, settings.seed);
    s.suspend_until = 0;
    s.phase = InjectionPhase::idle;
    s.started = 0;
    s.voided_count = 0;
    s.minute = EfficiencyCounts{};
    s.night = EfficiencyCounts{};
    s.planned_start_frame = 0;
    // Needs the settings and the seeded generator from above. The result is an absolute frame
    // number, so the first gap counts from frame 0.
    s.next_start_frame = gap_frames(s);
}

void shadow_frame(ShadowDetection& s, const ShadowFrame& in) {
    const int f = in.frame.frame_counter;
    if (s.phase == InjectionPhase::idle) {
        try_to_start(s, in);
        return;
    }
    const std::uint8_t* work = in.frame.work_frame;
    const std::uint16_t* quarters =
        in.real_pipeline != nullptr ? detect::working_quarters(*in.real_pipeline) : nullptr;
    // Once k reaches the meteor's length, the plain working frame is used, giving its open track
    // time to finish.
    const int k = f - s.first_frame;
    if (k < s.meteor.frames) {
        const std::size_t n = static_cast<std::size_t>(s.pipeline.width) * s.pipeline.height;
        std::memcpy(s.frame.get(), work, n);
        RenderTarget target;
        target.width = s.pipeline.width;
        target.height = s.pipeline.height;
        target.frame = s.frame.get();
        target.background = s.pipeline.mean_background.get();
        target.noise_levels = s.pipeline.flat_field.get();
        target.light = s.light.get();
        render_meteor_frame(s.meteor, k, s.settings.frame_rate_hz, s.settings.photometry, target,
                            s.random);
        if (quarters != nullptr) {
            // The meteor's light in quarter grey levels over the night's own fractions.
            for (std::size_t i = 0; i < n; ++i)
                s.quarters[i] = static_cast<std::uint16_t>(
                    quarters[i] + detect::work_unit * (s.frame[i] - work[i]));
            quarters = s.quarters.get();
        }
        // Switched together with the quarters, so that both describe the same image in the pixel
        // pass.
        work = s.frame.get();
    }

    detect::run_pixel_pass(s.pipeline, work, quarters, detect::PassWindows{});
    // Keeps the frame's counter and time but replaces what depends on the pixels with the shadow's
    // own results.
    detect::DetectionFrame frame = in.frame;
    frame.candidates = s.pipeline.candidates;
    frame.candidate_count = s.pipeline.pass.candidate_count;
    frame.snr = s.pipeline.snr.get();
    frame.work_frame = work;
    frame.initialising = s.pipeline.initialising;
    frame.largest_ratio_pixel = s.pipeline.pass.largest_pixel;
    detect::TrackPhotometry photometry;
    const detect::TrackPhotometry* with_sky = nullptr;
    if (in.photometry != nullptr) {
        photometry = *in.photometry;
        // The mapping is copied afresh each frame, so detection works on the shadow's copy and not
        // through the night's pointer.
        s.mapping = *in.photometry->mapping;
        photometry.mapping = &s.mapping;
        photometry.ring = &s.detection.ring;
        photometry.work_frame = work;
        with_sky = &photometry;
    }
    // The later of both suspensions applies to this frame.
    int suspend_until =
        s.suspend_until > in.real_suspend_until ? s.suspend_until : in.real_suspend_until;
    const int before = suspend_until;
    Silent silent;
    ShadowEvaluator evaluator{s};
    const detect::DetectionOutcome outcome =
        detect::detect_frame(s.detection, frame, s.settings.detection, s.pipeline.thresholds,
                             suspend_until, with_sky, silent, nullptr, silent, &evaluator);
    // Stored only when detection changed it, otherwise the night's suspension would become the
    // shadow's own. With 0 here and 500 from the night, an unchanged 500 leaves 0 in place.
    if (suspend_until != before) s.suspend_until = suspend_until;
    detect::FrameDetections detections = detect::frame_detections(outcome, in.images_saved);
    detections.suspended = detections.suspended || in.real_suspended;
    detect::after_detection(s.pipeline, detections, s.settings.pipeline);
    detect::learning_step(s.pipeline, s.settings.pipeline, in.frame.time_text, silent);
    detect::threshold_step(s.pipeline, s.settings.pipeline, in.frame.time_text);

    // Stays set until resolve, which tests it first, so a meteor both recovered and voided is not
    // counted.
    if (in.real_meteor_in_view || detections.suspended || s.pipeline.initialising) s.voided = true;
    // A recovery resolves at once, even while frames remain to be rendered. Otherwise, with first
    // frame 100, 10 frames and a grace of 8, the meteor is resolved at frame 118.
    if (s.recovered || f >= s.first_frame + s.meteor.frames + resolution_grace_frames)
        resolve(s, f);
}

// Clears only the minute; the night's counts go on adding up.
EfficiencyCounts take_minute_counts(ShadowDetection& s) {
    EfficiencyCounts c = s.minute;
    s.minute = EfficiencyCounts{};
    return c;
}

} // namespace stelor::selftest
