/*
 * Keeps the reference star list, the visible catalog list and the proposal index in step while
 * stars are picked. The last record is the open candidate: accepting it leaves it in place and
 * appends a new record behind it, while the delete functions take records before it. The used
 * flags of the visible list show which catalog stars are taken and steer a new proposal to a free
 * entry. The list needs a record, as append_candidate supplies, before the candidate is worked on;
 * rematch or take_proposal then fills its catalog fields.
 */
#include "kalibron/measure/selection.h"

#include "common/platform/key_codes.h"
#include "kalibron/measure/sidereal_offset.h"

#include <cstring>
#include <utility>

namespace kalibron::measure {
namespace {

// Indexes count - 1 unchecked, so the list must hold at least one record.
RefStarRecord& candidate(Selection& s) {
    return s.list->records[s.list->count - 1];
}

int first_free(const VisibleList& v) {
    for (int i = 0; i < v.count; ++i)
        if (!v.entries[i].used) return i;
    // This is -1 for an empty visible list; take_proposal returns early in that case.
    return v.count - 1;
}

void propose_first_free(Selection& s) {
    s.proposal = first_free(*s.visible);
    take_proposal(s);
    s.list->error_arcmin[s.list->count - 1] = 0.0f;
}

void reduce_order(Selection& s) {
    if (s.second_drift_image) return;
    // Both tests run in sequence, so order 3 at a count of 7 drops to 2 and then to 1 in one call.
    if (s.order == 3 && s.list->count < 12) s.order = 2;
    if (s.order == 2 && s.list->count < 8) s.order = 1;
}

bool has_image_star(const Selection& s) {
    return s.first_index + 1 < s.list->count;
}

void after_deletion(Selection& s) {
    reduce_order(s);
    propose_first_free(s);
}

} // namespace

void take_proposal(Selection& s) {
    const VisibleList& v = *s.visible;
    if (v.count <= 0 || s.list->count <= 0) return;
    if (s.proposal < 0 || s.proposal >= v.count) s.proposal = v.count - 1;
    const astro::CatalogRecord& r = s.catalog->records[v.entries[s.proposal].catalog_index];
    RefStarRecord& c = candidate(s);
    c.catalog_number = r.number;
    c.mag = r.magnitude;
    c.bv = r.b_v;
    c.catalog_ra_hours = r.ra_hours;
    double fit_ra = 0, fit_dec = 0;
    // The negative offset turns the star back into the frame of the first image, so that records
    // from different images share one frame for the fit. catalog_ra_hours keeps the unturned
    // value.
    turn_by_offset(r.ra_hours, r.dec_deg, -s.sidereal_offset_hours, s.offset_t_cent, fit_ra,
                   fit_dec);
    c.fit_ra_hours = static_cast<float>(fit_ra);
    c.dec_deg = static_cast<float>(fit_dec);
}

void rematch(Selection& s) {
    VisibleList& v = *s.visible;
    const RefStarRecord& c = candidate(s);
    for (int i = 0; i < v.count; ++i) {
        VisibleStar& e = v.entries[i];
        const float dx = c.x_px - static_cast<float>(e.x), dy = c.y_px - static_cast<float>(e.y);
        // The magnitude term lets a bright star win over a closer faint one: 4 px away at
        // magnitude 4 gives 16 + 12 = 28, ahead of 2 px away at magnitude 9 with 4 + 27 = 31.
        e.distance = dx * dx + dy * dy + 3.0f * s.catalog->records[e.catalog_index].magnitude;
    }
    for (int i = 0; i < v.count; ++i)
        for (int j = i + 1; j < v.count; ++j)
            if (v.entries[j].distance < v.entries[i].distance)
                std::swap(v.entries[i], v.entries[j]);
    // Sorting moves whole entries with their used flags, so the old proposal index may now point
    // to another star and has to be chosen anew.
    propose_first_free(s);
}

void append_candidate(Selection& s, float x_px, float y_px) {
    // Tested before take_next_star, so a full list does not use up a detected star.
    if (s.list->count >= max_reference_records) return;
    float x = x_px, y = y_px;
    if (s.detected != nullptr) take_next_star(*s.detected, x, y);
    RefStarRecord& c = s.list->records[s.list->count++];
    c = RefStarRecord{};
    c.x_px = x;
    c.y_px = y;
    s.list->error_arcmin[s.list->count - 1] = 0.0f;
}

bool move_candidate(Selection& s, int key) {
    using namespace platform;
    float dx = 0, dy = 0, step = 0.25f;
    switch (key) {
    // The digit cases only raise the step and then fall through to the cursor key that sets the
    // direction.
    case '4':
        step = 5.0f;
        [[fallthrough]];
    case key_left:
        dx = -1;
        break;
    case '6':
        step = 5.0f;
        [[fallthrough]];
    case key_right:
        dx = 1;
        break;
    case '8':
        step = 5.0f;
        [[fallthrough]];
    case key_up:
        dy = -1;
        break;
    case '2':
        step = 5.0f;
        [[fallthrough]];
    case key_down:
        dy = 1;
        break;
    case '7':
        step = 5.0f;
        [[fallthrough]];
    case key_home:
        dx = -1, dy = -1;
        break;
    case '9':
        step = 5.0f;
        [[fallthrough]];
    case key_page_up:
        dx = 1, dy = -1;
        break;
    case '1':
        step = 5.0f;
        [[fallthrough]];
    case key_end:
        dx = -1, dy = 1;
        break;
    case '3':
        step = 5.0f;
        [[fallthrough]];
    case key_page_down:
        dx = 1, dy = 1;
        break;
    default:
        return false;
    }
    RefStarRecord& c = candidate(s);
    c.x_px += dx * step;
    c.y_px += dy * step;
    const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
    // At a width of 100, x = 0.25 moved left by 5 becomes -4.75 and wraps to 95.25. The lower edge
    // is handled first because a tiny negative value plus w can round to w, which the next test
    // brings to 0.
    if (c.x_px < 0.0f) c.x_px += w;
    if (c.x_px >= w) c.x_px -= w;
    if (c.y_px < 0.0f) c.y_px += h;
    if (c.y_px >= h) c.y_px -= h;
    return true;
}

void browse_catalog(Selection& s, int direction, int step) {
    const VisibleList& v = *s.visible;
    if (v.count <= 0) return;
    int q = -1;
    if (direction > 0) {
        for (int i = s.proposal + step; i < v.count && q < 0; ++i)
            if (i >= 0 && !v.entries[i].used) q = i;
        // Reached without a hit when fewer than step entries remain: with 20 free entries, q = 15
        // and step 10 start at 25, and this scan settles on 19.
        for (int i = v.count - 1; i >= 0 && q < 0; --i)
            if (!v.entries[i].used) q = i;
        if (q < 0) q = 0;
    } else {
        for (int i = s.proposal - step; i >= 0 && q < 0; --i)
            if (i < v.count && !v.entries[i].used) q = i;
        for (int i = 0; i < v.count && q < 0; ++i)
            if (!v.entries[i].used) q = i;
        if (q < 0) q = v.count - 1;
    }
    s.proposal = q;
    take_proposal(s);
}

bool accept_candidate(Selection& s, std::int32_t pixel_sum, std::int32_t pixel_count) {
    ReferenceList& list = *s.list;
    // One slot must remain for the candidate that follows the accepted star.
    if (list.count > max_reference_records - 1) return false;
    RefStarRecord& c = candidate(s);
    // Without a further detected star the new candidate starts on the accepted position, so this
    // exact comparison stops a repeated acceptance until it is moved.
    for (int i = s.first_index; i <= list.count - 2; ++i)
        if (list.records[i].x_px == c.x_px && list.records[i].y_px == c.y_px) return false;
    c.pixel_sum = pixel_sum;
    c.pixel_count = pixel_count;
    // Must precede the new proposal below, or the star just accepted would be offered again.
    if (s.proposal >= 0 && s.proposal < s.visible->count) s.visible->entries[s.proposal].used = 1;
    const RefStarRecord accepted = c;
    RefStarRecord next{};
    next.x_px = accepted.x_px;
    next.y_px = accepted.y_px;
    list.records[list.count++] = next;
    list.error_arcmin[list.count - 1] = 0.0f;
    float x = 0, y = 0;
    if (s.detected != nullptr && take_next_star(*s.detected, x, y)) {
        candidate(s).x_px = x;
        candidate(s).y_px = y;
        // The position has changed, so the distances are stale; the other branch keeps the
        // position and the existing sort order.
        rematch(s);
    } else {
        propose_first_free(s);
    }
    return true;
}

void remove_record(Selection& s, int i) {
    ReferenceList& list = *s.list;
    if (i < 0 || i >= list.count) return;
    const std::int32_t number = list.records[i].catalog_number;
    if (number != 0)
        for (int k = 0; k < s.visible->count; ++k) {
            VisibleStar& e = s.visible->entries[k];
            // Looked up by catalog number, since rematch reorders the entries and an index stored
            // earlier would not hold.
            if (s.catalog->records[e.catalog_index].number == number) {
                e.used = 0;
                break;
            }
        }
    // Errors move together with their records, and the candidate stays last when an earlier record
    // is removed.
    for (int k = i; k + 1 < list.count; ++k) {
        list.records[k] = list.records[k + 1];
        list.error_arcmin[k] = list.error_arcmin[k + 1];
    }
    --list.count;
}

bool delete_nearest(Selection& s) {
    if (!has_image_star(s)) return false;
    const RefStarRecord& c = candidate(s);
    int victim = -1;
    float best = 0;
    for (int i = s.first_index; i <= s.list->count - 2; ++i) {
        const float dx = s.list->records[i].x_px - c.x_px, dy = s.list->records[i].y_px - c.y_px;
        // The first record is taken unconditionally, and the strict comparison leaves a tie with
        // the lower index. has_image_star guarantees a victim.
        if (victim < 0 || dx * dx + dy * dy < best) victim = i, best = dx * dx + dy * dy;
    }
    remove_record(s, victim);
    after_deletion(s);
    return true;
}

bool delete_largest_error(Selection& s) {
    if (!has_image_star(s) || s.list->count < 5) return false;
    int victim = s.first_index;
    for (int i = s.first_index; i <= s.list->count - 1; ++i)
        if (s.list->error_arcmin[i] > s.list->error_arcmin[victim]) victim = i;
    // The candidate (error 0) is never the largest while an accepted star has a positive error.
    if (victim == s.list->count - 1) return false;
    remove_record(s, victim);
    after_deletion(s);
    return true;
}

bool delete_last(Selection& s) {
    if (!has_image_star(s)) return false;
    // count - 1 is the candidate, so count - 2 is the star accepted last.
    remove_record(s, s.list->count - 2);
    after_deletion(s);
    return true;
}

int count_above_limit(const ReferenceList& list, float limit_arcmin) {
    int k = 0;
    for (int i = 0; i < list.count; ++i)
        if (list.error_arcmin[i] > limit_arcmin) ++k;
    return k;
}

int delete_above_limit(Selection& s, float limit_arcmin) {
    // The negated comparison also turns away a NaN limit.
    if (!has_image_star(s) || !(limit_arcmin > 0.0f)) return 0;
    int removed = 0;
    // After a removal the next record slides into slot i, so i advances only when a record stays.
    // The bound is read again on each pass and spares the candidate.
    for (int i = 0; i < s.list->count - 1;) {
        if (s.list->error_arcmin[i] > limit_arcmin) {
            remove_record(s, i);
            ++removed;
        } else {
            ++i;
        }
    }
    if (removed > 0) after_deletion(s);
    return removed;
}

bool change_order(Selection& s) {
    const int n = s.list->count;
    if (n < 8) return false;
    if (n < 12)
        s.order = s.order == 1 ? 2 : 1;
    else
        s.order = s.order % 3 + 1;
    return true;
}

LeaveCheck leave_check(const Selection& s, bool last_image) {
    return s.list->count < 5 && last_image ? LeaveCheck::warn_too_few : LeaveCheck::ask;
}

bool limit_entry_key(LimitEntry& entry, int key) {
    if (key >= '0' && key <= '9') {
        // The length includes the '.', so "12.34" takes no further digit, while "12345" still
        // accepts a '.' and reaches 6 characters.
        if (entry.length >= 5) return false;
    } else if (key == '.') {
        if (std::strchr(entry.text, '.') != nullptr) return false;
    } else if (key == platform::key_backspace) {
        if (entry.length == 0) return false;
        entry.text[--entry.length] = '\0';
        return true;
    } else {
        return false;
    }
    // Keeps one byte for the terminating zero, on which the strchr search above relies.
    if (entry.length + 1 >= static_cast<int>(sizeof entry.text)) return false;
    entry.text[entry.length++] = static_cast<char>(key);
    entry.text[entry.length] = '\0';
    return true;
}

} // namespace kalibron::measure

namespace kalibron::measure {

LimitPreview limit_preview(const ReferenceList& list, float limit_arcmin) {
    LimitPreview p;
    p.count = list.count;
    p.above = count_above_limit(list, limit_arcmin);
    if (p.count > 0) {
        p.percent = 100.0 * p.above / p.count;
        // The comparison is strict: 2 of 20 gives no warning, 3 of 25 (12 per cent) does. An empty
        // list keeps the zero defaults and avoids the division.
        p.warn = static_cast<double>(p.above) / p.count > 0.1;
    }
    return p;
}

} // namespace kalibron::measure
