// The pixel pass: one sweep over the working frame that updates the mean background, the noise
// accumulator and the signal-to-noise image and records the candidates of the frame.
#pragma once

#include <cstdint>

#include "stelor/detect/candidate.h"
#include "stelor/detect/noise_tables.h"

namespace stelor::detect {

// The images the pass reads and writes, all width * height, rows from the top.
struct PixelPassImages {
    int width = 0;
    int height = 0;
    const std::uint8_t* work = nullptr;           // the working frame
    const std::uint16_t* work_quarters = nullptr; // the same in 1/4 grey (scale 2), or null
    std::uint16_t* background = nullptr;          // the mean background (1/256 grey), updated
    std::uint8_t* background_bytes = nullptr;     // the same rounded to whole levels, rewritten
    const std::uint8_t* mask = nullptr;           // the input mask, 255 or 0
    const std::uint8_t* skipped_rows = nullptr;   // one flag per row, non-zero: fully masked
    const float* noise_level = nullptr;           // noise levels (3 sigma, grey levels)
    std::uint32_t* accumulator = nullptr;         // the flat-field accumulator, updated
    float* snr = nullptr;                         // the ratio image, rewritten
    std::uint8_t* difference = nullptr;           // the difference image, or null
    std::uint8_t* region = nullptr;               // the region image, or null
    int picture_first_row = 0;                    // rows [first, end) of the difference and
    int picture_end_row = 1 << 30;                // region images are written, the others kept
    std::uint32_t* backup = nullptr; // receives the accumulator as it was before the pass, or null
};

struct PixelPassResult {
    float largest_ratio = 0.0f; // the frame's largest ratio (0 when no pixel is above background)
    std::int32_t largest_pixel = 0; // its pixel index, the first one on ties
    int candidate_count = 0;        // candidates recorded (at most max_candidates)
};

// The plain pass, pixel by pixel. For every row that is not skipped and every pixel in order of
// increasing x, with c the working pixel in quarter grey levels (work_quarters, or 4 * work
// without them) and B its fine background: if the deviation D = 64 c - B is positive, D / 256
// rounded goes into the difference image, the accumulator takes its step, ratio = D / 256 / level
// goes into the ratio image, the frame's largest ratio is kept and a pixel with ratio >
// candidate_threshold becomes a candidate while fewer than max_candidates are recorded; then the
// background takes its step and its whole-level copy is rewritten. The ratio row is cleared first
// (a skipped row stays 0 and is otherwise left alone). With a backup, each accumulator row is
// copied there before the pass changes it. In the picture rows the difference image gets d or 0 (0
// in a skipped row) and the region image is the region image of the finished ratio row (see
// build_region_image).
void pixel_pass_reference(const PixelPassImages& images, const NoiseTables& tables,
                          float candidate_threshold, Candidate* candidates,
                          PixelPassResult& result);

// The same pass with vector instructions where the processor has them; every output equals the
// plain pass bit for bit.
void pixel_pass(const PixelPassImages& images, const NoiseTables& tables, float candidate_threshold,
                Candidate* candidates, PixelPassResult& result);

// True when pixel_pass() uses the vector version on this processor.
bool pixel_pass_vectorised();

// Region image: 255 where the ratio exceeds the candidate threshold, else 0.
void build_region_image(const float* snr, int count, float candidate_threshold,
                        std::uint8_t* region);

} // namespace stelor::detect
