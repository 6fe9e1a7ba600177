// The meteor data file: one line per frame from SavePreFrameCount frames before the meteor to
// SavePostFrameCount frames after it, with time, brightness, normalised image position and sky
// position of the measured points, and estimated positions for the frames around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "common/image/output_file.h"

namespace stelor::meteor {

// The sky position (right ascension in hours, declination in degrees) of a working pixel.
using PixelToSky = std::function<void(float x, float y, float& ra_hours, float& dec_deg)>;

struct MeteorData {
    const char* date_text = "";          // observing date "dd.mm.yyyy"
    const char* first_time = "";         // the meteor's first time text
    const char* reference_stars = "";    // ReferenceStars
    int points = 0;                      // n
    const std::int32_t* frame = nullptr; // frame counter of each point
    const float* seconds = nullptr;      // seconds of each point (may pass 60 across a minute)
    const float* magnitude = nullptr;
    const float* x = nullptr; // working pixels
    const float* y = nullptr;
    const float* ra_hours = nullptr;
    const float* dec_deg = nullptr;
    const float* fitted_ra_hours = nullptr;
    const float* fitted_dec_deg = nullptr;
    const std::int32_t* rejected = nullptr; // 1: dropped by the trail fit
    int pre_frames = 0;                     // SavePreFrameCount
    int post_frames = 0;                    // SavePostFrameCount
    int frame_buffer_count = 0;             // FrameBufferCount: most lines
    int width = 384;                        // W
    int height = 288;                       // H
    int current_frame = 0;                  // frame counter of the current frame
    float current_seconds = 0.0f;           // its seconds within the minute
    double frame_rate = 25.0;               // 25 (PAL) or 29.97 (NTSC)
    const float* time_ring = nullptr;       // the 602 seconds of the frame-time ring
    PixelToSky pixel_to_sky;
};

// The file name: "me%03i.inf" with the meteor number for FileNameRule 1, else the six digits of
// the first time text followed by ".inf"; a name suffix k > 0 comes before the extension as
// "_k" (the meteor's other files carry the same, image_file_names.h).
void meteor_data_file_name(int number, const char* first_time, int file_name_rule, char* name,
                           std::size_t size, int suffix = 0);

// Writes the whole file (header lines and one line per frame) to `file`. False when a write
// fails.
bool write_meteor_data(std::FILE* file, const MeteorData& data);

// Writes the whole file at `path` through a temporary file that is synced and renamed into
// place, so a full disk or a kill never leaves a short or empty file under the name. False when
// it could not be opened or written; the path then holds what it held before.
[[nodiscard]] image::WriteStatus save_meteor_data(const char* path, const MeteorData& data);

} // namespace stelor::meteor
