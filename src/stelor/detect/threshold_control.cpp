/*
 * Steers the two signal-to-noise thresholds from what the detection found in a frame. Within a
 * frame adapt_candidate_threshold has to run first, since it counts settling_frames down, then
 * update_noise_statistics, which collects the noise, then update_threshold, which turns it into a
 * new T. ThresholdControl carries the state between them: during the settling the noise goes into
 * settling_noise and the settled flag hands it on once, afterwards the maximum and its frame count
 * take over.
 */
#include "stelor/detect/threshold_control.h"

#include <algorithm>
#include <cstdio>

namespace stelor::detect {

// Replaces the whole object, so a settling in progress and the noise margin are dropped too;
// start_settling has to come after this.
void start_thresholds(ThresholdControl& control, float start_threshold) {
    control = ThresholdControl{};
    control.threshold = start_threshold;
    control.candidate_threshold = 0.8f * start_threshold;
}

// Old entries of settling_noise may stay, because settling_count limits what is read. Clearing the
// candidate sum lets the ten-frame mean begin afresh after the settling.
void start_settling(ThresholdControl& control) {
    control.settling_frames = start_settling_frames;
    control.settling_count = 0;
    control.settled = false;
    control.candidate_sum = 0.0f;
    control.candidate_frames = 0;
}

void adapt_candidate_threshold(ThresholdControl& control, int rejected, bool initialising,
                               bool suspended) {
    if (initialising || suspended) return;
    // The factor is 1 at 10 rejected candidates; 0 give 0.98 and 60 give 1.10, so t rises when too
    // many pass and sinks slowly when too few do.
    const float factor = static_cast<float>(rejected) / 500.0f + 0.98f;
    if (control.settling_frames > 0) {
        control.candidate_threshold *= factor;
        --control.settling_frames;
        return;
    }
    control.candidate_sum += factor * control.candidate_threshold;
    if (++control.candidate_frames == 10) {
        control.candidate_threshold = control.candidate_sum / 10.0f;
        control.candidate_sum = 0.0f;
        control.candidate_frames = 0;
    }
}

void update_noise_statistics(ThresholdControl& control, const FrameNoise& frame,
                             float recognition_threshold, int elongation, int width, int height) {
    NoiseStatistics& n = control.noise;
    if (frame.moving > 0) {
        n.current = frame.moving_peak;
        n.current_pixel = frame.moving_peak_pixel;
    } else {
        // Without a moving candidate the largest pixel ratio is used, divided by 2 * elongation +
        // 1, for example by 5 at elongation 2.
        n.current = frame.largest_ratio / static_cast<float>(2 * elongation + 1);
        n.current_pixel = frame.largest_pixel;
    }
    if (frame.settling) {
        // The later half only, when the stars are on the static list and t near the noise.
        if (control.settling_frames < start_settling_frames / 2 &&
            control.settling_count < start_settling_frames / 2) {
            // settling_frames is already lowered for this frame, so the values 11 down to 0 give
            // the 12 entries. The check of settling_count keeps the arrays in bounds when a frame
            // did not lower it.
            control.settling_regions[control.settling_count] = frame.regions;
            control.settling_noise[control.settling_count++] = n.current;
        }
        if (control.settling_frames == 0) control.settled = true;
        // A settling frame leaves the maximum, its frame count and the margin alone.
        n.previous_regions = 0;
        return;
    }
    begin_margin_frame(n.margin, n.maximum);
    if (frame.regions > 0 && n.previous_regions == 0) n.maximum = maximum_before_margin(n.margin);
    // In the first frame without regions the noise equals the maximum, so this frame cannot raise
    // it below.
    if (frame.regions == 0 && n.previous_regions > 0) n.current = n.maximum;
    if (frame.static_count > 0 && recognition_threshold > 0.0f) {
        // At this cap the noise just confirms T: with T = 6 and a setting of 1.5 the cap is 4, and
        // the update gives (12 + 4 * 1.5) / 3 = 6. So frames with static candidates cannot drive T
        // up.
        const float cap = control.threshold / recognition_threshold;
        if (n.current > cap) n.current = cap;
    }
    n.saved_maximum = n.maximum;
    remember_maximum(n.margin, n.maximum);
    if (frame.regions == 0 && !frame.suspended) {
        // An initialising frame may raise the maximum but does not bring the next update closer.
        if (!frame.initialising) ++n.noise_frames;
        if (n.current > n.maximum && !in_margin_after_regions(n.margin)) {
            n.maximum = n.current;
            const int x = width > 0 ? n.current_pixel % width : 0;
            const int y = width > 0 ? n.current_pixel / width : 0;
            n.maximum_x = width > 1 ? static_cast<float>(x) / static_cast<float>(width - 1) : 0.0f;
            n.maximum_y =
                height > 1 ? static_cast<float>(y) / static_cast<float>(height - 1) : 0.0f;
        }
    }
    // Stored only now, because the comparisons above need the previous frame's value.
    n.previous_regions = frame.regions;
    end_margin_frame(n.margin, frame.regions, n.maximum);
}

namespace {

// The noise of the settling (see start_settling_frames); false when it gives none.
bool settled_noise(const ThresholdControl& control, float& noise) {
    const int n = control.settling_count;
    float many[start_settling_frames / 2];
    int count = 0;
    // -1 means that no frame without regions was seen, so a measured noise of 0 still counts.
    float largest = -1.0f;
    for (int k = 0; k < n; ++k) {
        const float v = control.settling_noise[k];
        if (control.settling_regions[k] == 0 && v > largest) largest = v;
        if (control.settling_regions[k] > 2) many[count++] = v;
    }
    if (largest >= 0.0f) {
        noise = largest;
        return true;
    }
    if (count == 0) return false;
    // Only the element at count / 2 has to be in its sorted place; for an even count that is the
    // upper of the two middle values (index 2 of 4).
    std::nth_element(many, many + count / 2, many + count);
    noise = many[count / 2];
    return true;
}

} // namespace

bool update_threshold(ThresholdControl& control, const ThresholdSettings& settings, int height) {
    NoiseStatistics& n = control.noise;
    if (control.settled) {
        // Cleared at once, so the settling noise is used a single time. The result is true even
        // when T stays, with a constant threshold or without usable noise.
        control.settled = false;
        float noise = 0.0f;
        if (!settings.constant && settled_noise(control, noise)) {
            control.threshold = noise * settings.recognition_threshold;
            if (settings.floor_threshold > control.threshold)
                control.threshold = settings.floor_threshold;
        }
        return true;
    }
    if (n.noise_frames < height - 1) return false;
    if (!settings.constant) {
        // T moves a third of the way to its target: with T = 6, maximum 8 and setting 1.5 the
        // target is 12 and T becomes (12 + 12) / 3 = 8.
        control.threshold =
            (2.0f * control.threshold + n.maximum * settings.recognition_threshold) / 3.0f;
        if (settings.floor_threshold > control.threshold)
            control.threshold = settings.floor_threshold;
    }
    n.maximum = 0.0f;
    n.noise_frames = 0;
    return true;
}

void raise_too_low_start_threshold(ThresholdControl& control) {
    // A T of 0.5 becomes 1.5 and is lifted to 2.0, a T of 1 becomes 3; t is left as it is.
    control.threshold *= 3.0f;
    if (control.threshold < 2.0f) control.threshold = 2.0f;
}

void raise_for_flash_recovery(ThresholdControl& control, bool constant) {
    if (!constant) control.threshold *= 1.2f;
    control.candidate_threshold *= 1.2f;
}

bool threshold_hot_key(int key, float& recognition_threshold, float starting_threshold) {
    switch (key) {
    case 't':
        // 0.105 / 1.05 is 0.1, so this key does not carry the setting below 0.1, nor 'T' above 10.
        // At a limit the key still counts as handled.
        if (recognition_threshold >= 0.105f) recognition_threshold /= 1.05f;
        return true;
    case 'T':
        if (recognition_threshold < 10.0f / 1.05f) recognition_threshold *= 1.05f;
        return true;
    case 'o':
    case 'O':
        recognition_threshold = starting_threshold;
        return true;
    default:
        return false;
    }
}

void format_noise_texts(const NoiseStatistics& noise, int width, int height, NoiseTexts& texts) {
    std::snprintf(texts.maximum, sizeof texts.maximum, "%7.2f", static_cast<double>(noise.maximum));
    // The vertical fraction is turned over: row 0 reads 1.00 and the last row 0.00.
    std::snprintf(texts.maximum_at, sizeof texts.maximum_at, "at (%4.2f,%4.2f)",
                  static_cast<double>(noise.maximum_x),
                  static_cast<double>(1.0f - noise.maximum_y));
    std::snprintf(texts.current, sizeof texts.current, "%7.2f", static_cast<double>(noise.current));
    const int x = width > 0 ? noise.current_pixel % width : 0;
    const int y = width > 0 ? noise.current_pixel / width : 0;
    const float fx = width > 1 ? static_cast<float>(x) / static_cast<float>(width - 1) : 0.0f;
    const float fy = height > 1 ? static_cast<float>(y) / static_cast<float>(height - 1) : 0.0f;
    std::snprintf(texts.current_at, sizeof texts.current_at, "at (%4.2f,%4.2f)",
                  static_cast<double>(fx), static_cast<double>(1.0f - fy));
}

// Six blanks on either side of a six-character number make 18 characters for T below 1000, so the
// buffer needs 19 bytes; a shorter one gets a cut text.
void format_threshold_text(float threshold, char* text, int size) {
    std::snprintf(text, static_cast<std::size_t>(size), "      %6.2f      ",
                  static_cast<double>(threshold));
}

} // namespace stelor::detect
