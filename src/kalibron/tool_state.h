// The measurement's state: the images, site, operation mode and reference instants, the field
// of view, the plate circle, star detection settings, the reference star list with its errors,
// the catalog and what star detection and field identification found. One instance, owned by
// the entry and passed by reference to every stage.
#pragma once

#include <cstdint>
#include <memory>

#include "common/astro/plate.h"
#include "common/astro/star_catalog.h"
#include "kalibron/site_file.h"

namespace kalibron {

inline constexpr int max_images = 10;
inline constexpr int max_reference_records = 100000; // 99,999 stars and the candidate
inline constexpr int max_detected_stars = 999;
inline constexpr int max_catalog_stars = 46000;

enum class Mode : int { unknown = 0, unguided = 1, guided = 2, drifting = 3 };

// Name of a mode as the data screen and the reference star file write it.
const char* mode_name(Mode mode);

// One reference star: the catalog star it was paired with and where it was measured.
struct RefStarRecord {
    std::int32_t catalog_number = 0; // 0 for records read from an existing file
    float magnitude = 0.0f;
    float colour_index = 0.0f;
    std::int32_t pixel_sum = 0; // 0: taken for position only
    float fit_ra_hours = 0.0f;  // catalog right ascension minus the image's sidereal offset
    float dec_deg = 0.0f;
    float catalog_ra_hours = 0.0f;
    float x_px = 0.0f, y_px = 0.0f;
    std::int32_t pixel_count = 0; // pixels of the star's blob; 0 for position only
};

// A catalog star that falls into the field of view, as projected onto the image.
struct VisibleStar {
    std::int32_t catalog_index = 0;
    float match_distance = 0.0f;
    std::int32_t x = 0, y = 0;
    std::int32_t radius = 0;
    std::int32_t used = 0;
};

struct DetectedStar {
    float x_px = 0.0f, y_px = 0.0f;
    float weight = 0.0f;
};

// Reference instant of one image, on the observer's clock.
struct Instant {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

struct PlateCircle {
    float x_px = 0.0f, y_px = 0.0f, r_px = 0.0f, r2_px2 = 0.0f;
};

struct DriftCorrection {
    float alpha_deg = 0.0f, beta_deg = 0.0f, vel = 15.042f;
};

struct ToolState {
    int image_count = 1;
    bool drift = false;
    bool update = false;
    int width = 0, height = 0;

    SiteList sites;
    int site_index = 0;
    Mode mode = Mode::unknown;

    Instant instants[max_images];
    float centre_ra_hours[max_images] = {};
    float centre_dec_deg[max_images] = {};
    int tilt_deg = 0;
    float diameter_deg = 30.0f;
    float limiting_mag = 5.5f;
    int noise_level = 10;
    PlateCircle circle;
    int order = 1;
    DriftCorrection drift_correction;
    float drift_rotation_deg[3] = {};
    double elapsed_hours = 0.0;
    double sidereal_offset_hours = 0.0;
    std::uint8_t video_brightness = 128, video_contrast = 128;
    float largest_star_area = 16.0f, smallest_star_area = 4.0f;

    // Reference star list: accepted stars, then the candidate while an image is measured.
    int ref_count = 0;
    int first_index = 0;
    int display_from = 0;
    std::unique_ptr<RefStarRecord[]> refs;
    std::unique_ptr<float[]> errors_arcmin; // leave-one-out errors, one per record
    float mean_error_arcmin = 1.0f;

    // The catalog read at start-up with the directions of its stars (sin a, cos a, sin d, cos d).
    std::unique_ptr<astro::LoadedCatalog> catalog;
    std::unique_ptr<float[]> directions;
    std::unique_ptr<VisibleStar[]> visible;
    int visible_count = 0;

    DetectedStar detected[max_detected_stars];
    int detected_count = -1; // -1 before the first detection

    // Plate record fitted to the reference star list.
    std::unique_ptr<astro::Plate> plate;

    // The kept words of the settings file's date and time (for the right-ascension advance).
    char config_date_word[32] = {};
    char config_time_word[32] = {};
};

// Allocates the lists (reference stars, errors, catalog, directions, visible list, plate).
// False when memory is short.
bool allocate_lists(ToolState& state);

} // namespace kalibron
