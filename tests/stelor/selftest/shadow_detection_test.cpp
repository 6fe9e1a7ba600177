// The shadow detection beside a night's detection chain on simulated frames: the chain finds the
// same tracks with the same noise state whether a shadow runs beside it or not; each synthetic
// meteor starts from the chain as it stands; none begins while a real meteor is in view.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "stelor/detect/detection_step.h"
#include "stelor/detect/pipeline_state.h"
#include "stelor/output/temp_dir.h"
#include "stelor/selftest/shadow_detection.h"

namespace {

using namespace stelor;
using testing_support::TempDir;

// Builds a repeatable simulated night and runs the real chain through it, alone or with a shadow
// beside it, then compares buffers, thresholds and logged tracks. make_frame fills the fixture's
// one frame buffer, and Chain::detect_and_undo takes it through the pixel pass, detection and
// after_detection. shadow_input then hands that outcome, with pointers to the live chain state, to
// shadow_frame, and only afterwards does Chain::learn finish the frame. The fixture's run keeps
// this order, and the comparisons depend on it.
constexpr int w = 384;
constexpr int h = 288;

// Implements both interfaces so that one object can fill two arguments of detect_frame. Its empty
// bodies discard all messages and signals.
class Quiet final : public core::MessageSink, public detect::DetectionSignals {
  public:
    void message(const char*) override {}
    void ping(const char*) override {}
    void beep() override {}
    void flash(const detect::FlashReport&) override {}
};

// Writes down every finished track (its frames and points) and removes it.
class TrackLog final : public detect::TrackEvaluator {
  public:
    std::string text;
    // A track counts as finished once finish_frame is no later than frame_counter: with
    // finish_frame 520 it is kept at frame 519 and logged at 520. Returns how many tracks this
    // call removed.
    int evaluate(detect::TrackTable& tracks, int frame_counter, detect::SaveSchedule&) override {
        int left = 0;
        for (int i = 0; i < tracks.count;) {
            const detect::MeteorTrack& t = tracks.tracks[i];
            if (t.finish_frame > frame_counter) {
                ++i;
                continue;
            }
            char line[64];
            // Each track becomes one line, "frame:points" followed by " frame,x,y" for every
            // point. Coordinates are rounded to three decimals, which limits how small a
            // difference two logs can show.
            std::snprintf(line, sizeof line, "%i:%i", frame_counter, t.points);
            text += line;
            for (int k = 0; k < t.points; ++k) {
                std::snprintf(line, sizeof line, " %i,%.3f,%.3f", t.frame[k], t.x[k], t.y[k]);
                text += line;
            }
            text += "\n";
            // The index is not advanced here: the loop relies on remove_track lowering
            // tracks.count and moving any following track into slot i. The text has to be written
            // first, because t refers into the table.
            detect::remove_track(tracks, i);
            ++left;
        }
        return left;
    }
};

config::Config night_config(const std::string& new_flat) {
    config::Config c;
    // snprintf cuts an overlong path to the field's size and still terminates it.
    std::snprintf(c.NewFlatField, sizeof c.NewFlatField, "%s", new_flat.c_str());
    c.UseInputMask = 0;
    c.UseOldFlatField = 0;
    c.FlatFieldSmooth = 0;
    c.FlatFieldSmoothDirection = 0;
    c.StartThreshold = 1.0f;
    c.RecognitionThreshold = 1.2f;
    c.FloorThreshold = 0.8f;
    c.ConstantThreshold = 1;
    c.MeteorElongation = 1;
    c.EquatorialCoordinates = 0;
    // With 30 degrees over 288 rows and 25 frames a second, the first real meteor's 6.3 pixels a
    // frame come to about 16.5 degrees a second, well inside these limits.
    c.MinimumMeteorVelocity = 2.0f;
    c.MaximumMeteorVelocity = 40.0f;
    c.FrameSize = 30;
    c.FrameBufferCount = 50;
    // The real meteors last 16 and 12 frames, so both are longer than this minimum.
    c.MinimumFrameCount = 4;
    c.VideoSignalType = config::signal_pal;
    c.SendSerialPing = 0;
    c.SaveSingleFrames = 0;
    c.SaveMeteorBand = 0;
    c.SaveSumImage = 0;
    c.SaveMeteorClip = 0;
    c.SavePreFrameCount = 0;
    c.SavePostFrameCount = 0;
    c.FlashThreshold = 0;
    c.FlashRecoveryFrameCount = 0;
    c.Beep = 0;
    return c;
}

// Frame n of the night: sky 30 with noise of 4 grey levels, thirty stars, and two real meteors
// (frames 500..515 and 800..811) moving 6 pixels a frame.
void make_frame(int n, std::vector<std::uint8_t>& frame) {
    // Filled once, on the first call, from a fixed seed. Frame n therefore has the same pixels in
    // every run, which is what makes two separately run chains comparable.
    static const std::vector<std::uint8_t> sky = [] {
        // The size must stay a power of two, because the lookup below wraps with a mask of size -
        // 1.
        std::vector<std::uint8_t> values(1 << 18);
        selftest::SelfTestRandom random;
        selftest::seed_random(random, 1000);
        for (std::uint8_t& p : values) {
            const double v = 30.0 + 4.0 * selftest::gaussian(random);
            // Clamps before converting, since a double outside the byte's range has no defined
            // conversion; adding 0.5 rounds to nearest, so 38.6 becomes 39.
            p = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
        }
        return values;
    }();
    // Each frame starts 7919 entries further on and wraps: frame 34 starts at 269246 - 262144 =
    // 7102. As the step of 3 is odd and the table holds 2^18 values, no entry is used twice within
    // a frame's 110592 pixels.
    const std::size_t offset = static_cast<std::size_t>(n) * 7919u;
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = sky[(offset + i * 3) & (sky.size() - 1)];
    for (int k = 0; k < 30; ++k) {
        // Stars fall at x 20..359 and y 20..269, in the same places in every frame. They are drawn
        // over the sky but before the meteors, so a meteor covers a star it crosses.
        const int x = 20 + (k * 97) % 340, y = 20 + (k * 53) % 250;
        frame[y * w + x] = 150;
    }
    // Draws a 3x3 block without a bounds check, so the centre must stay at least one pixel inside
    // the frame. The two paths run from (60, 100) to (150, 130) and from (300, 200) to (234, 167).
    auto blob = [&frame](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) frame[(y + dy) * w + x + dx] = 160;
    };
    if (n >= 500 && n < 516) blob(60 + 6 * (n - 500), 100 + 2 * (n - 500));
    if (n >= 800 && n < 812) blob(300 - 6 * (n - 800), 200 - 3 * (n - 800));
}

// Holds what the night's side carries from frame to frame. Call start once, then detect_and_undo
// and learn in turn for each frame.
struct Chain {
    detect::PipelineState pipeline;
    detect::DetectionState detection;
    detect::PipelineSettings pipeline_settings;
    detect::DetectionSettings detection_settings;
    int suspend_until = 0;
    TrackLog tracks;
    Quiet quiet;
    float intervals[8] = {0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f};

    // The settings are derived first because the later steps take them. The || chain stops at the
    // first failure, leaving the chain unusable. The first frame only seeds the background;
    // detection begins with the next one.
    bool start(const config::Config& c, const std::vector<std::uint8_t>& first) {
        pipeline_settings = detect::pipeline_settings(c);
        detection_settings = detect::detection_settings(c, h);
        if (!detect::allocate_pipeline(pipeline, w, h, 1, false) ||
            !detect::start_input_mask(pipeline, pipeline_settings, quiet) ||
            !detect::start_flat_field_state(pipeline, pipeline_settings, quiet) ||
            !detect::start_detection(detection, w, h, 5.0f))
            return false;
        detect::start_pipeline_background(pipeline, first.data(), pipeline_settings);
        detect::start_noise_control(pipeline, pipeline_settings, "20:00:00");
        return true;
    }

    // One frame as the frame loop runs it up to the undo (where the shadow takes its turn); the
    // detection frame it saw.
    detect::DetectionFrame detect_and_undo(int n, const std::uint8_t* work) {
        detect::run_pixel_pass(pipeline, work, detect::working_quarters(pipeline),
                               detect::PassWindows{});
        // Carries raw pointers to the snr buffer, the work frame and intervals, so the returned
        // value is usable only while this Chain lives and until the frame buffer is refilled.
        detect::DetectionFrame f;
        f.candidates = pipeline.candidates;
        f.candidate_count = pipeline.pass.candidate_count;
        f.snr = pipeline.snr.get();
        f.work_frame = work;
        f.width = w;
        f.height = h;
        f.frame_counter = n;
        // Seconds within the minute: 1500 frames of 0.04 s make 60, so frame 1300 gives 52.0 and
        // frame 1500 would give 0 again.
        f.seconds = static_cast<float>(n % 1500) * 0.04f;
        f.time_text = "20:00:00";
        f.intervals_s = intervals;
        f.interval_count = 8;
        f.frame_rate = 25;
        f.initialising = pipeline.initialising;
        f.largest_ratio_pixel = pipeline.pass.largest_pixel;
        const detect::DetectionOutcome out =
            detect::detect_frame(detection, f, detection_settings, pipeline.thresholds,
                                 suspend_until, nullptr, quiet, nullptr, quiet, &tracks);
        detect::after_detection(pipeline, detect::frame_detections(out, false), pipeline_settings);
        return f;
    }

    // The rest of the frame: the flat-field learning and the threshold update.
    void learn() {
        detect::learning_step(pipeline, pipeline_settings, "20:00:00", quiet);
        detect::threshold_step(pipeline, pipeline_settings, "20:00:00");
    }
};

// Call only after chain.start, which fills the pipeline and detection settings copied here. The
// size, velocity limits, field height and minimum frame count go to both draw and evaluation and
// must agree.
selftest::SelfTestSettings shadow_settings(const Chain& chain, const config::Config& c) {
    selftest::SelfTestSettings s;
    // Nominally one meteor a second, or one per 25 frames; the fixed seed keeps the draws
    // repeatable.
    s.rate_per_hour = 3600;
    s.seed = 3;
    s.draw.width = w;
    s.draw.height = h;
    s.draw.field_height_deg = 30.0f;
    s.draw.minimum_velocity_deg_s = c.MinimumMeteorVelocity;
    s.draw.maximum_velocity_deg_s = c.MaximumMeteorVelocity;
    s.draw.minimum_frame_count = c.MinimumFrameCount;
    s.evaluation.width = w;
    s.evaluation.height = h;
    s.evaluation.minimum_frame_count = c.MinimumFrameCount;
    s.evaluation.minimum_velocity_deg_per_s = c.MinimumMeteorVelocity;
    s.evaluation.maximum_velocity_deg_per_s = c.MaximumMeteorVelocity;
    s.evaluation.field_height_deg = 30.0;
    s.pipeline = chain.pipeline_settings;
    s.detection = chain.detection_settings;
    // mag = -2.5 log10(sum) + 8: a sum of 15 is magnitude 5.1.
    s.photometry.slope = -2.5f;
    s.photometry.zero_point = 8.0f;
    return s;
}

// What the night's side tells the shadow; `hold` forces one of the reasons to wait.
selftest::ShadowFrame shadow_input(const Chain& chain, const detect::DetectionFrame& f, int hold) {
    selftest::ShadowFrame in;
    in.frame = f;
    in.real_pipeline = &chain.pipeline;
    in.real_detection = &chain.detection;
    in.real_suspend_until = chain.suspend_until;
    // Zero means no suspension, and the last frame is included: with 700, frame 700 is suspended
    // and 701 is not.
    in.real_suspended = chain.suspend_until != 0 && f.frame_counter <= chain.suspend_until;
    // A track of two or three points only counts as open; from four points, the configured
    // minimum, it also counts as a meteor in view.
    for (int i = 0; i < chain.detection.tracks.count; ++i) {
        if (chain.detection.tracks.tracks[i].points >= 2) in.real_track_open = true;
        if (chain.detection.tracks.tracks[i].points >= 4) in.real_meteor_in_view = true;
    }
    // A forced reason is added to what the chain reports and never clears a real one; 0 forces
    // nothing.
    if (hold == 1) in.real_track_open = true;
    if (hold == 2) in.real_meteor_in_view = true;
    if (hold == 3) in.real_suspended = true;
    in.limiting_mag = 5.0f;
    in.nominal_limiting_mag = 5.0f;
    return in;
}

class ShadowBesideTheChain : public ::testing::Test {
  protected:
    TempDir dir;
    // Must be declared after dir, since members are initialised in declaration order and this one
    // calls dir.file.
    config::Config config = night_config(dir.file("new.flt"));
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(w * h);

    // Runs the night; with a shadow when one is given (started with the chain). `at_start` is
    // called after each frame in which a synthetic meteor was drawn.
    template <typename AtStart>
    void run(Chain& chain, selftest::ShadowDetection* shadow, int hold, int frames,
             AtStart at_start) {
        make_frame(0, frame);
        ASSERT_TRUE(chain.start(config, frame));
        if (shadow != nullptr) {
            // ASSERT_TRUE returns from the enclosing function, so run has to return void.
            ASSERT_TRUE(selftest::allocate_shadow(*shadow, w, h, 1, 5.0f));
            selftest::start_shadow(*shadow, shadow_settings(chain, config));
        }
        for (int n = 1; n <= frames; ++n) {
            make_frame(n, frame);
            const detect::DetectionFrame f = chain.detect_and_undo(n, frame.data());
            // Taken before shadow_frame so that a rise in the counter shows a start in this very
            // frame.
            const int started = shadow != nullptr ? shadow->started : 0;
            if (shadow != nullptr) selftest::shadow_frame(*shadow, shadow_input(chain, f, hold));
            chain.learn();
            // Called after learn, so the callback sees the chain with this frame fully finished.
            if (shadow != nullptr && shadow->started > started) at_start(n);
        }
    }
    // The default 1300 frames take in both real meteors, the later of which ends at frame 811.
    void run(Chain& chain, selftest::ShadowDetection* shadow, int hold = 0, int frames = 1300) {
        run(chain, shadow, hold, frames, [](int) {});
    }
};

TEST_F(ShadowBesideTheChain, TheChainIsTheSameWithAShadowBesideIt) {
    auto alone = std::make_unique<Chain>();
    auto beside = std::make_unique<Chain>();
    auto shadow = std::make_unique<selftest::ShadowDetection>();
    run(*alone, nullptr);
    run(*beside, shadow.get());
    // Guards against comparing two empty logs. ":16 " matches a track of exactly 16 points, one
    // for each of frames 500..515.
    EXPECT_NE(alone->tracks.text.find(":16 "), std::string::npos) << "the first real meteor";
    EXPECT_EQ(beside->tracks.text, alone->tracks.text);
    const std::size_t n = static_cast<std::size_t>(w) * h;
    EXPECT_EQ(std::memcmp(beside->pipeline.mean_background.get(),
                          alone->pipeline.mean_background.get(), n),
              0);
    EXPECT_EQ(std::memcmp(beside->pipeline.accumulator.get(), alone->pipeline.accumulator.get(),
                          n * sizeof(std::uint32_t)),
              0);
    EXPECT_EQ(std::memcmp(beside->pipeline.flat_field.get(), alone->pipeline.flat_field.get(), n),
              0);
    EXPECT_EQ(beside->pipeline.thresholds.threshold, alone->pipeline.thresholds.threshold);
    EXPECT_EQ(beside->pipeline.thresholds.candidate_threshold,
              alone->pipeline.thresholds.candidate_threshold);
    // The shadow did hide meteors in its copies of the frames, and found some.
    EXPECT_GE(selftest::total_injected(shadow->night), 10);
    EXPECT_GT(selftest::total_recovered(shadow->night), 0);
}

TEST_F(ShadowBesideTheChain, EachSyntheticMeteorStartsFromTheChainAsItStands) {
    auto chain = std::make_unique<Chain>();
    auto shadow = std::make_unique<selftest::ShadowDetection>();
    const std::size_t n = static_cast<std::size_t>(w) * h;
    int checked = 0;
    run(*chain, shadow.get(), 0, 900, [&](int frame_counter) {
        ++checked;
        // The start is counted one frame ahead of the meteor's first frame.
        EXPECT_EQ(shadow->first_frame, frame_counter + 1);
        // shadow_frame ran before chain.learn, yet the states are compared after it, so the
        // shadow's copy must include the same learning and threshold update.
        EXPECT_EQ(std::memcmp(shadow->pipeline.mean_background.get(),
                              chain->pipeline.mean_background.get(), n),
                  0);
        EXPECT_EQ(std::memcmp(shadow->pipeline.accumulator.get(), chain->pipeline.accumulator.get(),
                              n * sizeof(std::uint32_t)),
                  0);
        EXPECT_EQ(
            std::memcmp(shadow->pipeline.flat_field.get(), chain->pipeline.flat_field.get(), n), 0);
        EXPECT_EQ(shadow->pipeline.thresholds.threshold, chain->pipeline.thresholds.threshold);
        EXPECT_EQ(shadow->pipeline.thresholds.noise.noise_frames,
                  chain->pipeline.thresholds.noise.noise_frames);
        EXPECT_EQ(shadow->pipeline.learning_counter, chain->pipeline.learning_counter);
        EXPECT_EQ(shadow->detection.tracks.count, chain->detection.tracks.count);
    });
    // The checks sit in a callback, so without this a run with no starts would pass.
    EXPECT_GE(checked, 5);
}

TEST_F(ShadowBesideTheChain, NoneBeginsWhileARealMeteorIsInViewOrRecognitionWaits) {
    const struct {
        int hold;
        const char* what;
    } cases[] = {{1, "a real track of two points"},
                 {2, "a real meteor in view"},
                 {3, "recognition suspended"}};
    for (const auto& c : cases) {
        auto chain = std::make_unique<Chain>();
        auto shadow = std::make_unique<selftest::ShadowDetection>();
        // Each case gets a fresh chain and shadow; 600 frames are 24 seconds, time for about 24
        // starts at the nominal rate if nothing held them back.
        run(*chain, shadow.get(), c.hold, 600);
        EXPECT_EQ(shadow->started, 0) << c.what;
    }
}

} // namespace
