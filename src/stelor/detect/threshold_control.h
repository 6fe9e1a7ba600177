// The two adaptive thresholds on the signal-to-noise ratio and the noise statistics that steer
// them: the recognition threshold T follows the maximum noise seen, the candidate threshold t
// keeps the number of stray noise pixels per frame near ten.
#pragma once

#include <cstdint>

#include "stelor/detect/meteor_margin.h"

namespace stelor::detect {

struct NoiseStatistics {
    float current = 0.0f;           // current noise of the frame
    std::int32_t current_pixel = 0; // its pixel index
    float maximum = 0.0f;           // maximum noise since the last threshold update
    float maximum_x = 0.0f;         // its position: column / (W - 1)
    float maximum_y = 0.0f;         // row / (H - 1)
    float saved_maximum = 0.0f;     // the maximum before the previous frame's update
    int noise_frames = 0;           // frames counted since the last threshold update
    int previous_regions = 0;       // regions of interest of the previous frame
    MeteorMargin margin;            // the frames around a meteor's regions
};

// Frames the start of recognition settles over (one second of PAL video): the candidate
// threshold adapts every frame, nothing is detected, and the current noise of their later half
// sets the recognition threshold at their end: the largest of the frames without regions; when
// every frame has regions, the median of those with more than two (noise regions all over the
// picture: a start threshold below the noise); when every frame has one or two (a meteor
// crossing the whole settling), T stays.
constexpr int start_settling_frames = 25;

struct ThresholdControl {
    float threshold = 0.0f;           // T, the recognition threshold
    float candidate_threshold = 0.0f; // t
    float candidate_sum = 0.0f;       // sum of the candidate threshold adaptation
    int candidate_frames = 0;         // frames in candidate_sum
    int settling_frames = 0;          // frames of the start's settling still to come
    float settling_noise[start_settling_frames / 2] = {}; // current noise of the later half
    int settling_regions[start_settling_frames / 2] = {}; // the frame's regions
    int settling_count = 0;                               // entries in settling_noise
    bool settled = false; // the settling ended; T is to be set from its noise
    NoiseStatistics noise;
};

// Start of recognition: T = start_threshold, t = 0.8 * T, sums and statistics cleared.
void start_thresholds(ThresholdControl& control, float start_threshold);

// The first frame that detects (at once, or after the initialisation): the settling begins.
void start_settling(ThresholdControl& control);

// Candidate threshold adaptation, once per frame after the region test (loop step 12). Frames
// that are initialising or suspended are not counted. Otherwise sum += (rejected / 500 + 0.98) *
// t, rejected being the moving candidates that the region test rejected; after 10 frames t = sum
// / 10. While settling, t <- (rejected / 500 + 0.98) t in every frame (the same rule ten times
// as fast, so that a start value far from the noise is left within a second) and the settling
// counts the frame. Runs with and without ConstantThreshold.
void adapt_candidate_threshold(ThresholdControl& control, int rejected, bool initialising,
                               bool suspended);

// What the detection step found in the frame, for the noise statistics.
struct FrameNoise {
    int moving = 0;           // moving candidates
    int static_count = 0;     // static candidates
    int regions = 0;          // regions of interest (0 after a flash)
    float moving_peak = 0.0f; // largest moving score times T (when moving > 0)
    std::int32_t moving_peak_pixel = 0;
    float largest_ratio = 0.0f; // largest pixel ratio of the pixel pass
    std::int32_t largest_pixel = 0;
    bool suspended = false;
    bool initialising = false;
    bool settling = false; // a frame of the start's settling
};

// Current and maximum noise, once per frame (loop step 15). recognition_threshold is the
// RecognitionThreshold setting, elongation MeteorElongation. A settling frame's current noise
// only goes into the settling noise, and only in the later half of the settling, when the stars
// are on the static list and t is near the noise (its regions are noise at a start threshold
// below the noise, so it counts even with regions; the cap by T / RecognitionThreshold with
// static candidates does not apply, T being the start value); after the last one the settling
// is marked ended.
void update_noise_statistics(ThresholdControl& control, const FrameNoise& frame,
                             float recognition_threshold, int elongation, int width, int height);

// The settings of the threshold update (configuration keys of the same names).
struct ThresholdSettings {
    float recognition_threshold = 0.0f; // RecognitionThreshold
    float floor_threshold = 0.0f;       // FloorThreshold
    bool constant = false;              // ConstantThreshold
};

// Threshold update, checked every frame (loop step 19): when the noise frame count reaches
// height - 1, T <- (2 T + maximum noise * RecognitionThreshold) / 3, at least FloorThreshold
// (unless ConstantThreshold), and the maximum noise and the count are reset. At the end of the
// start's settling T <- settling noise * RecognitionThreshold, at least FloorThreshold
// (unless ConstantThreshold): the start value is not carried on, so a too low or too high
// StartThreshold costs one second, not minutes. True when either update ran.
bool update_threshold(ThresholdControl& control, const ThresholdSettings& settings, int height);

// Too low start threshold (flash test): T <- 3 T, at least 2.0.
void raise_too_low_start_threshold(ThresholdControl& control);

// Flash recovery starts or is extended: T <- 1.2 T unless ConstantThreshold; t <- 1.2 t always.
void raise_for_flash_recovery(ThresholdControl& control, bool constant);

// Hot keys while suspended: 't' divides RecognitionThreshold by 1.05 (only if it is at least
// 0.105), 'T' multiplies it by 1.05 (only if it is below 10 / 1.05), 'o' and 'O' restore the
// value at the start of recognition (the caller restores brightness and contrast). True when the
// key is one of these.
bool threshold_hot_key(int key, float& recognition_threshold, float starting_threshold);

// The panel texts of the noise statistics: "%7.2f" values and "at (%4.2f,%4.2f)" positions
// (x, 1 - y).
struct NoiseTexts {
    char maximum[16] = {};
    char maximum_at[32] = {};
    char current[16] = {};
    char current_at[32] = {};
};
void format_noise_texts(const NoiseStatistics& noise, int width, int height, NoiseTexts& texts);

// The panel text of T in the threshold graph box: "      %6.2f      ".
void format_threshold_text(float threshold, char* text, int size);

} // namespace stelor::detect
