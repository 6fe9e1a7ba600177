/*
 * Selects the reference stars of one image without an observer: detected stars are paired with
 * catalog stars, the pairs become reference records, and a plate is fitted to them. The first
 * pairs come from an identified camera or from the projected catalog; in the second case further
 * rounds pair again through the fitted plate. Outliers are then removed one by one and the order
 * of the fit is settled. The steps work on the same record list and plate, so each change of
 * records or order is followed by load_plate and then a new fit. Records before first_index are
 * kept when the list is rebuilt.
 */
#include "kalibron/measure/auto_selection.h"

#include "kalibron/measure/plate_scale.h"

#include "common/astro/astro_constants.h"
#include "common/astro/pixel_to_sky.h"
#include "common/astro/position_error.h"
#include "kalibron/measure/sidereal_offset.h"
#include "kalibron/measure/star_measurement.h"

#include <cmath>
#include <vector>

namespace kalibron::measure {
namespace {

// Two indices: detected into the detected stars, visible into the entries of the visible list.
struct Pair {
    int detected = 0;
    int visible = 0;
};

// Nearest and second-nearest visible entries by a distance function.
template <typename Distance>
void nearest_two(const VisibleList& v, Distance&& distance, int& best, double& d1, double& d2) {
    // An empty list leaves best at -1. With a single entry d2 stays at 1e30, so that entry passes
    // the callers' test for a distant second neighbour.
    best = -1;
    d1 = d2 = 1e30;
    for (int k = 0; k < v.count; ++k) {
        const double d = distance(v.entries[k]);
        if (d < d1) {
            // The former nearest becomes the second: distances 5, 2, 3 end with best = 1, d1 = 2
            // and d2 = 3.
            d2 = d1, d1 = d, best = k;
        } else if (d < d2) {
            d2 = d;
        }
    }
}

// Keeps every pair whose catalog star is claimed once.
void drop_shared(std::vector<Pair>& pairs, int visible_count) {
    // A catalog star claimed twice loses all its pairs, not just the farther one, since either
    // claim may be wrong. The claims must be counted in full before the first pair is dropped.
    std::vector<int> claims(static_cast<std::size_t>(visible_count), 0);
    for (const Pair& p : pairs) ++claims[p.visible];
    std::size_t n = 0;
    for (const Pair& p : pairs)
        if (claims[p.visible] == 1) pairs[n++] = p;
    pairs.resize(n);
}

// Rebuilds the image's records from the pairs and fits them.
bool load_and_fit(Selection& s, SelectionFit& fit, const DetectedStars& all,
                  const std::vector<Pair>& pairs) {
    ReferenceList& list = *s.list;
    VisibleList& v = *s.visible;
    // Going back to first_index discards this image's records from the previous round, and the
    // used flags are cleared to match.
    list.count = s.first_index;
    for (int k = 0; k < v.count; ++k) v.entries[k].used = 0;
    for (const Pair& p : pairs) {
        // Stops one short of the capacity, so a record slot stays free.
        if (list.count >= max_reference_records - 1) break;
        const VisibleStar& e = v.entries[p.visible];
        const astro::CatalogRecord& r = s.catalog->records[e.catalog_index];
        RefStarRecord& rec = list.records[list.count];
        rec = RefStarRecord{};
        rec.catalog_number = r.number;
        rec.mag = r.magnitude;
        rec.bv = r.b_v;
        rec.catalog_ra_hours = r.ra_hours;
        double fit_ra = 0, fit_dec = 0;
        // The fit works with the catalog position turned by the negative sidereal offset. The
        // later rounds in auto_select turn it the same way, so both sides of their comparison are
        // in one frame.
        turn_by_offset(r.ra_hours, r.dec_deg, -s.sidereal_offset_hours, s.offset_t_cent, fit_ra,
                       fit_dec);
        rec.fit_ra_hours = static_cast<float>(fit_ra);
        rec.dec_deg = static_cast<float>(fit_dec);
        rec.x_px = all.x_px[p.detected];
        rec.y_px = all.y_px[p.detected];
        // The star is measured at whole pixels, while the record keeps the detected position with
        // its fraction.
        const StarMeasurement m = measure_star(fit.raw, fit.circle, static_cast<int>(rec.x_px),
                                               static_cast<int>(rec.y_px));
        rec.pixel_sum = recorded_pixel_sum(m);
        rec.pixel_count = m.pixel_count;
        list.error_arcmin[list.count] = 0.0f;
        ++list.count;
        v.entries[p.visible].used = 1;
    }
    const int n = list.count;
    // n includes the records before first_index. On false the list has already been rebuilt, but
    // no new plate was loaded.
    if (n < 5) return false;
    // The third order needs 20 stars from this image alone: 19 give order 1, however many records
    // precede them.
    s.order = n - s.first_index >= 20 && n >= 12 ? 3 : 1;
    load_plate(*fit.plate, list, n, fit.site, s.order, fit.circle);
    return fit_with_errors(*fit.plate, list, fit.circle, s.width, s.height, {}, *fit.sink,
                           fit.frame_size_deg);
}

} // namespace

// Returns the result with its defaults for error, scale and soundness when no fit succeeds; the
// star count and the closing candidate are set on every path.
AutoSelectionResult auto_select(Selection& s, SelectionFit& fit, const DetectedStars& all,
                                const SolvedCamera* camera) {
    AutoSelectionResult result;
    VisibleList& v = *s.visible;
    const int first_star = all.count - 1;
    // Only the last auto_max_stars entries take part, walked from the end of the list. With no
    // detected stars first_star is -1 and the loops do not run.
    const int last_star = all.count > auto_max_stars ? all.count - auto_max_stars : 0;
    std::vector<Pair> pairs;
    bool fitted = false;
    if (camera != nullptr && v.count > 0) {
        // The catalog stars where the identified camera sees them.
        std::vector<double> px(static_cast<std::size_t>(v.count)), py(px.size());
        for (int k = 0; k < v.count; ++k) {
            const astro::CatalogRecord& r = s.catalog->records[v.entries[k].catalog_index];
            const double ra = r.ra_hours * astro::radians_per_hour;
            const double dec = r.dec_deg * astro::radians_per_degree;
            const double sky[3] = {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra),
                                   std::sin(dec)};
            // A star the camera cannot place is parked far outside the picture, which keeps px and
            // py aligned with the visible entries and out of reach of a pair.
            if (!camera_sky_to_pixel(*camera, sky, px[k], py[k])) px[k] = py[k] = -1e6;
        }
        const double tol = 2.0;
        for (int i = first_star; i >= last_star; --i) {
            int best = -1;
            double d1 = 0, d2 = 0;
            nearest_two(
                v,
                [&](const VisibleStar& e) {
                    // The index comes from the entry's address, so the distance function must
                    // receive the array element itself by reference, not a copy.
                    const std::size_t k = static_cast<std::size_t>(&e - v.entries);
                    return std::hypot(all.x_px[i] - px[k], all.y_px[i] - py[k]);
                },
                best, d1, d2);
            // The nearest star must lie within 2 px and the next at least 4 px away. Distances of
            // 1.5 and 4.5 make a pair; 1.5 and 3 are ambiguous and make none.
            if (best >= 0 && d1 <= tol && d2 >= 2.0 * tol) pairs.push_back({i, best});
        }
        drop_shared(pairs, v.count);
        fitted = load_and_fit(s, fit, all, pairs);
    } else if (v.count > 0) {
        // First round: the projected catalog in the picture.
        const double tol = 3.0;
        for (int i = first_star; i >= last_star; --i) {
            int best = -1;
            double d1 = 0, d2 = 0;
            nearest_two(
                v,
                [&](const VisibleStar& e) {
                    return std::hypot(all.x_px[i] - e.x, all.y_px[i] - e.y);
                },
                best, d1, d2);
            // The same test as with a camera, but wider: 3 px for the nearest and at least 6 px
            // for the second.
            if (best >= 0 && d1 <= tol && d2 >= 2.0 * tol) pairs.push_back({i, best});
        }
        drop_shared(pairs, v.count);
        fitted = load_and_fit(s, fit, all, pairs);
    }
    // Rounds through the fitted plate: the sky position of each image star against the
    // catalog stars of the field.
    for (int round = 0; camera == nullptr && fitted && round < 3; ++round) {
        // The tolerance is 2.5 px expressed in arcminutes, taken anew from each round's plate: at
        // 4 arcmin per px it is 10, and the second star must be at least 20 away.
        const double tol_arcmin = 2.5 * plate_scale(*fit.plate, fit.circle);
        std::vector<Pair> next;
        for (int i = first_star; i >= last_star; --i) {
            float dec = 0, ra = 0;
            astro::plate_to_sky(*fit.plate, all.x_px[i], all.y_px[i], dec, ra);
            int best = -1;
            double d1 = 0, d2 = 0;
            nearest_two(
                v,
                [&](const VisibleStar& e) {
                    const astro::CatalogRecord& r = s.catalog->records[e.catalog_index];
                    double fit_ra = 0, fit_dec = 0;
                    turn_by_offset(r.ra_hours, r.dec_deg, -s.sidereal_offset_hours, s.offset_t_cent,
                                   fit_ra, fit_dec);
                    return astro::position_error_arcmin(fit_ra, fit_dec, ra, dec);
                },
                best, d1, d2);
            if (best >= 0 && d1 <= tol_arcmin && d2 >= 2.0 * tol_arcmin) next.push_back({i, best});
        }
        drop_shared(next, v.count);
        // Leaving before load_and_fit keeps the records and plate of the previous round, which are
        // still a valid fit.
        if (next.size() < 5) break;
        pairs = next;
        fitted = load_and_fit(s, fit, all, pairs);
    }
    // Outliers one by one, as D removes them.
    while (fitted && s.list->count - s.first_index > auto_min_stars) {
        ReferenceList& list = *s.list;
        int worst = s.first_index;
        // Only this image's records are candidates for removal. One goes per fit, because each new
        // fit changes the errors and the mean.
        for (int i = s.first_index; i < list.count; ++i)
            if (list.error_arcmin[i] > list.error_arcmin[worst]) worst = i;
        // With a mean of 2.0 arcmin the limit is 5.0: a worst error of 5.2 is removed, 4.8 ends
        // the loop.
        if (!(list.error_arcmin[worst] > 2.5f * list.mean_error_arcmin)) break;
        remove_record(s, worst);
        ++result.removed;
        // The count here covers the whole list. Once the order has dropped to 1 it is not raised
        // again.
        if (s.order == 3 && list.count < 12) s.order = 1;
        load_plate(*fit.plate, list, list.count, fit.site, s.order, fit.circle);
        fitted = fit_with_errors(*fit.plate, list, fit.circle, s.width, s.height, {}, *fit.sink,
                                 fit.frame_size_deg);
    }
    // The order as the observer would choose it with o: the third order only where its
    // leave-one-out errors are smaller (with few stars it bends the edges of the field).
    if (fitted && s.order == 3) {
        // Saved first, because the next fit overwrites the list's mean error.
        const float mean3 = s.list->mean_error_arcmin;
        load_plate(*fit.plate, *s.list, s.list->count, fit.site, 1, fit.circle);
        fitted = fit_with_errors(*fit.plate, *s.list, fit.circle, s.width, s.height, {}, *fit.sink,
                                 fit.frame_size_deg);
        // A tie goes to the first order. If the first-order fit fails, the other branch loads and
        // fits the third order again, so plate and errors match s.order.
        if (fitted && !(mean3 < s.list->mean_error_arcmin)) {
            s.order = 1;
        } else {
            load_plate(*fit.plate, *s.list, s.list->count, fit.site, 3, fit.circle);
            fitted = fit_with_errors(*fit.plate, *s.list, fit.circle, s.width, s.height, {},
                                     *fit.sink, fit.frame_size_deg);
        }
    }
    // Counted before the candidate is appended, so the candidate is not taken for a star.
    result.stars = s.list->count - s.first_index;
    if (fitted) {
        result.mean_error_arcmin = s.list->mean_error_arcmin;
        result.arcmin_per_px = static_cast<float>(plate_scale(*fit.plate, fit.circle));
        // The mean error must pass both limits: the one in pixels binds when a pixel covers little
        // sky, the one in arcminutes when it covers much.
        result.sound = result.stars >= auto_min_stars &&
                       result.mean_error_arcmin <= auto_max_mean_error_px * result.arcmin_per_px &&
                       result.mean_error_arcmin <= auto_max_mean_error_arcmin;
    }
    // The selection goes on with a candidate at the centre.
    DetectedStars* const detected = s.detected;
    // The detected stars are hidden only while the candidate is appended at the circle's centre;
    // the pointer must be back before rematch.
    s.detected = nullptr;
    append_candidate(s, static_cast<float>(fit.circle.x_px), static_cast<float>(fit.circle.y_px));
    s.detected = detected;
    rematch(s);
    return result;
}

} // namespace kalibron::measure
