// The pipeline steps run as the frame loop runs them, on a simulated night: a star field with
// noise that differs between the two halves of the picture, behind the PAL input mask written by
// Pillow. The noise map is learnt from scratch, recognition starts after H frames, the flat field
// follows the noise, and the threshold history file gets its lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/image/recording_sink.h"
#include "stelor/detect/pass_fixture.h"
#include "stelor/detect/pipeline_state.h"
#include "stelor/detect/raw_window_band.h"
#include "stelor/output/temp_dir.h"

namespace {

using namespace stelor::detect;
using image_testing::RecordingSink;
using pipeline_testing::Random;
using testing_support::read_file;
using testing_support::TempDir;

// The picture size has to match the mask bitmap loaded in SetUp, and the star positions, masked
// rows and expected frame numbers below are all worked out for 384 x 288.
constexpr int w = 384;
constexpr int h = 288;

// Plays the frame loop against made-up frames. SetUp fills the configuration and the noise table,
// start() prepares the state, and each loop_pass() feeds one frame through the steps. A test
// changes config before calling start(), because the settings are derived from it at every step
// from there on.
class SimulatedNight : public ::testing::Test {
  protected:
    TempDir dir;
    stelor::config::Config config;
    PipelineState state;
    RecordingSink log;
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(w * h);
    std::vector<int> noise_table = std::vector<int>(1 << 16);
    std::vector<int> star_pixels;
    // The noise table, the star positions and the offset of each frame all draw from this one
    // generator, so a fixed seed repeats the whole night. One more draw anywhere shifts everything
    // after it.
    Random random{2024};
    std::string history_path, new_flat_path;

    void SetUp() override {
        std::snprintf(config.InputMask, sizeof config.InputMask, "%s/mask_pal.bmp", IMAGE_FIXTURES);
        history_path = dir.file("threshold.his");
        new_flat_path = dir.file("new.flt");
        std::snprintf(config.ThresholdHistory, sizeof config.ThresholdHistory, "%s",
                      history_path.c_str());
        std::snprintf(config.NewFlatField, sizeof config.NewFlatField, "%s", new_flat_path.c_str());
        config.UseInputMask = 1;
        config.UseOldFlatField = 0;
        config.FlatFieldSmooth = 0;
        config.FlatFieldSmoothDirection = 0;
        // The start value lies below the floor of 1.5 on purpose of the checks: a final threshold
        // of at least 1.5 shows that the updates really moved it.
        config.StartThreshold = 1.0f;
        config.RecognitionThreshold = 2.0f;
        config.FloorThreshold = 1.5f;
        config.ConstantThreshold = 0;
        config.MeteorElongation = 1;
        config.EquatorialCoordinates = 0;
        // Each entry takes four draws here, once; the frames then only read the table from a
        // random offset. Entries have a standard deviation of about 591 (1024 / sqrt(3)).
        for (int& n : noise_table) n = random.noise(1 << 10);
        // Stars fall in rows 60..279 and columns 60..379, clear of the masked top rows and of the
        // last row. Two may share a pixel, which does no harm since both write the same value.
        for (int k = 0; k < 40; ++k)
            star_pixels.push_back((60 + random.below(220)) * w + 60 + random.below(320));
    }

    // Sky 40, noise of about 2 grey levels left of column 200 and about 5.5 right of it.
    void make_frame(int n) {
        // The step of 7 is odd, so 65536 consecutive pixels read 65536 different entries. Pixels
        // further apart than that repeat the noise within the frame, and the random offset changes
        // it from frame to frame.
        const int offset = random.below(1 << 16);
        for (int i = 0; i < w * h; ++i) {
            const int amplitude = i % w < 200 ? 3 : 9;
            const int u = noise_table[(offset + i * 7) & 0xFFFF]; // -1024 .. 1024 scaled
            // An entry is at most 2048 in size (four draws of 1024, halved), so the widest swing
            // is 2048 * 9 / 1024 = 18 and values stay within 22..58: the cast to a byte cannot
            // wrap.
            frame[i] = static_cast<std::uint8_t>(40 + u * amplitude / 1024);
        }
        // Written after the noise so that a star replaces it. The level cycles through 120, 121
        // and 122, far above the sky of 40.
        for (int p : star_pixels) frame[p] = static_cast<std::uint8_t>(120 + (n % 3));
    }

    // Runs the start steps in sequence and gives up at the first that fails, leaving its message
    // in the log. Frame 0 only supplies the starting background; the loop begins at frame 1.
    bool start() {
        // Width and height are those of the working frame. The factor 1 makes it as large as the
        // grabbed frame, and the last argument leaves out the dark field.
        if (!allocate_pipeline(state, w, h, 1, false)) return false;
        if (!start_input_mask(state, pipeline_settings(config), log)) return false;
        if (!start_flat_field_state(state, pipeline_settings(config), log)) return false;
        make_frame(0);
        start_pipeline_background(state, reduce_to_work(state, frame.data()),
                                  pipeline_settings(config));
        if (!start_threshold_history(state, pipeline_settings(config), log)) return false;
        start_noise_control(state, pipeline_settings(config), time_text(0));
        return true;
    }

    // Turns a frame number into a clock time at 25 frames a second, so 1500 frames make a minute:
    // frame 288 gives 288 / 25 = 11, "20:00:11". The buffer is static, so the next call overwrites
    // the text returned before.
    const char* time_text(int n) {
        static char text[16];
        std::snprintf(text, sizeof text, "20:%02i:%02i", n / 1500, n / 25 % 60);
        return text;
    }

    // One loop pass; candidates on star pixels are static, the rest rejected noise.
    void loop_pass(int n) {
        make_frame(n);
        subtract_dark(state, frame.data());
        const std::uint8_t* work = reduce_to_work(state, frame.data());
        run_pixel_pass(state, work, working_quarters(state), PassWindows{true, true});
        FrameDetections d;
        Candidate* list = state.candidates;
        const int count = state.pass.candidate_count;
        // The detection itself is replaced by the known truth: a candidate counts as moving unless
        // its pixel is one of the stars.
        for (int k = 0; k < count; ++k)
            list[k].moving = std::find(star_pixels.begin(), star_pixels.end(), list[k].pixel) ==
                                     star_pixels.end()
                                 ? 1
                                 : 0;
        // Moving candidates go ahead of the static ones, the layout in which undo_detections is
        // tested too; the stable form keeps the order within both groups.
        std::stable_partition(list, list + count, [](const Candidate& c) { return c.moving; });
        for (int k = 0; k < count; ++k) (list[k].moving ? d.moving : d.static_count)++;
        // Calling every moving candidate rejected leaves no region members. The noise hits
        // therefore stay in the learnt noise and raise the sensitivity counts, while the blocks of
        // static stars are restored.
        d.rejected = d.moving;
        // In frame 288 this still sees the initialising flag, which learning_step clears further
        // down, so the candidate threshold first adapts in frame 289.
        if (!state.initialising)
            adapt_candidate_threshold(state.thresholds, d.rejected, false, false);
        after_detection(state, d, pipeline_settings(config));
        // Has to follow after_detection, which advances the learning counter; with an unchanged
        // counter learning_step does no new work.
        LearningResult learned = learning_step(state, pipeline_settings(config), time_text(n), log);
        if (learned.recognition_started) started_at = n;
        threshold_step(state, pipeline_settings(config), time_text(n));
    }

    int started_at = -1;

    // Median flat field level over rows 30..279 and columns x0 up to but not including x1. The few
    // star pixels barely shift a median, as they might a mean. The column range must not be empty.
    int median_level(int x0, int x1) const {
        std::vector<int> levels;
        for (int y = 30; y < 280; ++y)
            for (int x = x0; x < x1; ++x) levels.push_back(state.flat_field[y * w + x]);
        // Only the middle element needs its sorted place. With an even number of levels this is
        // the upper of the two middle ones.
        std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
        return levels[levels.size() / 2];
    }
};

TEST_F(SimulatedNight, FlatFieldIsLearntAndThresholdHistoryWritten) {
    ASSERT_TRUE(start()) << log.all();
    EXPECT_EQ(log.all(), "Reading input mask ... ok!\nCreating recognition threshold history "
                         "file '" +
                             history_path + "' ... ok!\n");
    EXPECT_TRUE(state.initialising);
    EXPECT_EQ(state.skipped_rows[0], 1); // rows 0..19 and 287 are masked entirely
    EXPECT_EQ(state.skipped_rows[287], 1);
    EXPECT_EQ(state.skipped_rows[20], 0);
    EXPECT_EQ(state.mean_background[20 * w + 10], 255);

    for (int n = 1; n <= 900; ++n) loop_pass(n);

    EXPECT_EQ(started_at, h);
    EXPECT_FALSE(state.initialising);
    EXPECT_NE(log.all().find("20:00:11 Start recognition\n"), std::string::npos);

    // The column ranges keep ten columns away from the noise step at column 200. A level is three
    // times the noise: 3 * 0.577 * 3 is about 5.2 on the quiet side and 9 * 0.577 * 3 about 15.6
    // on the noisy one, before whole grey levels are cut off, which is why the bounds are 3..8 and
    // 10..22.
    const int quiet = median_level(60, 190), noisy = median_level(210, 380);
    EXPECT_GE(quiet, 3);
    EXPECT_LE(quiet, 8);
    EXPECT_GE(noisy, 10);
    EXPECT_LE(noisy, 22);
    EXPECT_GT(noisy, 2 * quiet);
    EXPECT_EQ(state.flat_field[100 * w + 10], 1); // masked: level 1

    // Stars are static: their blocks are restored every frame, so they do not raise the noise.
    for (int p : star_pixels) {
        const int x = p % w;
        EXPECT_LE(state.flat_field[p], x < 200 ? 8 : 22) << p;
    }

    // The history is finished before the file is read back, as lines still buffered for an open
    // file could be missing from the count.
    finish_threshold_history(state);
    // The first line at the start, then one per threshold update (frames 575 and 862).
    const std::string history = read_file(history_path);
    int lines = static_cast<int>(std::count(history.begin(), history.end(), '\n'));
    EXPECT_EQ(lines, 3) << history;
    EXPECT_EQ(history.substr(0, 14), "20:00:00 1.00\n");
    EXPECT_GE(state.thresholds.threshold, 1.5f);

    // Noise hits were counted and the sensitivity image shows them.
    EXPECT_GT(state.sensitivity.maximum, 1u);
    EXPECT_TRUE(std::any_of(state.sensitivity_image.get(), state.sensitivity_image.get() + w * h,
                            [](std::uint8_t v) { return v > 0; }));

    RecordingSink status; // the message area
    ASSERT_TRUE(save_flat_field(state, pipeline_settings(config), "22:00:00", log, &status));
    EXPECT_NE(log.all().find("22:00:00 Saving flatfield ... ok!\n"), std::string::npos);
    EXPECT_EQ(status.all(), "22:00:00 Save flatfield");
    const std::string saved = read_file(new_flat_path);
    // The file is the bare flat field, one byte per pixel without a header. A wrong size stops the
    // test here, so the comparisons that follow cannot read past the end of the saved bytes.
    ASSERT_EQ(saved.size(), static_cast<std::size_t>(w * h));
    EXPECT_EQ(std::memcmp(saved.data(), state.flat_field.get(), saved.size()), 0);

    // The next night starts with this flat field and recognises at once.
    PipelineState next;
    config.UseOldFlatField = 1;
    const std::string old_path = dir.file("old.flt");
    // Last night's new file takes the role of the old flat field under another name, and the new
    // name becomes free again.
    std::rename(new_flat_path.c_str(), old_path.c_str());
    std::snprintf(config.OldFlatField, sizeof config.OldFlatField, "%s", old_path.c_str());
    ASSERT_TRUE(allocate_pipeline(next, w, h, 1, false));
    ASSERT_TRUE(start_input_mask(next, pipeline_settings(config), log));
    ASSERT_TRUE(start_flat_field_state(next, pipeline_settings(config), log));
    EXPECT_FALSE(next.initialising);
    EXPECT_EQ(std::memcmp(next.flat_field.get(), saved.data(), saved.size()), 0);
}

TEST_F(SimulatedNight, ConstantThresholdWritesNoHistoryAndKeepsT) {
    config.ConstantThreshold = 1;
    ASSERT_TRUE(start());
    // The run passes the first threshold update at frame 575, so the graph has something to show,
    // and leaves 312 frames after initialisation for the candidate threshold to adapt.
    for (int n = 1; n <= 600; ++n) loop_pass(n);
    EXPECT_FALSE(state.history.file);
    EXPECT_FALSE(dir.exists("threshold.his"));
    // An exact comparison is right: the value must be untouched, and even the floor of 1.5 must
    // not lift it.
    EXPECT_EQ(state.thresholds.threshold, 1.0f);
    EXPECT_NE(state.thresholds.candidate_threshold, 0.8f); // t still adapts
    EXPECT_TRUE(state.graph.started);                      // the graph shows the updates
}

TEST_F(SimulatedNight, SaveFlatFieldReportsAnUnwritableFile) {
    ASSERT_TRUE(start());
    std::snprintf(config.NewFlatField, sizeof config.NewFlatField, "%s",
                  dir.file("missing/new.flt").c_str());
    // The directory "missing" is never created, so the file cannot be opened. The null pointer
    // also shows that the status sink may be left out.
    EXPECT_FALSE(save_flat_field(state, pipeline_settings(config), "05:00:00", log, nullptr));
    EXPECT_EQ(log.texts.back(), "\n         ERROR: Could not write new flatfield '" +
                                    dir.file("missing/new.flt") + "'!\n");
}

// A fake of the platform's BMP import that hands out a fixed image.
class FixedImport : public image::ImageImport {
  public:
    // The fake keeps ownership: import lends a pointer into this vector, so it must not be resized
    // while the image is in use, and release has nothing to free. Rows are packed, with a stride
    // equal to the width.
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    bool import(const char*, image::ImportedImage& image) override {
        image.width = width;
        image.height = height;
        image.bits_per_pixel = 8;
        image.pixels = pixels.data();
        image.stride = width;
        return true;
    }
    void release(image::ImportedImage&) override {}
};

TEST(DarkFieldStep, SubtractsAndWarnsAboutMismatchedSettings) {
    TempDir dir;
    // The file's bytes 6 and 7 hold brightness 128 and contrast 128.
    std::string header(54, '\0');
    header[0] = 'B';
    header[1] = 'M';
    header[6] = static_cast<char>(128);
    header[7] = static_cast<char>(128);
    dir.write("dark.bmp", header);
    stelor::config::Config config;
    std::snprintf(config.DarkField, sizeof config.DarkField, "%s", dir.file("dark.bmp").c_str());
    PipelineState state;
    // The working frame is 8 x 4 at factor 2, so the grabbed frames and the dark field are 16 x 8.
    ASSERT_TRUE(allocate_pipeline(state, 8, 4, 2, true));
    FixedImport import;
    import.width = 16;
    import.height = 8;
    import.pixels.assign(16 * 8, 20);
    RecordingSink log;
    // Brightness 130 against the file's 128 brings the warning, but the step still succeeds and
    // the dark field is used.
    ASSERT_TRUE(start_dark_field(state, pipeline_settings(config), import,
                                 image::VideoSettings{130, 128}, log));
    EXPECT_EQ(log.all(), "Reading darkfield ... ok!\nWARNING: Mismatch in the brightness and "
                         "contrast settings!\n         Darkfield: 128 / 128    Reference image: "
                         "130 / 128\n");
    std::vector<std::uint8_t> grab_buffer(16 * 8, 25);
    grab_buffer[3] = 10; // darker than the dark field: 0
    FrameRing ring;
    ASSERT_TRUE(ring.allocate(3, 16, 8));
    std::uint8_t* grabbed = store_in_ring(state, ring, grab_buffer.data());
    EXPECT_EQ(grabbed, ring.newest());
    // The first store lands in slot 1, so the ring moves on before it writes.
    EXPECT_EQ(ring.index(), 1);
    EXPECT_EQ(grab_buffer[0], 25); // the grab buffer itself is left alone
    EXPECT_EQ(grabbed[0], 5);
    EXPECT_EQ(grabbed[3], 0);
    EXPECT_EQ(grabbed[127], 5);
    // S = 2: the working frame averages the even rows; the last row stands in at the bottom.
    grabbed[16 * 6] = 9;
    grabbed[16 * 7] = 1;
    const std::uint8_t* work = reduce_to_work(state, grabbed);
    EXPECT_EQ(work, state.averaged.get());
    EXPECT_EQ(work[0], 5);
    // The 0 is the clamped pixel 3 in row 0; the sum of 15 shifted by 2 drops the remainder and
    // gives 3.
    EXPECT_EQ(work[1], (5 + 0 + 5 + 5) >> 2);
    // Working row 3 would need raw rows 6 and 8, and row 7 replaces the missing one: 20 >> 2 = 5.
    // Using row 6 twice would give 28 >> 2 = 7.
    EXPECT_EQ(work[8 * 3], (9 + 5 + 1 + 5) >> 2);
}

TEST(FrameTimeRing, SlotIsTheFrameCounterModulo602) {
    FrameTimeRing ring;
    store_frame_seconds(ring, 601, 12.5f);
    store_frame_seconds(ring, 602, 12.54f);
    store_frame_seconds(ring, 1205, 37.0f);
    EXPECT_EQ(frame_seconds(ring, 601), 12.5f);
    EXPECT_EQ(frame_seconds(ring, 0), 12.54f);
    EXPECT_EQ(frame_seconds(ring, 1), 37.0f);
    // A frame before 0 wraps to the last slot, where the plain C++ remainder of -1 would be a
    // negative index.
    EXPECT_EQ(frame_time_slot(-1), 601);
}

TEST(RawWindowBand, BandsCoverTheFrameOnceInRFrames) {
    RowRange whole = raw_window_band(17, 1, 288);
    EXPECT_EQ(whole.first, 0);
    EXPECT_EQ(whole.end, 288);
    int covered = 0, expected_first = 0;
    for (int n = 1; n <= 7; ++n) {
        RowRange r = raw_window_band(n, 7, 288);
        // Each band must begin where the last one ended, which together with the total of 288
        // rules out gaps and overlaps. The bands have 41 rows except the seventh, 246..287, which
        // takes 42.
        EXPECT_EQ(r.first, expected_first);
        covered += r.end - r.first;
        expected_first = r.end;
    }
    EXPECT_EQ(covered, 288);
    EXPECT_EQ(raw_window_band(8, 7, 288).first, 0);
    EXPECT_EQ(raw_window_band(2, 7, 288).first, 41); // floor(1 / 7 * 288)
    const std::uint8_t frame[3] = {9, 200, 17}, overlay[3] = {0, 1, 255}, mask[3] = {255, 0, 255};
    std::uint8_t out[3];
    overlay_catalog_stars(frame, overlay, 3, out);
    EXPECT_EQ(out[1], 201);
    // 17 + 255 saturates at 255 instead of wrapping to 16.
    EXPECT_EQ(out[2], 255);
    apply_input_mask(frame, mask, 3, out);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 0);
    EXPECT_TRUE(blink_shows_plain_frame(9));
    EXPECT_FALSE(blink_shows_plain_frame(10));
    EXPECT_TRUE(blink_shows_plain_frame(20));
}

} // namespace

namespace {

// A tiny run: W x H = 8 x 4, every pixel above its background once.
class LearningSteps : public ::testing::Test {
  protected:
    stelor::config::Config config;
    PipelineState state;
    RecordingSink log;
    // Against the sky of 40 each pixel is 50 too bright, and its square, 2500, is what the
    // accumulator learns from.
    std::vector<std::uint8_t> work = std::vector<std::uint8_t>(32, 90);

    void SetUp() override {
        config.UseInputMask = 0;
        config.FlatFieldSmooth = 0;
        config.StartThreshold = 1.0f;
        config.RecognitionThreshold = 2.0f;
        config.ConstantThreshold = 1;
        config.MeteorElongation = 0;
        config.EquatorialCoordinates = 0;
        ASSERT_TRUE(allocate_pipeline(state, 8, 4, 1, false));
        // Mask and flat field are filled by hand in place of the start steps: nothing is masked,
        // and level 1 makes the ratio equal to the difference of 50. The 32 bytes are the 8 x 4
        // pixels.
        std::memset(state.input_mask.get(), 255, 32);
        std::memset(state.flat_field.get(), 1, 32);
        start_noise_control(state, pipeline_settings(config), "21:00:00");
        std::vector<std::uint8_t> sky(32, 40);
        start_pipeline_background(state, sky.data(), pipeline_settings(config));
    }
    std::uint32_t accumulator(int i) const { return state.accumulator[i]; }
};

TEST_F(LearningSteps, SuspendedFrameWhileInitialisingStartsTheLearningAgain) {
    state.initialising = true; // the backup holds the fresh accumulator (all 0)
    run_pixel_pass(state, work.data(), nullptr, PassWindows{});
    // One learning step from 0 adds 1/32 of the squared difference in units of 1/4096, rounded:
    // 10240016 >> 5 = 320000.
    EXPECT_EQ(accumulator(0), (4096 * 2500 + 16) >> 5);
    FrameDetections suspended;
    suspended.suspended = true;
    after_detection(state, suspended, pipeline_settings(config));
    EXPECT_EQ(accumulator(0), 0);
    EXPECT_EQ(state.learning_counter, 0);
    run_pixel_pass(state, work.data(), nullptr, PassWindows{});
    after_detection(state, FrameDetections{}, pipeline_settings(config));
    EXPECT_EQ(state.learning_counter, 1);
    EXPECT_NE(accumulator(0), 0);
}

TEST_F(LearningSteps, RecognisingFramesUndoOnlyWhenNotSuspended) {
    run_pixel_pass(state, work.data(), nullptr, PassWindows{});
    ASSERT_EQ(state.pass.candidate_count, 32); // ratio 50 everywhere
    const std::uint32_t learned = accumulator(9);
    FrameDetections suspended;
    suspended.suspended = true;
    after_detection(state, suspended, pipeline_settings(config));
    EXPECT_EQ(accumulator(9), learned); // nothing undone, nothing restored
    EXPECT_EQ(state.learning_counter, 1);

    // Candidate 9 (x 1, y 1) is static: its block (rows 0..2, columns 0..2) is restored.
    run_pixel_pass(state, work.data(), nullptr, PassWindows{});
    for (int k = 0; k < state.pass.candidate_count; ++k) state.candidates[k].moving = 1;
    // The list index doubles as the pixel index here, because all 32 pixels are candidates. The
    // static one stays in the middle of the list, so its flag and not its place has to decide.
    state.candidates[9].moving = 0;
    // All pixels have had the same history, so this one backup value serves for comparing pixels 0
    // and 31 as well.
    const std::uint32_t before = state.accumulator_backup[9];
    FrameDetections d;
    d.moving = 31;
    d.static_count = 1;
    d.rejected = 31;
    after_detection(state, d, pipeline_settings(config));
    EXPECT_EQ(accumulator(9), before);
    EXPECT_EQ(accumulator(0), before);
    EXPECT_NE(accumulator(3 * 8 + 7), before);
    EXPECT_EQ(state.sensitivity.counts[3 * 8 + 7], 1u);
    EXPECT_EQ(state.sensitivity.counts[9], 0u);
    EXPECT_EQ(state.learning_counter, 2);
}

TEST_F(LearningSteps, InitialisationEndsWhenTheCounterReachesH) {
    state.initialising = true;
    LearningResult r;
    // With H = 4 the fourth counted frame ends the initialisation. after_detection counts the
    // frame first, so learning_step sees counter n in round n.
    for (int n = 1; n <= 4; ++n) {
        run_pixel_pass(state, work.data(), nullptr, PassWindows{});
        after_detection(state, FrameDetections{}, pipeline_settings(config));
        r = learning_step(state, pipeline_settings(config), "21:00:04", log);
        if (n < 4) {
            EXPECT_FALSE(r.recognition_started);
            EXPECT_EQ(r.sensitivity_rows.end, 0); // not while initialising
        }
    }
    EXPECT_TRUE(r.recognition_started);
    EXPECT_TRUE(r.help_redraw);
    EXPECT_FALSE(state.initialising);
    EXPECT_EQ(log.all(), "21:00:04 Start recognition\n");
    // Counter 4 is above H / 2 = 2: rows 2 ((4 - 3) mod 2) = 2 up to 2 ((4 - 2) mod 2) = 0 -> H.
    EXPECT_EQ(r.flat_rows.first, 2);
    EXPECT_EQ(r.flat_rows.end, 4);
    // The same counter again is not processed twice.
    r = learning_step(state, pipeline_settings(config), "21:00:04", log);
    EXPECT_FALSE(r.help_redraw);
}

} // namespace
