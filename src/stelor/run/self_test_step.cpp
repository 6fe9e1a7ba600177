/*
 * Feeds the night's frames to a shadow detection that works with synthetic meteors, and reports
 * how well they are found. allocate_self_test sets the on flag that the later steps check first,
 * so they do nothing without it. start_self_test hands over the settings, self_test_step passes on
 * one frame at a time with the state of the real detection, and the minute and end steps turn the
 * counts into file lines and tables. All state between calls lives in r.self_test.
 */
#include "stelor/run/self_test_step.h"

#include <cstdio>

#include "stelor/detect/tracking.h"
#include "stelor/run/run.h"

namespace stelor::run {

namespace {

// Dereferences r.plate, so the plate must be loaded before recognition starts.
selftest::SelfTestSettings self_test_settings(const Run& r) {
    selftest::SelfTestSettings s;
    s.rate_per_hour = r.config.SelfTestRate;
    s.injection_limit = r.self_test.injection_limit;
    // Any signal type other than NTSC counts as 25 frames per second. The drawing gets the same
    // rate, so speeds in degrees per second turn into matching steps per frame.
    s.frame_rate_hz = r.config.VideoSignalType == config::signal_ntsc ? 29.97f : 25.0f;
    s.draw.width = r.state.width;
    s.draw.height = r.state.height;
    s.draw.field_height_deg = static_cast<float>(r.config.FrameSize);
    s.draw.minimum_velocity_deg_s = r.config.MinimumMeteorVelocity;
    s.draw.maximum_velocity_deg_s = r.config.MaximumMeteorVelocity;
    s.draw.frame_rate_hz = s.frame_rate_hz;
    s.draw.minimum_frame_count = r.config.MinimumFrameCount;
    s.evaluation.width = r.state.width;
    s.evaluation.height = r.state.height;
    // Can be fixed to true because the test stays off unless EquatorialCoordinates is 1.
    s.evaluation.sky_coordinates = true;
    s.evaluation.minimum_frame_count = r.config.MinimumFrameCount;
    // The same velocity and frame count limits go to the drawing and the evaluation; change them
    // together, or meteors are judged by limits they were not drawn for.
    s.evaluation.minimum_velocity_deg_per_s = r.config.MinimumMeteorVelocity;
    s.evaluation.maximum_velocity_deg_per_s = r.config.MaximumMeteorVelocity;
    s.evaluation.field_height_deg = r.config.FrameSize;
    s.pipeline = r.pipeline_settings;
    s.detection = r.detection_settings;
    s.photometry.slope = r.plate->photometric_slope;
    s.photometry.zero_point = r.plate->photometric_zero_point;
    return s;
}

// The limiting magnitude from the stars of the last minute (0 without an estimate).
float night_lm(const Run& r) {
    return r.stars.last.limit_mag;
}

// The efficiency table of stelor-selftest, on standard output.
class StdoutTable final : public core::MessageSink {
  public:
    void message(const char* text) override { std::fputs(text, stdout); }
};

} // namespace

// True does not mean that the test is on: it is also returned when the test is not wanted or lacks
// sky coordinates. Only a failed allocation returns false.
bool allocate_self_test(Run& r) {
    // stelor-selftest runs any configuration with the self test on.
    if (r.self_test.injection_limit > 0) r.config.SelfTest = 1;
    if (r.config.SelfTest != 1) return true;
    if (r.config.EquatorialCoordinates != 1) {
        r.out.print("WARNING: No self test without equatorial coordinates!\n");
        return true;
    }
    // A configured diameter of 0 or less falls back to 5 pixels.
    const float star_diameter = r.reference_settings.max_star_diameter_px > 0.0f
                                    ? r.reference_settings.max_star_diameter_px
                                    : 5.0f;
    if (!selftest::allocate_shadow(r.self_test.shadow, r.state.width, r.state.height, r.state.scale,
                                   star_diameter)) {
        r.out.print("\nERROR: Could not allocate enough memory for internal buffers.\n");
        return false;
    }
    // Set only after the buffers exist, since the later steps use the shadow on the strength of
    // this flag alone.
    r.self_test.on = true;
    return true;
}

bool create_self_test_file(Run& r) {
    if (!r.self_test.on) return true;
    // The file takes the date of the night, while the frame time's date is passed as text only.
    const core::CivilDate& d = r.night.date;
    return selftest::create_efficiency_file(r.self_test.file, r.base_directory, d.year, d.month,
                                            d.day, r.frame_time.date.text_dotted, r.out);
}

void start_self_test(Run& r) {
    if (!r.self_test.on) return;
    selftest::start_shadow(r.self_test.shadow, self_test_settings(r));
}

void self_test_step(Run& r) {
    SelfTestRun& st = r.self_test;
    if (!st.on || !st.frame_seen) return;
    // Cleared at once so that a frame is used a single time: if the detection step does not run in
    // the next frame, the old one is not fed in again.
    st.frame_seen = false;
    selftest::ShadowFrame in;
    in.frame = st.frame;
    in.real_pipeline = &r.pipeline;
    in.real_detection = &r.detection;
    // in keeps a pointer to this local, so it must live until shadow_frame returns.
    detect::TrackPhotometry photometry = track_photometry(r);
    in.photometry = &photometry;
    in.real_suspend_until = r.state.suspend_until;
    in.real_suspended = suspended(r.state);
    in.images_saved = r.images_saved;
    in.real_meteor_in_view = r.detection.save.count > 0;
    for (int i = 0; i < r.detection.tracks.count; ++i) {
        const int points = r.detection.tracks.tracks[i].points;
        // With MinimumFrameCount 3, a track of 2 points counts as open only, and one of 3 points
        // also as a real meteor in view. The loop only raises the flags, so a meteor still being
        // saved keeps its mark.
        if (points >= 2) in.real_track_open = true;
        if (points >= r.config.MinimumFrameCount) in.real_meteor_in_view = true;
    }
    in.limiting_mag = r.stars.last.limit_mag;
    in.nominal_limiting_mag = r.plate->nominal_limiting_mag;
    selftest::shadow_frame(st.shadow, in);
}

void self_test_minute(Run& r, int hour, int minute) {
    if (!r.self_test.on) return;
    selftest::EfficiencyCounts counts = selftest::take_minute_counts(r.self_test.shadow);
    float limit = 0.0f;
    // The counts are those of the minute, but the limit comes from the whole night so far. Without
    // a limit, have_limit is false and limit stays 0.
    const bool have_limit = selftest::detection_limit(r.self_test.shadow.night, limit);
    selftest::append_efficiency_line(r.self_test.file, hour, minute, nullptr, night_lm(r),
                                     have_limit, limit, counts);
}

void finish_self_test(Run& r) {
    SelfTestRun& st = r.self_test;
    if (!st.on) return;
    float limit = 0.0f;
    const bool have_limit = selftest::detection_limit(st.shadow.night, limit);
    // The label "Night" marks the summary line; the minute lines pass nullptr and a real time
    // instead of 0, 0.
    selftest::append_efficiency_line(st.file, 0, 0, "Night", night_lm(r), have_limit, limit,
                                     st.shadow.night);
    // A failed close gives a warning only, as the tables below are printed from the counts in
    // memory.
    if (!selftest::close_efficiency_file(st.file)) {
        r.out.print("WARNING: Could not write efficiency file '%s'!\n", st.file.path);
    }
    r.out.print("\n");
    selftest::print_efficiency_table(st.shadow.night, night_lm(r), r.out);
    if (st.shadow.voided_count > 0) {
        r.out.print("Self test: %i synthetic meteors not counted (a real meteor in view or "
                    "recognition suspended)\n",
                    st.shadow.voided_count);
    }
    // This table comes in addition to the one in the log.
    if (st.print_table) {
        StdoutTable table;
        selftest::print_efficiency_table(st.shadow.night, night_lm(r), table);
    }
}

} // namespace stelor::run
