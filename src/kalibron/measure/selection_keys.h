// The keys of the reference star selection as one state machine over the selection: each key
// changes the lists and settings and says what the caller has to redraw, sound or ask.
#pragma once

#include "common/core/grey_view.h"
#include "common/core/message_sink.h"
#include "kalibron/measure/drift_fit.h"
#include "kalibron/measure/selection.h"
#include "kalibron/measure/tool_plate_fit.h"

namespace kalibron::measure {

// Zoom and filter settings; all but the inversion are reset at the start of every image.
struct ZoomSettings {
    double contrast = 1.0;
    double filter_size = 1.3;
    double filter_power = 0.0;
    bool crosshair = true;
    int invert = 0; // 0 or 255, kept over the images
};

// What the refit after a change needs.
struct SelectionFit {
    astro::Plate* plate = nullptr;
    PlateSite site;
    PlateCircle circle;
    core::GreyView raw;          // the raw copy of the loaded image, for the brightness measurement
    DriftState* drift = nullptr; // the drift fit of the second image of drift mode
    core::MessageSink* sink = nullptr;
    int frame_size_deg = 0;
};

enum class SelectionRequest {
    none,
    limit_dialog,    // L: ask for the limit, then delete_above_limit_and_refit
    coordinate_grid, // c, C: the coordinate-grid screen
    too_few_warning, // Esc with fewer than four stars on the last image: warn, go on
    leave_question,  // Esc otherwise: ask; y leaves (finish_image)
};

struct SelectionOutcome {
    bool handled = false;
    bool zoom = false;        // redraw the zoom at the candidate
    bool marks = false;       // redraw the marks
    bool table = false;       // redraw the reference star table
    bool data_screen = false; // redraw the data screen
    bool filter = false;      // compute the working image anew with high_pass
    bool invert = false;      // invert the working image and the catalog copy
    bool beep = false;        // the newly accepted star fits badly
    bool fit_failed = false;  // the refit was singular (reported through the sink)
    SelectionRequest request = SelectionRequest::none;
};

// Handles one key of the selection stage (the key table of the stage; for the second image of
// drift mode c, C, o and t are ignored and Enter acts as x). After an acceptance or deletion the
// plate is refitted with leave-one-out errors once the count exceeds 4 (the drift fit for the
// second image of drift mode, whose drift correction returns to 0, 0, 15.042 at 4 or fewer).
SelectionOutcome selection_key(Selection& s, ZoomSettings& zoom, SelectionFit& fit, int key,
                               bool last_image);

// The refit after a change (see selection_key); fills the outcome's flags.
void refit(Selection& s, SelectionFit& fit, SelectionOutcome& outcome);

// L after the dialog: deletes every record whose error exceeds the limit, then refits.
SelectionOutcome delete_above_limit_and_refit(Selection& s, SelectionFit& fit, float limit_arcmin);

// The coordinate-grid screen's overlay: the plate fitted to the accepted stars, its grid and
// star diamonds (sized by the given mean error) drawn into the overlay, then the pixels inside
// the plate circle that are 0 set to 32 and those outside it to 0. False after a singular fit.
bool coordinate_grid_overlay(Selection& s, SelectionFit& fit, float mean_error_arcmin,
                             const core::GreyView& overlay);

// Leaving the image (the answer y): the candidate is removed from the list.
void finish_image(Selection& s);

} // namespace kalibron::measure
