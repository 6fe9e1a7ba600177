// The measurement's state: the images, site, operation mode and reference instants, the field
// of view, the plate circle, star detection settings, the reference star list with its errors,
// the catalog and what star detection and field identification found. One instance, owned by
// the entry and passed by reference to every stage.
#pragma once

#include <cstdint>
#include <memory>

#include "common/astro/plate.h"
#include "kalibron/measure/catalog_projection.h"
#include "kalibron/measure/drift_fit.h"
#include "kalibron/measure/field_solver.h"
#include "kalibron/measure/plate_circle.h"
#include "kalibron/measure/reference_list.h"
#include "kalibron/measure/selection_keys.h"
#include "kalibron/measure/sidereal_offset.h"
#include "kalibron/measure/star_detection.h"
#include "kalibron/site_file.h"

namespace kalibron {

inline constexpr int max_images = 10;
// The catalog files hold at most this many records; the tool reads no more.
inline constexpr int max_catalog_stars = 46000;

using measure::PlateCircle;
using measure::RefStarRecord;
// Reference instant of one image, on the observer's clock.
using Instant = measure::ImageInstant;

enum class Mode : int { unknown = 0, unguided = 1, guided = 2, drifting = 3 };

// Name of a mode as the data screen and the reference star file write it.
const char* mode_name(Mode mode);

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
    // Drift correction (alpha, beta, vel), the kept rotation and the clock hours between the
    // images of drift mode.
    measure::DriftState drift_state;
    double sidereal_offset_hours = 0.0;
    double offset_t_cent = 0.0; // the current image's date, Julian centuries since J2000.0
    std::uint8_t video_brightness = 128, video_contrast = 128;
    float largest_star_area = 16.0f, smallest_star_area = 4.0f;

    // Reference star list: accepted stars, then the candidate while an image is measured, with
    // one leave-one-out error per record.
    std::unique_ptr<measure::ReferenceList> list;
    int first_index = 0;
    int display_from = 0;

    // The catalog read at start-up with the directions of its stars, and the stars of the field.
    std::unique_ptr<measure::ToolCatalog> catalog;
    std::unique_ptr<measure::VisibleList> visible;
    std::unique_ptr<measure::DetectedStars> detected;
    // The whole detection of the image (the selection takes stars out of `detected`) and the
    // index of the automatic field identification, built when first needed.
    std::unique_ptr<measure::DetectedStars> detected_all;
    std::unique_ptr<measure::SolverIndex> solver;
    // The last automatic identification and the image it belongs to (-1: none).
    std::unique_ptr<measure::FieldSolution> solution;
    int solution_image = -1;

    // Zoom and filter settings of the selection (the inversion is kept over the images).
    measure::ZoomSettings zoom;

    // Plate record fitted to the reference star list.
    std::unique_ptr<astro::Plate> plate;
    int frame_size_deg = 0;

    // The kept words of the settings file's date and time (for the right-ascension advance).
    char config_date_word[32] = {};
    char config_time_word[32] = {};
};

// Allocates the lists (reference stars, catalog, visible list, detected stars, plate). False when
// memory is short.
bool allocate_lists(ToolState& state);

// The plate site of the chosen site.
measure::PlateSite plate_site(const ToolState& state);

// Fits the plate to the first `count` records (the candidate left out), with the errors; a
// singular fit is reported through the sink and gives false.
bool refit_plate(ToolState& state, int count, core::MessageSink& sink);

} // namespace kalibron
