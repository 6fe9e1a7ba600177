/*
 * Sets up the detection state and carries it through each frame. allocate_pipeline comes first,
 * then the input mask, which the flat field and the background read, and the flat field start
 * before start_noise_control, which reads its initialising flag. For a frame, the grab goes into
 * the ring, is reduced to working size and passes through run_pixel_pass; after_detection then
 * corrects the noise accumulator and advances the learning counter. learning_step acts on that
 * counter, and threshold_step records a changed threshold. The accumulator and its backup are the
 * state most of these steps share.
 */
#include "stelor/detect/pipeline_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/image/flat_field.h"
#include "common/image/input_mask.h"
#include "stelor/detect/background.h"
#include "stelor/detect/dark_subtraction.h"
#include "stelor/detect/detection_undo.h"
#include "stelor/detect/flat_field_refresh.h"
#include "stelor/detect/reduce_frame.h"

namespace stelor::detect {

namespace {

// The trailing () sets the elements to zero, and nothrow turns a lack of memory into a null buffer
// and false instead of an exception.
template <typename T> bool allocate(Buffer<T>& buffer, std::size_t count) {
    buffer.reset(new (std::nothrow) T[count]());
    return buffer != nullptr;
}

std::size_t pixels(const PipelineState& state) {
    return static_cast<std::size_t>(state.width) * static_cast<std::size_t>(state.height);
}

// Exactly 1 means yes; 0, 2 or a negative value means no.
bool yes(int value) {
    return value == 1;
}

// A longer text is cut to fit, and the result is zero-terminated either way.
void copy_text(char (&to)[config::text_size], const char* from) {
    std::snprintf(to, sizeof to, "%s", from);
}

} // namespace

PipelineSettings pipeline_settings(const config::Config& c) {
    PipelineSettings s;
    s.use_input_mask = yes(c.UseInputMask);
    copy_text(s.input_mask, c.InputMask);
    copy_text(s.dark_field, c.DarkField);
    s.use_old_flat_field = yes(c.UseOldFlatField);
    copy_text(s.old_flat_field, c.OldFlatField);
    copy_text(s.new_flat_field, c.NewFlatField);
    s.flat_field_smooth = c.FlatFieldSmooth > 0 ? c.FlatFieldSmooth : 0;
    s.flat_field_smooth_direction = c.FlatFieldSmoothDirection;
    s.constant_threshold = yes(c.ConstantThreshold);
    copy_text(s.threshold_history, c.ThresholdHistory);
    s.start_threshold = c.StartThreshold;
    s.recognition_threshold = c.RecognitionThreshold;
    s.floor_threshold = c.FloorThreshold;
    s.meteor_elongation = c.MeteorElongation > 0 ? c.MeteorElongation : 0;
    s.equatorial_coordinates = yes(c.EquatorialCoordinates);
    return s;
}

bool allocate_pipeline(PipelineState& state, int width, int height, int scale,
                       bool with_dark_field) {
    state.width = width;
    state.height = height;
    state.scale = scale == 2 ? 2 : 1;
    const std::size_t n = pixels(state);
    // Grab size in pixels: a working image of 320 x 240 has 76800, and at scale 2 the grab behind
    // it has four times as many, 307200.
    const std::size_t grabbed = n * static_cast<std::size_t>(state.scale * state.scale);
    // The size test leads the chain, so a zero or negative width or height ends it before a buffer
    // is requested with a meaningless count.
    bool ok = width > 0 && height > 0 && allocate(state.mean_background, n) &&
              allocate(state.fine_background, n) && allocate(state.noise_level, n) &&
              allocate(state.input_mask, n) && allocate(state.difference, n) &&
              allocate(state.region, n) && allocate(state.flat_field, n) &&
              allocate(state.sensitivity_image, n) &&
              allocate(state.skipped_rows, static_cast<std::size_t>(height)) &&
              allocate(state.accumulator, n) && allocate(state.accumulator_backup, n) &&
              allocate(state.snr, n) && allocate(state.sensitivity_counts, n) &&
              allocate_threshold_graph(state.graph, width);
    // These two buffers stay null at scale 1, which is why working_quarters returns null there.
    if (ok && state.scale == 2)
        ok = allocate(state.averaged, n) && allocate(state.work_quarters, n);
    // allocate leaves zeros, but the noise level starts at 1 grey level, the same value
    // restart_learning sets.
    if (ok) std::fill(state.noise_level.get(), state.noise_level.get() + n, 1.0f);
    if (ok && with_dark_field) ok = allocate(state.dark_field, grabbed);
    if (ok) {
        // The table is still all zeros here; start_noise_control fills it, so that call has to
        // come before the first pixel pass.
        state.tables.reset(new (std::nothrow) NoiseTables());
        ok = state.tables != nullptr;
    }
    // A plain pointer into the buffer that state owns: it has to be set again if
    // sensitivity_counts is ever reallocated.
    state.sensitivity.counts = state.sensitivity_counts.get();
    state.sensitivity.maximum = 1;
    return ok;
}

bool start_input_mask(PipelineState& state, const PipelineSettings& settings,
                      core::MessageSink& sink) {
    // 255 marks a pixel as used and 0 as masked. The image is filled even when no mask is wanted,
    // because the flat field start, the background and the pixel pass are handed it regardless.
    std::memset(state.input_mask.get(), 255, pixels(state));
    if (!settings.use_input_mask) return true;
    return image::read_input_mask(settings.input_mask, state.width, state.height,
                                  state.input_mask.get(), sink,
                                  image::MaskReader::detection_program);
}

bool start_flat_field_state(PipelineState& state, const PipelineSettings& settings,
                            core::MessageSink& sink) {
    image::FlatFieldStart start;
    start.smooth = settings.flat_field_smooth;
    start.direction = settings.flat_field_smooth_direction;
    start.use_old = settings.use_old_flat_field;
    start.old_path = settings.old_flat_field;
    start.new_path = settings.new_flat_field;
    start.use_mask = settings.use_input_mask;
    if (!image::start_flat_field(start, state.width, state.height, state.input_mask.get(),
                                 state.flat_field.get(), state.accumulator.get(), state.pattern,
                                 sink))
        return false;
    // The backup has to equal the accumulator from the start: while initialising, the pixel pass
    // is given no backup to write, and after_detection returns to this copy when a learning frame
    // is disturbed.
    std::memcpy(state.accumulator_backup.get(), state.accumulator.get(),
                pixels(state) * sizeof(std::uint32_t));
    for (std::size_t i = 0; i < pixels(state); ++i)
        state.noise_level[i] = static_cast<float>(state.flat_field[i]);
    // An old flat field replaces the learning, so recognition is on at once, but the first
    // settled_background_frames frames go to settling. Without one the accumulator is learned
    // first and no settling frames are needed.
    state.initialising = !start.use_old;
    state.settling_frames = start.use_old ? settled_background_frames : 0;
    return true;
}

bool start_dark_field(PipelineState& state, const PipelineSettings& settings,
                      image::ImageImport& import, image::VideoSettings current,
                      core::MessageSink& sink) {
    // The buffer exists only if allocate_pipeline was called with with_dark_field.
    if (!state.dark_field) return false;
    sink.message("Reading darkfield ... ");
    if (!image::read_dark_field(settings.dark_field, state.scale * state.width,
                                state.scale * state.height, import, state.dark_field.get(),
                                state.dark_settings, sink))
        return false;
    // Set only after a complete read; until then subtract_dark leaves the frames as they are.
    state.dark_field_loaded = true;
    sink.message("ok!\n");
    // A mismatch is only reported: the dark field stays loaded and is subtracted all the same.
    if (state.dark_settings.brightness != current.brightness ||
        state.dark_settings.contrast != current.contrast) {
        char text[200];
        sink.message("WARNING: Mismatch in the brightness and contrast settings!\n");
        std::snprintf(text, sizeof text,
                      "         Darkfield: %i / %i    Reference image: %i / %i\n",
                      state.dark_settings.brightness, state.dark_settings.contrast,
                      current.brightness, current.contrast);
        sink.message(text);
    }
    return true;
}

void start_pipeline_background(PipelineState& state, const std::uint8_t* work,
                               const PipelineSettings& settings) {
    start_background(work, state.input_mask.get(), settings.use_input_mask, state.width,
                     state.height, state.mean_background.get(), state.skipped_rows.get());
    // At scale 2 these are the sums of the last reduce_to_work call, so that call has to have run
    // on the same frame as work.
    const std::uint16_t* quarters = working_quarters(state);
    for (std::size_t i = 0; i < pixels(state); ++i) {
        const bool masked = settings.use_input_mask && state.input_mask[i] == 0;
        // Both branches yield 1/256 grey level. A quarter sum of 403 (mean 100.75) times 64 gives
        // 25792, while its byte 100 times 256 would give 25600 and lose the fraction. The largest
        // sum, 1020, gives 65280 and still fits 16 bits. Masked pixels take the byte that
        // start_background left for them.
        state.fine_background[i] = static_cast<std::uint16_t>(
            quarters != nullptr && !masked ? quarters[i] * (background_unit / work_unit)
                                           : state.mean_background[i] * background_unit);
    }
}

bool start_threshold_history(PipelineState& state, const PipelineSettings& settings,
                             core::MessageSink& sink) {
    // A constant threshold has no history to record, so no file is opened, and the places that
    // append a line make the same test.
    if (settings.constant_threshold) return true;
    return create_threshold_history(state.history, settings.threshold_history, sink);
}

void start_noise_control(PipelineState& state, const PipelineSettings& settings,
                         const char* time_text) {
    start_thresholds(state.thresholds, settings.start_threshold);
    // With an old flat field there is no learning phase to wait for, so the thresholds settle from
    // now on; otherwise learning_step starts the settling when the learning ends.
    if (!state.initialising) start_settling(state.thresholds);
    state.learning_counter = 0;
    // Equal counters tell learning_step that nothing is due until after_detection has counted a
    // frame.
    state.last_learning_counter = 0;
    if (!settings.constant_threshold)
        append_threshold_line(state.history, time_text, settings.start_threshold);
    fill_tables(*state.tables);
}

void restart_learning(PipelineState& state, const std::uint8_t* work,
                      const PipelineSettings& settings, const char* time_text) {
    for (std::size_t i = 0; i < pixels(state); ++i) {
        const bool masked = settings.use_input_mask && state.input_mask[i] == 0;
        // Masked pixels get their marker back, by which the noise level functions recognise them;
        // a plain 0 would make them look like pixels with no noise.
        state.accumulator[i] = masked ? image::masked_accumulator : 0;
        state.flat_field[i] = 1;
        state.noise_level[i] = 1.0f;
    }
    // The pixel pass does not write the backup during learning, so this cleared copy is what a
    // disturbed learning frame falls back to.
    std::memcpy(state.accumulator_backup.get(), state.accumulator.get(),
                pixels(state) * sizeof(std::uint32_t));
    // Has to be set before start_noise_control below, which would otherwise begin the settling at
    // once, as if the flat field were already known.
    state.initialising = true;
    state.settling_frames = 0;
    start_pipeline_background(state, work, settings);
    start_noise_control(state, settings, time_text);
}

void subtract_dark(const PipelineState& state, std::uint8_t* grabbed) {
    if (!state.dark_field_loaded) return;
    subtract_dark_field(grabbed, state.dark_field.get(),
                        pixels(state) * static_cast<std::size_t>(state.scale * state.scale));
}

// The dark field is subtracted from the copy in the ring, so finished_grab stays unchanged. The
// ring's frames have to be of grab size, since subtract_dark runs over width * height * scale *
// scale bytes of the slot.
std::uint8_t* store_in_ring(const PipelineState& state, FrameRing& ring,
                            const std::uint8_t* finished_grab) {
    std::uint8_t* slot = ring.advance();
    std::memcpy(slot, finished_grab, ring.frame_size());
    subtract_dark(state, slot);
    return slot;
}

// At scale 2 the frame is reduced twice, to sums of four pixels for the fine noise estimate and to
// bytes for the rest. Both belong to the same grab, so the returned image and working_quarters
// should be used together, before the next call.
const std::uint8_t* reduce_to_work(PipelineState& state, const std::uint8_t* grabbed) {
    if (state.scale == 2)
        reduce_frame_quarters(grabbed, state.width, state.height, state.work_quarters.get());
    return reduce_frame(grabbed, state.scale, state.width, state.height, state.averaged.get());
}

const std::uint16_t* working_quarters(const PipelineState& state) {
    return state.scale == 2 ? state.work_quarters.get() : nullptr;
}

// Works on state's own images and leaves its findings in state.candidates and state.pass.
// after_detection reads both, so it has to run before the next pass replaces them.
void run_pixel_pass(PipelineState& state, const std::uint8_t* work,
                    const std::uint16_t* work_quarters, PassWindows windows) {
    PixelPassImages images;
    images.width = state.width;
    images.height = state.height;
    images.work = work;
    images.work_quarters = work_quarters;
    images.background = state.fine_background.get();
    images.background_bytes = state.mean_background.get();
    images.mask = state.input_mask.get();
    images.skipped_rows = state.skipped_rows.get();
    images.noise_level = state.noise_level.get();
    images.accumulator = state.accumulator.get();
    images.snr = state.snr.get();
    images.difference = windows.difference ? state.difference.get() : nullptr;
    images.region = windows.regions ? state.region.get() : nullptr;
    images.picture_first_row = windows.first_row;
    images.picture_end_row = windows.end_row;
    // Unless initialising, the accumulator is copied aside row by row as the pass reaches it.
    images.backup = state.initialising ? nullptr : state.accumulator_backup.get();
    pixel_pass(images, *state.tables, state.thresholds.candidate_threshold, state.candidates,
               state.pass);
}

void after_detection(PipelineState& state, const FrameDetections& frame,
                     const PipelineSettings& settings) {
    // While settling, the frame's effect on the accumulator is taken back whole and the function
    // returns early: neither the learning counter nor the noise statistics see the frame. The
    // backup is this frame's own, since settling frames occur only when not initialising.
    if (state.settling_frames > 0) {
        std::memcpy(state.accumulator.get(), state.accumulator_backup.get(),
                    pixels(state) * sizeof(std::uint32_t));
        --state.settling_frames;
        return;
    }
    // In normal recognition only the pixels of detections are put back to their backup values, so
    // that meteors do not count as noise, while the rest of the frame goes on teaching the
    // accumulator.
    if (!state.initialising && !frame.suspended && !frame.images_saved) {
        undo_detections(state.candidates, state.pass.candidate_count, frame.moving, frame.rejected,
                        state.accumulator_backup.get(), state.accumulator.get(), state.width,
                        state.height, state.sensitivity);
        ++state.learning_counter;
    } else if (state.initialising && (frame.suspended || frame.images_saved)) {
        // The backup still holds the fresh accumulator: the learning starts again.
        std::memcpy(state.accumulator.get(), state.accumulator_backup.get(),
                    pixels(state) * sizeof(std::uint32_t));
    } else {
        // Reached by undisturbed learning frames and, once recognition runs, by suspended frames
        // and those with saved images; the counter goes on for all of them.
        ++state.learning_counter;
    }

    FrameNoise noise;
    noise.moving = frame.moving;
    noise.static_count = frame.static_count;
    noise.regions = frame.regions;
    noise.moving_peak = frame.moving_peak;
    noise.moving_peak_pixel = frame.moving_peak_pixel;
    // The largest ratio and its pixel come straight from the pixel pass, the moving peak from the
    // caller's evaluation of the same frame.
    noise.largest_ratio = state.pass.largest_ratio;
    noise.largest_pixel = state.pass.largest_pixel;
    noise.suspended = frame.suspended;
    noise.initialising = state.initialising;
    noise.settling = frame.settling;
    update_noise_statistics(state.thresholds, noise, settings.recognition_threshold,
                            settings.meteor_elongation, state.width, state.height);
}

LearningResult learning_step(PipelineState& state, const PipelineSettings& settings,
                             const char* time_text, core::MessageSink& sink) {
    LearningResult result;
    const int c = state.learning_counter;
    // The counter stands still in settling frames and in disturbed learning frames. Without this
    // test a counter resting on a multiple of the height would repeat the work below in each of
    // them.
    if (c == state.last_learning_counter) return result;
    const int h = state.height;
    // For a height of 480 the flat field is first refreshed at count 241, when the accumulator has
    // seen half that many frames as there are rows.
    if (c > h / 2) {
        FlatFieldImages images;
        images.width = state.width;
        images.height = h;
        images.accumulator = state.accumulator.get();
        images.mask = state.input_mask.get();
        images.flat = state.flat_field.get();
        images.noise_level = state.noise_level.get();
        images.floor_level = quantisation_floor(state.scale);
        result.flat_rows = flat_field_rows(c, h);
        refresh_flat_field(images, state.pattern, settings.flat_field_smooth > 0,
                           state.initialising, result.flat_rows);
    }
    // With an old flat field and equatorial coordinates at height 480, the sensitivity refresh
    // waits until count 481; without the coordinates it begins at count 1. After a learning phase
    // it begins at 481 either way, because initialising is cleared further down.
    if (!state.initialising && (c > h || !settings.equatorial_coordinates)) {
        result.sensitivity_rows = sensitivity_rows(c, h);
        refresh_sensitivity(state.sensitivity, state.width, h, result.sensitivity_rows,
                            state.sensitivity_image.get());
    }
    if (c % h == 0) {
        if (state.initialising) {
            NoiseStatistics& n = state.thresholds.noise;
            // The maxima and the frame count gathered during learning belong to an unfinished
            // noise level, so recognition starts its statistics from zero.
            n.maximum = 0.0f;
            n.saved_maximum = 0.0f;
            n.noise_frames = 0;
            char text[64];
            std::snprintf(text, sizeof text, "%s Start recognition\n", time_text);
            sink.message(text);
            state.initialising = false;
            start_settling(state.thresholds);
            result.recognition_started = true;
        }
        // Set at each full multiple of the height, whether or not recognition started in this
        // step.
        result.help_redraw = true;
    }
    state.last_learning_counter = c;
    return result;
}

bool threshold_step(PipelineState& state, const PipelineSettings& settings, const char* time_text) {
    ThresholdSettings thresholds;
    thresholds.recognition_threshold = settings.recognition_threshold;
    thresholds.floor_threshold = settings.floor_threshold;
    thresholds.constant = settings.constant_threshold;
    // When the threshold is left as it was, the graph and the history get no entry, so both hold
    // one value per update.
    if (!update_threshold(state.thresholds, thresholds, state.height)) return false;
    add_threshold_value(state.graph, state.thresholds.threshold);
    draw_threshold_graph(state.graph);
    if (!settings.constant_threshold)
        append_threshold_line(state.history, time_text, state.thresholds.threshold);
    return true;
}

// The log line is left open after "...", to be completed by "ok!" or by the error text, whose
// leading line break ends it. The status sink is optional and gets a shorter text without the
// outcome.
bool save_flat_field(const PipelineState& state, const PipelineSettings& settings,
                     const char* time_text, core::MessageSink& sink, core::MessageSink* status) {
    char text[400];
    std::snprintf(text, sizeof text, "%s Saving flatfield ... ", time_text);
    sink.message(text);
    if (status != nullptr) {
        std::snprintf(text, sizeof text, "%s Save flatfield", time_text);
        status->message(text);
    }
    // What is written is the byte map, with noise levels cut to whole grey levels, not the finer
    // noise_level image; start_flat_field_state takes its levels from such bytes.
    if (!image::write_flat_field(settings.new_flat_field, state.flat_field.get(), state.width,
                                 state.height)) {
        std::snprintf(text, sizeof text, "\n         ERROR: Could not write new flatfield '%s'!\n",
                      settings.new_flat_field);
        sink.message(text);
        return false;
    }
    sink.message("ok!\n");
    return true;
}

void finish_threshold_history(PipelineState& state) {
    close_threshold_history(state.history);
}

} // namespace stelor::detect
