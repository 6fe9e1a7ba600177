// The reference star selection as state changes over the lists: the candidate (always the last
// record), the proposed catalog star, acceptance, deletions and the order of the plate
// constants. Drawing, the zoom, the dialogs and the beep stay with the caller.
#pragma once

#include "kalibron/measure/catalog_projection.h"
#include "kalibron/measure/reference_list.h"
#include "kalibron/measure/star_detection.h"

namespace kalibron::measure {

struct Selection {
    ReferenceList* list = nullptr;
    VisibleList* visible = nullptr;
    DetectedStars* detected = nullptr;
    const astro::LoadedCatalog* catalog = nullptr;
    int width = 0, height = 0;
    int first_index = 0;  // first record of the current image
    int display_from = 0; // first record marked in the image window
    bool second_drift_image = false;
    double sidereal_offset_hours = 0.0;
    double offset_t_cent = 0.0; // the image's date, Julian centuries since J2000.0
    int proposal = 0;           // index q into the visible list
    int order = 1;              // order of the plate constants
};

// Match distances d = (xc - x)^2 + (yc - y)^2 + 3 m from the candidate, the visible list sorted
// by increasing d (exchange sort: each position against every later one, swapped on a strictly
// smaller d), q the first free entry (the last entry when none is free), and the candidate
// takes its catalog fields.
void rematch(Selection& s);

// The candidate takes the catalog fields of visible entry q: number, magnitude, colour,
// declination, catalog right ascension and the fit right ascension (minus the sidereal offset,
// in [0, 24)). Nothing changes with an empty visible list.
void take_proposal(Selection& s);

// Appends the candidate at the next detected star (the heaviest left), or at (x, y) when none
// is left.
void append_candidate(Selection& s, float x_px, float y_px);

// Moves the candidate by a cursor key: 0.25 px, with Shift (the keypad digits) 5 px; a position
// beyond an edge wraps to the other side. False for other keys.
bool move_candidate(Selection& s, int key);

// +/- browsing: q to the first free entry from q + step on (step 1, or 10 with Shift), else the
// last free entry (entry 0 when none is free); backwards the last free entry from q - step down,
// else the first free one (the last entry when none is free). Then the candidate takes it.
void browse_catalog(Selection& s, int direction, int step);

// Accepts the candidate with its measurement (sum and count; 0 and 0 for position only). False,
// nothing changed, when the list is full or an accepted star of this image has the candidate's
// position. Marks entry q used, places the new candidate at the next detected star (rematched)
// or at the accepted position, and proposes the first free entry.
bool accept_candidate(Selection& s, std::int32_t pixel_sum, std::int32_t pixel_count);

// Removes record i (its visible entry becomes free again, the later records and their errors
// move down).
void remove_record(Selection& s, int i);

// The deletions; each needs an accepted star of this image (f + 1 < count), D also a count of at
// least 5. False when nothing was deleted. delete_above_limit (L and O) removes every record
// from 0 on whose error exceeds the limit (> 0). After a deletion the order is reduced to what
// the count allows (outside the second drift image) and the first free entry proposed.
bool delete_nearest(Selection& s);
bool delete_largest_error(Selection& s);
bool delete_last(Selection& s);
int delete_above_limit(Selection& s, float limit_arcmin);

// Records whose error exceeds the limit (the candidate included, whose error is 0).
int count_above_limit(const ReferenceList& list, float limit_arcmin);

// The order key: nothing below a count of 8; 1 -> 2 -> 1 up to a count of 11, 1 -> 2 -> 3 -> 1
// from 12. True when the order changed.
bool change_order(Selection& s);

// The fit runs after a change once the count exceeds 4 (four accepted stars and the candidate).
inline bool fit_due(const Selection& s) {
    return s.list->count > 4;
}

// Leaving the image with Esc: fewer than four accepted stars on the last image (in drift mode:
// the first image) give the warning, otherwise the question.
enum class LeaveCheck { warn_too_few, ask };
LeaveCheck leave_check(const Selection& s, bool last_image);

// The text of the limit dialog: digits while it has fewer than 5 characters, one '.', Backspace.
struct LimitEntry {
    char text[8] = {}; // at most 5 digits and a '.'
    int length = 0;
};
// Applies a key; true when the key changed the text.
bool limit_entry_key(LimitEntry& entry, int key);

} // namespace kalibron::measure

namespace kalibron::measure {

// What the limit dialog shows for a limit: k records above it out of N, the reduction in per
// cent and whether it exceeds a tenth of the list (the warning about deleting real outliers only).
struct LimitPreview {
    int above = 0;
    int count = 0;
    double percent = 0.0;
    bool warn = false;
};
LimitPreview limit_preview(const ReferenceList& list, float limit_arcmin);

} // namespace kalibron::measure
